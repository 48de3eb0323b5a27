// corvane-lv2-render: corvane-render's command line, rendered through Corvane.lv2 in a lilv
// host of our own (URID map, options, presets from the bundle) instead of the driver itself.
// usage: corvane-lv2-render [--bundle DIR] <corvane-render arguments>
#include <unistd.h>

#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "tools/lv2-render/Lv2Processor.h"
#include "tools/render/RenderOptions.h"
#include "tools/render/RenderTool.h"

namespace {
volatile std::sig_atomic_t gCancel = 0;
extern "C" void onSignal(int) { gCancel = 1; }
}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  std::vector<std::string> args;
  std::string bundle = CORVANE_LV2_BUNDLE;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--bundle" && i + 1 < argc) bundle = argv[++i];
    else if (a.rfind("--bundle=", 0) == 0) bundle = a.substr(9);
    else args.push_back(a);
  }
  RenderBackend backend;
  backend.toolName = "corvane-lv2-render";
  backend.makeProcessor = [&bundle](const RenderOptions& options, double, std::string& error)
      -> std::unique_ptr<BlockProcessor> {
    return Lv2Processor::Make(bundle, options.presetName, options.blockSize, error);
  };
  return runRenderTool(args, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1, &gCancel, backend);
}
