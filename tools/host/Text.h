#pragma once
// UTF-8 <-> UTF-16 for the interface's fixed text buffers, and small formatting helpers.

#include <cstdio>
#include <string>

#include "framework/plug/Utf8.h"
#include "framework/vst3/Vst3Base.h"

namespace host {

// Zero-terminated UTF-16 (at most maxUnits read) as UTF-8; unpaired surrogates become U+FFFD.
inline std::string utf8(const vst3::char16* s, int maxUnits = 128) {
  std::string out;
  for (int i = 0; i < maxUnits && s[i]; ++i) {
    uint32_t c = s[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < maxUnits && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    AppendUtf8(out, c);
  }
  return out;
}

// ASCII into a UTF-16 buffer of `size` units, always terminated (the host's own names only).
inline void utf16(vst3::char16* dst, int size, const char* src) {
  int i = 0;
  for (; i + 1 < size && src[i]; ++i) dst[i] = static_cast<unsigned char>(src[i]);
  dst[i] = 0;
}

// An 8-bit text field that may lack its terminator.
inline std::string field(const char* s, size_t size) {
  size_t n = 0;
  while (n < size && s[n]) ++n;
  return std::string(s, n);
}

inline std::string num(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%.10g", v);
  return b;
}

// A result code by name, for messages.
inline std::string code(vst3::tresult r) {
  using namespace vst3;
  switch (r) {
    case kResultOk: return "kResultOk";
    case kResultFalse: return "kResultFalse";
    case kNoInterface: return "kNoInterface";
    case kInvalidArgument: return "kInvalidArgument";
    case kNotImplemented: return "kNotImplemented";
    case kInternalError: return "kInternalError";
    case kNotInitialized: return "kNotInitialized";
    case kOutOfMemory: return "kOutOfMemory";
    default: return std::to_string(r);
  }
}

inline std::string hex(uint64_t v) {
  char b[32];
  std::snprintf(b, sizeof b, "0x%llX", static_cast<unsigned long long>(v));
  return b;
}

}  // namespace host
