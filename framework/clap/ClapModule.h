#pragma once
// What a product hands the CLAP wrapper: who the plug-in is, how to make one, and where its
// presets come from. The product's binding defines clap::moduleDescription().

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/clap/ClapAbi.h"

class IPlug;

namespace clap {

// One preset a provider lists: its name and the key (built-in) or file path (user) that
// loads it.
struct PresetEntry {
  std::string name;
  std::string location;
};

// The product's presets, all optional. Built-in presets are loaded by key into a plug-in,
// files by path; listing never needs a plug-in instance.
struct PresetSource {
  std::function<std::vector<PresetEntry>()> listBuiltIn;
  // The user's preset folder ("" when there is none) and the files' extension (no dot).
  std::function<std::string()> userFolder;
  const char* fileExtension = nullptr;
  // One file's preset name; false when the file is no preset.
  std::function<bool(const std::string& path, std::string& name)> readFileName;
  // Loads into the plug-in as a host edit; false (with a reason) when it cannot.
  std::function<bool(IPlug& plug, const std::string& key, std::string& error)> loadBuiltIn;
  std::function<bool(IPlug& plug, const std::string& path, std::string& error)> loadFile;
};

struct ModuleDescription {
  const char* id;
  const char* name;
  const char* vendor;
  const char* url;
  const char* version;
  const char* description;
  const char* const* features;  // null-terminated
  std::unique_ptr<IPlug> (*makePlug)();
  PresetSource presets;
};

const ModuleDescription& moduleDescription();

}  // namespace clap
