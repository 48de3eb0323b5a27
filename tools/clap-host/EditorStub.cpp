/*
 * Answers 3, no window system, without using either argument.
 */
#include "tools/clap-host/Editor.h"

namespace clap_host_tool {
int runEditorChecks(const std::string&, const std::string&) { return 3; }
}  // namespace clap_host_tool
