// Windows: "APPDATA", CREATE_NEW, one WriteFile, FlushFileBuffers and a write-through move
// that never replaces.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <limits>
#include <vector>

#include "presets/PresetFilePlatform.h"

namespace presetplatform {

namespace fs = std::filesystem;

namespace {
constexpr DWORD kEnvBufferChars = 32768;  // the largest environment value Windows allows
}

// An unset variable and an empty one both give 0, so both end as an empty path. On success n
// leaves out the terminating null and is the exact length of the string.
fs::path userDataFolder() {
  std::vector<wchar_t> buffer(kEnvBufferChars);
  const DWORD n = GetEnvironmentVariableW(L"APPDATA", buffer.data(), kEnvBufferChars);
  if (n == 0 || n >= kEnvBufferChars) return {};  // not set, or did not fit
  return fs::path(std::wstring(buffer.data(), n));
}

std::uint64_t currentProcessId() { return GetCurrentProcessId(); }

std::uint64_t tickCountMs() { return GetTickCount64(); }

PublishResult publishNewFile(const fs::path& tempPath, const fs::path& finalPath,
                             std::string_view text) {
  // Share mode 0 keeps other processes from opening the file while it is written. It also means
  // the handle must be closed before the move, which would otherwise fail with a sharing
  // violation.
  HANDLE file = CreateFileW(tempPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return PublishResult::kCreateFailed;

  // WriteFile takes a 32-bit count, so a longer text is refused here before the cast could cut it
  // short; the empty file is then deleted like a half-written one.
  bool written = text.size() <= std::numeric_limits<DWORD>::max();
  if (written) {
    DWORD done = 0;
    const DWORD size = static_cast<DWORD>(text.size());
    written = WriteFile(file, text.data(), size, &done, nullptr) && done == size &&
              FlushFileBuffers(file);
  }
  CloseHandle(file);
  if (!written) {
    DeleteFileW(tempPath.c_str());
    return PublishResult::kWriteFailed;
  }

  // With no copy flag, a move to another volume fails, so both paths must be on one volume.
  if (MoveFileExW(tempPath.c_str(), finalPath.c_str(), MOVEFILE_WRITE_THROUGH))
    return PublishResult::kPublished;
  const DWORD code = GetLastError();  // before DeleteFileW overwrites it
  DeleteFileW(tempPath.c_str());
  return (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) ? PublishResult::kNameExists
                                                                      : PublishResult::kRenameFailed;
}

}  // namespace presetplatform
