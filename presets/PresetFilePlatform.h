#pragma once
// The few file-system steps whose guarantees differ between operating systems. One source
// file per platform implements them; the store's logic above them is shared.

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace presetplatform {

// The per-user application-data folder the preset folder lives under; empty when the
// environment does not name one.
std::filesystem::path userDataFolder();

// The two parts of a temporary file name that keep concurrent savers apart: the process
// id and a millisecond count since start-up.
std::uint64_t currentProcessId();
std::uint64_t tickCountMs();

enum class PublishResult {
  kPublished,     // finalPath holds exactly `text`
  kCreateFailed,  // tempPath could not be created exclusively; nothing was created
  kWriteFailed,   // short or failed write, or flush failed; tempPath deleted
  kNameExists,    // finalPath already exists; tempPath deleted
  kRenameFailed,  // the move failed for another reason; tempPath deleted
};

// Creates tempPath exclusively, writes `text`, forces it to disk, then moves it to
// finalPath without ever replacing an existing file, so a reader never sees a partial
// preset and of two savers of one name exactly one wins.
PublishResult publishNewFile(const std::filesystem::path& tempPath,
                             const std::filesystem::path& finalPath, std::string_view text);

}  // namespace presetplatform
