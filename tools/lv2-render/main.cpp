// corvane-lv2-render: corvane-render's command line, rendered through Corvane.lv2 in a lilv
// host of our own (URID map, options, presets from the bundle) instead of the driver itself.
// usage: corvane-lv2-render [--bundle DIR] <corvane-render arguments>
#include <string>
#include <vector>

#include "tools/lv2-render/Lv2Processor.h"
#include "tools/render/RenderOptions.h"
#include "tools/render/RenderTool.h"

int main(int argc, char** argv) {
  // --bundle is ours; everything else is corvane-render's.
  std::vector<char*> args{argv[0]};
  std::string bundle = CORVANE_LV2_BUNDLE;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--bundle" && i + 1 < argc) bundle = argv[++i];
    else if (a.rfind("--bundle=", 0) == 0) bundle = a.substr(9);
    else args.push_back(argv[i]);
  }
  RenderBackend backend;
  backend.toolName = "corvane-lv2-render";
  backend.makeProcessor = [&bundle](const RenderOptions& options, double, std::string& error)
      -> std::unique_ptr<BlockProcessor> {
    return Lv2Processor::Make(bundle, options.presetName, options.blockSize, error);
  };
  return runRenderToolMain(static_cast<int>(args.size()), args.data(), backend);
}
