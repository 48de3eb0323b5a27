// Corvane as a CLAP module: the one plug-in, its identity and features, and the factory
// sounds and user presets the host may list and load.
#include <fstream>
#include <iterator>

#include "core/Corvane.h"
#include "core/FactoryInfo.h"
#include "framework/clap/ClapModule.h"
#include "presets/FactoryPresets.h"
#include "presets/UserPresetStore.h"

namespace {

std::unique_ptr<IPlug> createCorvane() { return std::make_unique<Corvane>(); }

// The null entry ends the list; no count goes with it.
constexpr const char* kFeatures[] = {"audio-effect", "reverb", "stereo", nullptr};

// The whole file, if it is small enough to be a preset.
bool readPresetFile(const std::string& path, ParamSnapshot& values, std::string& name,
                    std::string& error) {
  // The path arrives as UTF-8 bytes. Going through u8string makes filesystem read them as such,
  // not in the platform's narrow encoding, which matters on Windows.
  const std::u8string utf8(path.begin(), path.end());
  std::ifstream in(std::filesystem::path(utf8), std::ios::binary);
  if (!in) {
    error = "The preset file could not be opened.";
    return false;
  }
  std::string bytes;
  // One byte over the limit: a file that fills it is too long and is refused below without reading
  // the rest.
  bytes.resize(kMaxPresetFileBytes + 1);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A short file sets the stream's fail bit, which is normal here; the count of bytes read is what
  // matters.
  bytes.resize(static_cast<size_t>(in.gcount()));
  if (bytes.size() > kMaxPresetFileBytes || !ParsePresetFile(bytes, values, name)) {
    error = "The file is not a Corvane preset.";
    return false;
  }
  return true;
}

clap::PresetSource presetSource() {
  clap::PresetSource s;
  s.listBuiltIn = [] {
    std::vector<clap::PresetEntry> list;
    for (const FactoryPreset& p : kFactoryPresets) list.push_back({p.name, p.key});
    return list;
  };
  s.userFolder = [] {
    const std::u8string folder = ResolveUserPresetFolder().u8string();
    return std::string(folder.begin(), folder.end());
  };
  s.fileExtension = "corvane";
  // Parses the whole file just for its name, so a file that loadFile would refuse as no preset
  // fails here too.
  s.readFileName = [](const std::string& path, std::string& name) {
    ParamSnapshot values{};
    std::string error;
    return readPresetFile(path, values, name, error);
  };
  // Keys are those handed out by listBuiltIn, compared exactly; the display name plays no part in
  // the search.
  s.loadBuiltIn = [](IPlug& plug, const std::string& key, std::string& error) {
    for (const FactoryPreset& p : kFactoryPresets)
      if (key == p.key) {
        // The cast relies on createCorvane being the one factory in the module description.
        static_cast<Corvane&>(plug).ApplySnapshot(p.values, p.name);
        return true;
      }
    error = "There is no factory sound with that key.";
    return false;
  };
  s.loadFile = [](IPlug& plug, const std::string& path, std::string& error) {
    ParamSnapshot values{};
    std::string name;
    // Reading and parsing finish before anything is applied, so a bad file leaves the current
    // sound as it was.
    if (!readPresetFile(path, values, name, error)) return false;
    static_cast<Corvane&>(plug).ApplySnapshot(values, name);
    return true;
  };
  return s;
}

}  // namespace

namespace clap {

const ModuleDescription& moduleDescription() {
  // Built on the first call and kept, so the returned reference stays valid. The initialisers go
  // by position and must follow the struct's field order.
  static const ModuleDescription d = {
      corvane::kClapId,        corvane::kPluginName, corvane::kFactoryVendor,
      corvane::kFactoryUrl,    corvane::kClassVersion,
      "A stereo algorithmic reverb.",
      kFeatures,               createCorvane,        presetSource(),
  };
  return d;
}

}  // namespace clap
