#pragma once
// The command line of corvane-snapshot, parsed into a plain record. No I/O here.
//
// Options are rows of one table in SnapshotOptions.cpp: a new option is a field here and
// a row there.

#include <string>
#include <vector>

#include "core/ParamTable.h"

// A pointer position in layout units.
struct SnapshotPoint {
  bool given = false;
  float x = 0.f, y = 0.f;
};

struct SnapshotOptions {
  std::string outputPath;
  float scale = 1.f;                         // draw scale, 0.75 .. 2.0
  ParamSnapshot values = defaultSnapshot();  // plain values after every --set in order
  bool drawerOpen = false;
  SnapshotPoint hover;  // the pointer rests here
  SnapshotPoint press;  // the left button is held down here
  // The preset panel: closed, or open on the FACTORY or the USER tab.
  enum class PresetPanel { Closed, Factory, User } presets = PresetPanel::Closed;
  bool showHelp = false;
  std::vector<std::string> notes;  // harmless surprises worth telling (clamped values)
};

inline constexpr float kMinSnapshotScale = 0.75f;
inline constexpr float kMaxSnapshotScale = 2.0f;

// Parses the arguments after the program name. On bad input returns false and sets `error`
// to one sentence naming the argument.
bool parseSnapshotArgs(const std::vector<std::string>& args, SnapshotOptions& out,
                       std::string& error);

std::string snapshotUsage();
