#pragma once
// The rule every preset name obeys. It keeps names short enough for the browser and makes
// sure "user_" + name + ".corvane" is always one plain file name inside the preset folder.

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr std::size_t kPresetNameMaxChars = 48;  // code points
inline constexpr std::size_t kPresetNameMaxBytes = 96;  // UTF-8 bytes

// `name` less every leading and trailing space, tab, carriage return and line feed.
// Other white space (a no-break space, say) stays.
std::string TrimPresetName(std::string_view name);

// True when `name`, taken as it stands (not trimmed), is 1..96 bytes, is not "." or "..",
// does not end with a full stop, holds no control byte and none of < > : " / \ | ? *, and
// has at most 48 characters. Well-formed UTF-8 is not checked here.
bool IsValidPresetName(std::string_view name);
