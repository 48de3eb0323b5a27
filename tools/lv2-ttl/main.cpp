// Writes the LV2 bundle's Turtle from the plug-in itself: its parameters as ports, the
// product's description, and the factory sounds as presets.
// usage: corvane-lv2-ttl OUTDIR DSP_BINARY UI_BINARY
#include <cstdio>
#include <fstream>
#include <string>

#include "framework/lv2/Lv2Turtle.h"
#include "presets/FactoryPresets.h"

namespace {

bool writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) std::fprintf(stderr, "corvane-lv2-ttl: cannot write %s\n", path.c_str());
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: corvane-lv2-ttl OUTDIR DSP_BINARY UI_BINARY\n");
    return 2;
  }
  const lv2::PluginDescription& d = lv2::pluginDescription();
  const auto plug = d.makePlug();
  std::vector<lv2::PresetRecord> presets;
  for (const FactoryPreset& f : kFactoryPresets)
    presets.push_back({f.key, f.name, std::vector<double>(f.values.begin(), f.values.end())});
  const std::string dir = argv[1];
  const lv2::BundleNames names{argv[2], argv[3], std::string(d.name) + ".ttl", "presets.ttl"};
  const bool ok = writeFile(dir + "/manifest.ttl", lv2::manifestTurtle(d, presets, names)) &&
                  writeFile(dir + "/" + names.pluginTtl, lv2::pluginTurtle(d, *plug, names)) &&
                  writeFile(dir + "/" + names.presetsTtl, lv2::presetsTurtle(d, *plug, presets));
  return ok ? 0 : 1;
}
