// One of several processes racing to save the same preset name (see concurrent_save_test).
// Usage: corvane_preset_save_helper FOLDER NAME GO_FILE
// Waits for GO_FILE to appear and saves default settings under NAME into FOLDER; prints
// the store's message only when it is unexpected. Exit status: 0 saved, 1 refused because
// the name exists, 2 bad usage or no start signal, 3 refused for any other reason.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "presets/UserPresetStore.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s FOLDER NAME GO_FILE\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  const std::filesystem::path go = argv[3];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::error_code ec;
  while (!std::filesystem::exists(go, ec)) {
    if (std::chrono::steady_clock::now() > deadline) return 2;
    std::this_thread::yield();
  }
  std::string error;
  const bool saved = SaveUserPreset(folder, argv[2], defaultSnapshot(), error);
  if (saved) return 0;
  if (error == "That name exists. Choose another name.") return 1;
  std::fprintf(stderr, "%s\n", error.c_str());
  return 3;
}
