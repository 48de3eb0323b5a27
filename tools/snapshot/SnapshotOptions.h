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
  std::string control;  // one control alone on the panel colour (a name of kSnapshotControls)
  bool driftGiven = false;
  double driftTime = 0.0;  // seconds of cloud drift on the sun dial
  bool showHelp = false;
  std::vector<std::string> notes;  // harmless surprises worth telling (clamped values)
};

// Controls --control can show alone, by their control tags.
struct SnapshotControl {
  const char* name;
  int tag;
  bool inDrawer;  // the drawer is opened to show it
};
inline constexpr SnapshotControl kSnapshotControls[] = {
    {"sun", 0, false},       {"bloom", 1, false},    {"drift", 2, false},
    {"radiance", 3, false},  {"definition", 4, false}, {"orbit", 5, false},
    {"freeze", 6, false},    {"display", 8, false},  {"disclosure", 9, false},
    {"veil", 10, true},      {"replace", 11, true},  {"flare", 13, true},
};
// The row of that name, or null.
const SnapshotControl* findSnapshotControl(const std::string& name);

inline constexpr float kMinSnapshotScale = 0.75f;
inline constexpr float kMaxSnapshotScale = 2.0f;

// Parses the arguments after the program name. On bad input returns false and sets `error`
// to one sentence naming the argument.
bool parseSnapshotArgs(const std::vector<std::string>& args, SnapshotOptions& out,
                       std::string& error);

std::string snapshotUsage();
