#pragma once
// corvane-host --editor: opens the plug-in's view in a top-level X11 window of the host's
// own, plays a script of input events and expectations against it on the host's UI thread
// (the run loop of RunLoop.h), and fails on the first expectation that does not hold.

#include <string>

namespace host::editor {

struct Options {
  std::string bundle;
  std::string script;  // empty: open, settle, close
  std::string shots;   // folder for `shot` (default: the working folder)
};

// 0 every expectation held; 1 one failed; 2 a bad script or command line; 3 no X display
// or the module could not be loaded.
int runEditorHost(const Options& options);

}  // namespace host::editor
