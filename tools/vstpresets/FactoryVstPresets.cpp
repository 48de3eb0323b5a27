#include "tools/vstpresets/FactoryVstPresets.h"

#include <string_view>

#include "core/Corvane.h"
#include "core/FactoryInfo.h"
#include "framework/vst3/Vst3PresetFile.h"
#include "presets/FactoryPresets.h"

namespace corvane {

namespace {

std::string pathSafe(std::string text) {
  for (char& c : text)
    if (std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) c = '_';
  return text;
}

}  // namespace

std::string vstPresetFolder() {
  // Hosts name the folder after the class vendor, or the factory's when the class has none.
  const std::string vendor = kClassVendor[0] ? kClassVendor : kFactoryVendor;
  return pathSafe(vendor) + "/" + pathSafe(kClassName);
}

std::string vstPresetFileName(const FactoryPreset& preset) {
  return pathSafe(preset.name) + ".vstpreset";
}

std::vector<uint8_t> factoryVstPreset(const FactoryPreset& preset) {
  // The state the plug-in itself saves with these values, so a host that loads the file
  // hands the plug-in exactly what it would have written.
  Corvane plug;
  for (int i = 0; i < kNumParams; ++i) plug.GetParam(i)->Set(preset.values[i]);
  IByteChunk state;
  if (!plug.SaveHostState(state)) return {};
  // No 'Cont' chunk: the controller's state is the editor's size and drawer, which a sound
  // picked from a menu should leave as the user has them.
  const std::vector<uint8_t> comp(state.GetData(), state.GetData() + state.Size());
  return vst3::writePresetFile(kClassIdText, {{"Comp", comp}});
}

}  // namespace corvane
