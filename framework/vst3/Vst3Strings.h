#pragma once
// Text between the plug-in's UTF-8 and the interface's fixed 8-bit and UTF-16 buffers.
// Always terminated, truncated at a whole character.

#include <string>

#include "framework/vst3/Vst3Base.h"

namespace vst3 {

// Copies UTF-8 into a char8 buffer of `size` bytes.
void copyAscii(char8* dst, int size, const char* src);
// Decodes UTF-8 into a UTF-16 buffer of `size` code units (String128: 128).
void copyUtf16(char16* dst, int size, const char* src);
// Encodes zero-terminated UTF-16 (at most maxUnits read) as UTF-8.
std::string toUtf8(const char16* src, int maxUnits = 128);

}  // namespace vst3
