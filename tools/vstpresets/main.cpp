// corvane-vstpresets ROOT: writes the factory sounds as .vstpreset files into
// ROOT/<vendor>/<plug-in>/, the layout of the hosts' VST 3 preset folders.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "presets/FactoryPresets.h"
#include "tools/vstpresets/FactoryVstPresets.h"

// Turns each factory preset into bytes in memory and writes them to its own file, stopping at the
// first failure, so files written earlier stay in place; exits with 2 for a wrong argument count,
// 1 for a folder or write failure.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: corvane-vstpresets ROOT\n");
    return 2;
  }
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(argv[1]) / corvane::vstPresetFolder();
  std::error_code ec;
  // An existing folder is not an error, so a repeated run passes here and overwrites files of the
  // same name.
  fs::create_directories(folder, ec);
  if (ec) {
    std::fprintf(stderr, "corvane-vstpresets: cannot make %s: %s\n", folder.c_str(),
                 ec.message().c_str());
    return 1;
  }
  for (const FactoryPreset& preset : kFactoryPresets) {
    const std::vector<uint8_t> bytes = corvane::factoryVstPreset(preset);
    const fs::path file = folder / corvane::vstPresetFileName(preset);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Closing flushes buffered bytes, so a late write failure still shows in the stream state
    // tested next.
    out.close();
    if (bytes.empty() || !out) {
      std::fprintf(stderr, "corvane-vstpresets: cannot write %s\n", file.c_str());
      return 1;
    }
  }
  return 0;
}
