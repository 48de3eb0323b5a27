/*
 * Converts text between zero-terminated UTF-8 and fixed-size buffers of 8-bit or UTF-16 units.
 * Both copy functions walk the source through decode, one sequence at a time, and stop before the
 * first one that would leave no room for the terminator. toUtf8 goes the other way, joining
 * surrogate pairs before encoding.
 */
#include "framework/vst3/Vst3Strings.h"

#include "framework/plug/Utf8.h"

namespace vst3 {

namespace {

// Next code point of UTF-8 text; malformed bytes read as U+FFFD.
char32_t decode(const unsigned char*& s) {
  const unsigned c = *s++;
  if (c < 0x80) return c;
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
  if (extra < 0) return 0xFFFD;
  char32_t cp = c & (0x3F >> extra);
  for (int i = 0; i < extra; ++i) {
    // The terminating zero fails this test too, so a sequence cut short by the end of the text
    // never reads past it. The failing byte stays unread and starts the next character.
    if ((*s & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (*s++ & 0x3F);
  }
  return cp > 0x10FFFF ? 0xFFFD : cp;
}

}  // namespace

void copyAscii(char8* dst, int size, const char* src) {
  if (!dst || size <= 0) return;
  int n = 0;
  if (src) {
    // Whole UTF-8 sequences only.
    const unsigned char* s = reinterpret_cast<const unsigned char*>(src);
    while (*s) {
      const unsigned char* start = s;
      decode(s);
      const int len = static_cast<int>(s - start);
      if (n + len > size - 1) break;
      for (int i = 0; i < len; ++i) dst[n++] = static_cast<char8>(start[i]);
    }
  }
  dst[n] = 0;
}

void copyUtf16(char16* dst, int size, const char* src) {
  if (!dst || size <= 0) return;
  int n = 0;
  if (src) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(src);
    while (*s) {
      const char32_t cp = decode(s);
      if (cp >= 0x10000) {
        if (n + 2 > size - 1) break;
        dst[n++] = static_cast<char16>(0xD800 + ((cp - 0x10000) >> 10));
        dst[n++] = static_cast<char16>(0xDC00 + ((cp - 0x10000) & 0x3FF));
      } else {
        if (n + 1 > size - 1) break;
        dst[n++] = static_cast<char16>(cp);
      }
    }
  }
  dst[n] = 0;
}

std::string toUtf8(const char16* src, int maxUnits) {
  std::string out;
  if (!src) return out;
  for (int i = 0; i < maxUnits && src[i]; ++i) {
    char32_t cp = src[i];
    // Joins a high surrogate only with a low one inside maxUnits: 0xD83D, 0xDE00 gives 0x1F600.
    // Lone halves become U+FFFD.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < maxUnits && src[i + 1] >= 0xDC00 &&
        src[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (src[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp < 0xE000) {
      cp = 0xFFFD;
    }
    AppendUtf8(out, cp);
  }
  return out;
}

}  // namespace vst3
