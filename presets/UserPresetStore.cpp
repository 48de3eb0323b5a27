/*
 * Lists, saves and loads user presets as files in one folder, joining the name rule, the JSON
 * format and the per-platform file steps. ResolveUserPresetFolder yields the path the other three
 * take; an empty path makes them fail with a message. Listing turns file names into display names,
 * and its entries carry the paths that loading accepts. Saving runs from the trimmed name through
 * the checks and the formatted text to a temporary file that is moved into place. Those three
 * clear `error` on entry, so its text belongs to the latest call.
 */
#include "presets/UserPresetStore.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <string_view>
#include <system_error>

#include "presets/PresetFilePlatform.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kMsgFolderUnavailable = "The user preset folder is unavailable.";
constexpr const char* kMsgFolderAccess = "Could not access the user preset folder.";
constexpr const char* kMsgFolderRead = "Could not read the preset folder.";
constexpr const char* kMsgListUnfinished = "Could not finish reading presets.";
constexpr const char* kMsgBadName = "Use a name of 1-48 characters without path punctuation.";
constexpr const char* kMsgBadValue = "These settings contain an invalid value.";
constexpr const char* kMsgBadText = "The name contains invalid text.";
constexpr const char* kMsgCreateFailed = "Could not create the preset file.";
constexpr const char* kMsgWriteFailed = "Could not finish writing the preset.";
constexpr const char* kMsgNameExists = "That name exists. Choose another name.";
constexpr const char* kMsgSaveFailed = "Could not save the preset.";
constexpr const char* kMsgBadLocation = "Invalid preset location.";
constexpr const char* kMsgBadSize = "Preset is empty, unreadable, or too large.";
constexpr const char* kMsgOpenFailed = "Could not open this preset.";
constexpr const char* kMsgUnsupported = "This is not a supported Corvane preset.";

constexpr std::string_view kFilePrefix = "user_";
constexpr std::string_view kFileExtension = ".corvane";

// Building the path from char8_t makes the library read the bytes as UTF-8; plain char would go
// through the active code page on Windows and garble non-ASCII names.
fs::path pathFromUtf8(std::string_view utf8) {
  return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

// Throws when a Windows name holds UTF-16 that has no UTF-8 form.
std::string utf8FromPath(const fs::path& p) {
  const std::u8string s = p.u8string();
  return std::string(reinterpret_cast<const char*>(s.data()), s.size());
}

// Compares native strings, so case counts: "user_Dawn.CORVANE" is not a preset here, even on a
// file system that ignores case.
bool hasPresetExtension(const fs::path& p) {
  return p.extension().native() == fs::path(kFileExtension).native();
}

// RFC 3629: no overlong forms, no surrogates, nothing above U+10FFFF. On Linux a file
// name is raw bytes, and the browser can only show text.
bool isWellFormedUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t extra = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (c < 0x80) { ++i; continue; }
    // The lead byte fixes the length and narrows the second byte. For example, ED A0 80 would be a
    // surrogate: ED lowers `hi` to 0x9F, so A0 fails. C0, C1 and F5 upwards match no branch.
    if (c >= 0xC2 && c <= 0xDF) extra = 1;
    else if (c == 0xE0) { extra = 2; lo = 0xA0; }
    else if (c >= 0xE1 && c <= 0xEC) extra = 2;
    else if (c == 0xED) { extra = 2; hi = 0x9F; }
    else if (c >= 0xEE && c <= 0xEF) extra = 2;
    else if (c == 0xF0) { extra = 3; lo = 0x90; }
    else if (c >= 0xF1 && c <= 0xF3) extra = 3;
    else if (c == 0xF4) { extra = 3; hi = 0x8F; }
    else return false;
    // Rejects a sequence cut off by the end of the string before the loop reads past it: E2 82 at
    // the end leaves 2 bytes with `extra` 2, and 2 <= 2 fails.
    if (s.size() - i <= extra) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto b = static_cast<unsigned char>(s[i + k]);
      if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return false;
    }
    i += extra + 1;
  }
  return true;
}

// The display name a directory entry lists under, if it is a preset's file name.
std::optional<std::string> listedName(const fs::path& fileName) {
  if (!hasPresetExtension(fileName)) return std::nullopt;
  std::string stem;
  try {
    stem = utf8FromPath(fileName.stem());
  } catch (...) {
    return std::nullopt;
  }
  // "user_Dawn.corvane" has the stem "user_Dawn" and lists as "Dawn". "user_.corvane" gets past
  // this test with an empty name, which the name rule then refuses.
  if (stem.size() < kFilePrefix.size() || stem.compare(0, kFilePrefix.size(), kFilePrefix) != 0)
    return std::nullopt;
  std::string name = stem.substr(kFilePrefix.size());
  if (!IsValidPresetName(name) || !isWellFormedUtf8(name)) return std::nullopt;
  return name;
}

// "…/Presets/" and "…/Presets" name the same folder; entries are built without the
// trailing separator.
fs::path withoutTrailingSeparator(const fs::path& folder) {
  // A root such as "/" has no file name either, but it has no relative part, so it is returned
  // unchanged.
  if (!folder.has_filename() && folder.has_relative_path()) return folder.parent_path();
  return folder;
}

// Compares the paths as text, element by element, without touching the disk. A file given as
// "Presets/../x.corvane" has the parent "Presets/..", which differs from "Presets" and is refused.
bool isDirectlyIn(const fs::path& folder, const fs::path& file) {
  if (folder.empty() || !file.has_filename() || !hasPresetExtension(file)) return false;
  return file.parent_path() == withoutTrailingSeparator(folder);
}

bool ensureFolder(const fs::path& folder) {
  std::error_code ec;
  // The return value is no use here, because it is also false when the folder already exists; `ec`
  // tells failure apart. The check below then confirms that the path leads to a directory.
  fs::create_directories(folder, ec);
  if (ec) return false;
  return fs::is_directory(folder, ec) && !ec;
}

}  // namespace

fs::path ResolveUserPresetFolder() {
  try {
    const fs::path base = presetplatform::userDataFolder();
    if (base.empty()) return {};
    return base / "OrvenneAudio" / "Corvane" / "Presets";
  } catch (...) {
    return {};
  }
}

std::vector<UserPresetEntry> ListUserPresets(const fs::path& folder, std::string& error) {
  error.clear();
  std::vector<UserPresetEntry> list;
  if (folder.empty()) {
    error = kMsgFolderUnavailable;
    return list;
  }
  try {
    // Creating the folder here lets the first listing on a new account return an empty list
    // without an error.
    if (!ensureFolder(folder)) {
      error = kMsgFolderAccess;
      return list;
    }
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
      error = kMsgFolderRead;
      return list;
    }
    list.reserve(kMaxUserPresets);
    for (const fs::directory_iterator end; it != end && list.size() < kMaxUserPresets;) {
      std::error_code typeEc;
      // symlink_status looks at the entry itself, so a symbolic link is skipped even when it
      // points to a regular file. An entry whose type cannot be read is skipped without ending the
      // listing.
      const fs::file_status own = it->symlink_status(typeEc);
      if (!typeEc && own.type() == fs::file_type::regular) {
        if (std::optional<std::string> name = listedName(it->path().filename()))
          list.push_back({std::move(*name), it->path()});
      }
      it.increment(ec);
      if (ec) {
        error = kMsgListUnfinished;
        break;
      }
    }
  } catch (...) {
    error = kMsgListUnfinished;  // out of memory part-way: keep what was collected
  }
  // Reached after a listing error too, so a partial list is also in order. The comparison is by
  // byte: "Zeta" comes before "alpha".
  std::sort(list.begin(), list.end(),
            [](const UserPresetEntry& a, const UserPresetEntry& b) { return a.name < b.name; });
  return list;
}

bool SaveUserPreset(const fs::path& folder, std::string name, ParamSnapshot values,
                    std::string& error) {
  error.clear();
  try {
    // Trimming must precede the check, which rejects an empty name: a name of spaces alone becomes
    // empty and fails. The name and values are checked before ensureFolder, so bad input creates
    // no folder.
    name = TrimPresetName(name);
    if (!IsValidPresetName(name)) {
      error = kMsgBadName;
      return false;
    }
    for (int i = 0; i < kNumParams; ++i) {
      if (!isValidParamValue(i, values[i])) {
        error = kMsgBadValue;
        return false;
      }
    }
    if (folder.empty()) {
      error = kMsgFolderUnavailable;
      return false;
    }
    if (!ensureFolder(folder)) {
      error = kMsgFolderAccess;
      return false;
    }
    // Cleared after the value check, so an out-of-range Freeze or Flare is still refused, not
    // hidden by the zero.
    values[kFreeze] = 0.0;
    values[kFlare] = 0.0;

    std::string text;
    fs::path finalPath;
    // The name rule does not check the encoding; badly formed UTF-8 is caught here by the strict
    // JSON writer, before any file exists.
    if (!FormatPresetFile(name, values, text)) {
      error = kMsgBadText;
      return false;
    }
    try {
      finalPath = folder / pathFromUtf8(std::string(kFilePrefix) + name + std::string(kFileExtension));
    } catch (...) {
      error = kMsgBadText;
      return false;
    }
    // Placed in the same folder so that the move stays within one file system. Its ".tmp" ending
    // keeps a concurrent listing from showing it as a preset.
    const fs::path tempPath =
        folder / (".saving_" + std::to_string(presetplatform::currentProcessId()) + "_" +
                  std::to_string(presetplatform::tickCountMs()) + ".tmp");

    switch (presetplatform::publishNewFile(tempPath, finalPath, text)) {
      case presetplatform::PublishResult::kPublished: return true;
      case presetplatform::PublishResult::kCreateFailed: error = kMsgCreateFailed; break;
      case presetplatform::PublishResult::kWriteFailed: error = kMsgWriteFailed; break;
      case presetplatform::PublishResult::kNameExists: error = kMsgNameExists; break;
      case presetplatform::PublishResult::kRenameFailed: error = kMsgSaveFailed; break;
    }
    return false;
  } catch (...) {
    error = kMsgSaveFailed;  // out of memory before anything was written
    return false;
  }
}

bool LoadUserPreset(const fs::path& folder, const UserPresetEntry& entry, ParamSnapshot& values,
                    std::string& name, std::string& error) {
  error.clear();
  try {
    if (!isDirectlyIn(folder, entry.path)) {
      error = kMsgBadLocation;
      return false;
    }
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(entry.path, ec);
    if (ec || size == 0 || size > kMaxPresetFileBytes) {
      error = kMsgBadSize;
      return false;
    }
    std::ifstream in(entry.path, std::ios::binary);
    if (!in) {
      error = kMsgOpenFailed;
      return false;
    }
    // Never more than the limit, even if the file grew since its size was taken.
    std::string bytes(kMaxPresetFileBytes + 1, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    // A short read sets the fail and end-of-file bits, which is normal for a file under the limit,
    // so just bad() counts as an error. The buffer's one extra byte reveals growth: 65537 bytes
    // read means too large, 65536 is still accepted.
    if (in.bad() || bytes.empty() || bytes.size() > kMaxPresetFileBytes) {
      error = kMsgBadSize;
      return false;
    }
    ParamSnapshot parsed{};
    std::string parsedName;
    if (!ParsePresetFile(bytes, parsed, parsedName)) {
      error = kMsgUnsupported;
      return false;
    }
    values = parsed;
    name = std::move(parsedName);
    return true;
  } catch (...) {
    error = kMsgOpenFailed;  // out of memory: nothing was changed
    return false;
  }
}
