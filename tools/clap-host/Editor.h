#pragma once
// corvane-clap-host --editor: the plug-in's editor embedded in a window of the host's own
// (X11 on Linux, Win32 on Windows), served by the host's fd and timer support on Linux and
// its message loop on Windows; screenshots into a folder, checks along the way.

#include <string>

namespace clap_host_tool {

// 0 every check held; 1 one failed; 3 no window system or no plug-in.
int runEditorChecks(const std::string& pluginPath, const std::string& shots);

}  // namespace clap_host_tool
