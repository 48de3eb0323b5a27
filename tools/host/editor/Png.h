#pragma once
// A screenshot as an 8-bit RGB PNG.

#include <cstdint>
#include <string>
#include <vector>

namespace host::editor {

// rgb: width * height * 3 bytes, rows top to bottom. False when the file cannot be written.
bool writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb);

}  // namespace host::editor
