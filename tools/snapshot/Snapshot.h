#pragma once
// corvane-snapshot behind a thin main: the editor built off-screen at a given state, and
// the whole program for tests.

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/Corvane.h"
#include "framework/graphics/IGraphics.h"
#include "tools/snapshot/SnapshotOptions.h"

// A plug-in and its editor, drawn off-screen.
struct SnapshotEditor {
  std::unique_ptr<Corvane> plug;
  std::unique_ptr<IGraphics> graphics;
};

// Builds the editor at the options' parameter values, drawer state and draw scale, applies
// the pointer state and draws one frame.
SnapshotEditor MakeSnapshotEditor(const SnapshotOptions& options);

// Exit codes.
inline constexpr int kSnapshotOk = 0;
inline constexpr int kSnapshotFailed = 1;  // the PNG could not be written
inline constexpr int kSnapshotUsage = 2;   // bad command line

int runSnapshotTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
