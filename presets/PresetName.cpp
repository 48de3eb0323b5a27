/*
 * Trims and checks preset names byte by byte, without decoding UTF-8; the check does not trim, so
 * a caller that wants trimming does it first.
 */
#include "presets/PresetName.h"

namespace {
bool isTrimmedByte(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Takes an unsigned byte because UTF-8 bytes from 0x80 up could be negative as plain char and
// would then pass for control bytes.
bool isForbiddenByte(unsigned char c) {
  if (c < 0x20) return true;
  switch (c) {
    case '<': case '>': case ':': case '"': case '/': case '\\': case '|': case '?': case '*':
      return true;
    default:
      return false;
  }
}
}  // namespace

std::string TrimPresetName(std::string_view name) {
  std::size_t begin = 0;
  std::size_t end = name.size();
  while (begin < end && isTrimmedByte(name[begin])) ++begin;
  while (end > begin && isTrimmedByte(name[end - 1])) --end;
  return std::string(name.substr(begin, end - begin));
}

bool IsValidPresetName(std::string_view name) {
  if (name.empty() || name.size() > kPresetNameMaxBytes) return false;
  if (name == "." || name == "..") return false;
  if (name.back() == '.') return false;
  std::size_t chars = 0;
  for (char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (isForbiddenByte(c)) return false;
    if ((c & 0xC0) != 0x80) ++chars;  // continuation bytes do not start a character
  }
  // 48 two-byte letters fill both limits exactly (96 bytes); 33 three-byte characters already fail
  // on bytes (99).
  return chars <= kPresetNameMaxChars;
}
