/*
 * Gives a test its own directory, byte-exact file access and a changed environment variable, and
 * undoes the directory and the variable when their objects go out of scope, even if the test
 * returns early. ScratchFolder takes its root from uniqueScratchPath; the file helpers can then
 * write, read and list below it, with listed names held as UTF-8. Overrides of the same variable
 * must be nested, since each ScopedEnv restores the value it found.
 */
#pragma once
// Scratch folders, raw files and environment overrides for the preset store's tests.

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace presettest {

namespace fs = std::filesystem;

// The process id separates test programs running at once and the counter separates folders within
// one. The path is not created here.
inline fs::path uniqueScratchPath() {
  static std::atomic<int> counter{0};
#ifdef _WIN32
  const unsigned long pid = GetCurrentProcessId();
#else
  const unsigned long pid = static_cast<unsigned long>(getpid());
#endif
  return fs::temp_directory_path() /
         ("corvane-presets-" + std::to_string(pid) + "-" + std::to_string(counter++));
}

// A scratch root removed with everything in it at the end of the test.
class ScratchFolder {
 public:
  ScratchFolder() : mRoot(uniqueScratchPath()) { fs::create_directories(mRoot); }
  ~ScratchFolder() {
    // The error code keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(mRoot, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const fs::path& root() const { return mRoot; }

 private:
  fs::path mRoot;
};

// char8_t makes the path constructor read the bytes as UTF-8; plain char would go through the
// system code page on Windows.
inline fs::path u8path(std::string_view utf8) {
  return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

inline void writeBytes(const fs::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A missing file gives an empty string, the same as an empty file.
inline std::string readBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// File names (UTF-8) directly in `folder`, sorted.
inline std::vector<std::string> folderContents(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // With the error code, a folder that cannot be opened gives an empty list instead of an
  // exception.
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    const std::u8string s = e.path().filename().u8string();
    names.emplace_back(reinterpret_cast<const char*>(s.data()), s.size());
  }
  std::sort(names.begin(), names.end());
  return names;
}

inline int countTemporaryFiles(const fs::path& folder) {
  int n = 0;
  for (const std::string& name : folderContents(folder))
    if (name.rfind(".saving_", 0) == 0) ++n;
  return n;
}

// The variable the user preset store finds its folder under: the folder is
// <it>/OrvenneAudio/Corvane/Presets on either system.
#ifdef _WIN32
inline constexpr const char* kUserDataVariable = "APPDATA";
#else
inline constexpr const char* kUserDataVariable = "XDG_DATA_HOME";
#endif

// Sets (or, with nullopt, removes) one environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : mName(name) {
#ifdef _WIN32
    // 32768 characters is the most a Windows variable can take, terminator included.
    std::vector<wchar_t> buffer(32768);
    const DWORD n = GetEnvironmentVariableW(wideName().c_str(), buffer.data(), 32768);
    if (n > 0 && n < 32768) mOld = std::wstring(buffer.data(), n);
    if (value)
      setWide(u8path(*value).wstring());
    else
      setWide(std::nullopt);
#else
    // Copied before the variable changes, as setenv may invalidate the pointer from getenv.
    if (const char* old = std::getenv(name)) mOld = old;
    setNarrow(value);
#endif
  }
  ~ScopedEnv() {
#ifdef _WIN32
    setWide(mOld);
#else
    setNarrow(mOld);
#endif
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
#ifdef _WIN32
  // Widens byte by byte, so variable names must be ASCII.
  std::wstring wideName() const { return std::wstring(mName.begin(), mName.end()); }
  void setWide(const std::optional<std::wstring>& value) {
    SetEnvironmentVariableW(wideName().c_str(), value ? value->c_str() : nullptr);
  }
  std::optional<std::wstring> mOld;
#else
  void setNarrow(const std::optional<std::string>& value) {
    if (value)
      setenv(mName.c_str(), value->c_str(), 1);
    else
      unsetenv(mName.c_str());
  }
  std::optional<std::string> mOld;
#endif
  std::string mName;
};

}  // namespace presettest
