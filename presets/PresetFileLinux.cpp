// Linux: the XDG data folder, O_EXCL creation, fsync of file and folder, and a rename that
// never replaces.

#include <fcntl.h>
#include <stdio.h>  // renameat2, RENAME_NOREPLACE (glibc 2.28)
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "presets/PresetFilePlatform.h"

namespace presetplatform {

namespace fs = std::filesystem;

namespace {

// Absolute paths only: a relative one would put presets wherever the host happens to run.
fs::path absoluteFromEnv(const char* variable) {
  const char* value = getenv(variable);
  if (!value || value[0] != '/') return {};
  return fs::path(value);
}

bool writeAll(int fd, std::string_view text) {
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t n = write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;  // no progress: the disk is full
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

// 0 on success, else the errno of the failed move.
int renameNoReplace(const fs::path& from, const fs::path& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  const int err = errno;
  if (err != EINVAL && err != ENOSYS && err != ENOTSUP) return err;
  // Kernels or file systems without RENAME_NOREPLACE: a hard link also refuses to replace.
  if (link(from.c_str(), to.c_str()) != 0) return errno;
  unlink(from.c_str());
  return 0;
}

// Makes the new directory entry durable. The preset itself is already on disk and in
// place, so a failure here is not reported: a retry would only meet the existing name.
void syncFolder(const fs::path& folder) {
  const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

fs::path userDataFolder() {
  fs::path xdg = absoluteFromEnv("XDG_DATA_HOME");
  if (!xdg.empty()) return xdg;
  fs::path home = absoluteFromEnv("HOME");
  if (home.empty()) return {};
  return home / ".local" / "share";
}

std::uint64_t currentProcessId() { return static_cast<std::uint64_t>(getpid()); }

std::uint64_t tickCountMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
         static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

PublishResult publishNewFile(const fs::path& tempPath, const fs::path& finalPath,
                             std::string_view text) {
  const int fd = open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return PublishResult::kCreateFailed;

  bool written = writeAll(fd, text) && fsync(fd) == 0;
  if (close(fd) != 0) written = false;
  if (!written) {
    unlink(tempPath.c_str());
    return PublishResult::kWriteFailed;
  }

  const int err = renameNoReplace(tempPath, finalPath);
  if (err != 0) {
    unlink(tempPath.c_str());
    return err == EEXIST ? PublishResult::kNameExists : PublishResult::kRenameFailed;
  }
  syncFolder(finalPath.parent_path());
  return PublishResult::kPublished;
}

}  // namespace presetplatform
