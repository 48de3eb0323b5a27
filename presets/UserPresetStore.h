#pragma once
// The user's own sounds: one small JSON file per sound, "user_" + name + ".corvane", in a
// per-user folder. Free functions with no state of their own, for the UI thread only.
// Each failure is a false or partial result plus one English sentence in `error`; nothing
// is thrown.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "core/ParamTable.h"
#include "presets/PresetFile.h"
#include "presets/PresetName.h"

inline constexpr std::size_t kMaxUserPresets = 256;  // most entries one listing collects

struct UserPresetEntry {
  std::string name;            // UTF-8 display name: the file name less "user_" and ".corvane"
  std::filesystem::path path;  // full path of the preset file inside the folder
};

// "APPDATA"\OrvenneAudio\Corvane\Presets on Windows;
// ${XDG_DATA_HOME:-$HOME/.local/share}/OrvenneAudio/Corvane/Presets on Linux (a relative
// or empty XDG_DATA_HOME is ignored). Empty when the environment names no such folder.
// Creates nothing.
std::filesystem::path ResolveUserPresetFolder();

// At most kMaxUserPresets presets of `folder`, sorted by name bytewise. Creates the folder
// when missing. Reads directory entries only; a listed file may still fail to load. A
// non-empty `error` with a non-empty list means the listing stopped part-way.
std::vector<UserPresetEntry> ListUserPresets(const std::filesystem::path& folder,
                                             std::string& error);

// Stores `values` as a new preset under the trimmed `name`, with Freeze and Flare off.
// Never replaces an existing preset and never leaves a partial or temporary file behind.
bool SaveUserPreset(const std::filesystem::path& folder, std::string name, ParamSnapshot values,
                    std::string& error);

// Reads the preset `entry` names, which must lie directly in `folder`. On success writes
// the stored values and the name stored inside the file (which wins over the file name);
// on failure leaves `values` and `name` untouched.
bool LoadUserPreset(const std::filesystem::path& folder, const UserPresetEntry& entry,
                    ParamSnapshot& values, std::string& name, std::string& error);
