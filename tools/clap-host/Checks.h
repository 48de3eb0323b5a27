#pragma once
// The checks corvane-clap-host runs against a module, each printing one line.

#include <string>

#include "tools/clap-host/HostSide.h"
#include "tools/host/Report.h"

namespace clap_host_tool {

struct Context {
  Module& module;
  const clap_plugin_factory* factory = nullptr;
  const clap_plugin_descriptor* descriptor = nullptr;
  std::string userPresets;  // the folder the environment gives the plug-in, or ""
};

void checkEntry(host::Report& report, Context& ctx);
void checkPortsAndParams(host::Report& report, Context& ctx);
void checkState(host::Report& report, Context& ctx);
void checkAudio(host::Report& report, Context& ctx);
void checkPresets(host::Report& report, Context& ctx);

}  // namespace clap_host_tool
