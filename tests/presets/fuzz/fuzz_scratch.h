#pragma once
// One scratch preset folder per fuzzing process, removed at exit.

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzzscratch {

// Never destroyed, so the exit handler can still read it.
inline const std::filesystem::path* gRoot = nullptr;

inline const std::filesystem::path& folder() {
  static const std::filesystem::path path = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvane-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    gRoot = new std::filesystem::path(pattern);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(*gRoot, ec);
    });
    return *gRoot / "Presets";
  }();
  return path;
}

}  // namespace fuzzscratch
