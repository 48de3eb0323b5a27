// Arbitrary bytes as a preset file. Besides crashes and sanitizer reports it checks that
// whatever loads is a valid sound, that writing it again reproduces the same sound, and
// that the file loader agrees with the text parser.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "fuzz_scratch.h"
#include "presets/UserPresetStore.h"

namespace {
void check(bool condition) {
  if (!condition) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  ParamSnapshot values{};
  std::string name;
  const bool parsed = ParsePresetFile(bytes, values, name);
  if (parsed) {
    check(IsValidPresetName(name));
    for (int i = 0; i < kNumParams; ++i) check(isValidParamValue(i, values[i]));
    // Freeze and Flare are written as off; everything else must survive a round trip.
    std::string text;
    if (FormatPresetFile(name, values, text)) {
      ParamSnapshot again{};
      std::string againName;
      check(ParsePresetFile(text, again, againName));
      check(againName == name);
      for (int i = 0; i < kNumParams; ++i)
        check(again[i] == ((i == kFreeze || i == kFlare) ? 0.0 : values[i]));
    }
  }

  const std::filesystem::path& folder = fuzzscratch::folder();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const std::filesystem::path file = folder / "user_fuzz.corvane";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  ParamSnapshot loaded{};
  std::string loadedName;
  std::string error;
  const bool ok = LoadUserPreset(folder, {"fuzz", file}, loaded, loadedName, error);
  if (size == 0 || size > kMaxPresetFileBytes) {
    check(!ok && error == "Preset is empty, unreadable, or too large.");
  } else {
    check(ok == parsed);
    check(ok ? error.empty() : error == "This is not a supported Corvane preset.");
    if (ok) check(loaded == values && loadedName == name);
  }
  return 0;
}
