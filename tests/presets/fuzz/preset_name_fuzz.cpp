// Arbitrary bytes as a proposed preset name. Checks the name rule's promises: a name that
// passes holds no path character, so saving it creates exactly one file, directly in the
// preset folder, that lists and loads back under the same name.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_scratch.h"
#include "presets/UserPresetStore.h"

namespace {
void check(bool condition) {
  if (!condition) std::abort();
}

bool isTrimmedByte(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  const std::string trimmed = TrimPresetName(input);
  check(TrimPresetName(trimmed) == trimmed);
  check(trimmed.empty() || (!isTrimmedByte(trimmed.front()) && !isTrimmedByte(trimmed.back())));
  check(input.find(trimmed) != std::string_view::npos);

  if (!IsValidPresetName(input)) return 0;
  check(!input.empty() && input.size() <= kPresetNameMaxBytes);
  check(input != "." && input != ".." && input.back() != '.');
  for (char c : input) {
    check(static_cast<unsigned char>(c) >= 0x20);
    check(std::string_view("<>:\"/\\|?*").find(c) == std::string_view::npos);
  }

  // Save, then the folder must hold exactly the one expected file.
  const std::filesystem::path& folder = fuzzscratch::folder();
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  std::string error;
  const bool saved = SaveUserPreset(folder, std::string(input), defaultSnapshot(), error);
  if (!saved) {
    // Only badly formed UTF-8 may stop a valid name that needs no trimming.
    check(trimmed != input || error == "The name contains invalid text.");
    check(std::filesystem::is_empty(folder, ec) || ec);
    return 0;
  }
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    ++files;
    check(entry.path().parent_path() == folder);
    check(entry.path().filename().string() == "user_" + trimmed + ".corvane");
  }
  check(files == 1);
  const std::vector<UserPresetEntry> entries = ListUserPresets(folder, error);
  check(entries.size() == 1 && entries[0].name == trimmed);
  ParamSnapshot values{};
  std::string name;
  check(LoadUserPreset(folder, entries[0], values, name, error));
  check(name == trimmed);
  return 0;
}
