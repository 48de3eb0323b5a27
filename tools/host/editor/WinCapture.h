#pragma once
// A window's pixels on Windows, read back through a DIB section.

#include <cstdint>
#include <vector>

namespace host::editor {

// w x h pixels of `window` (an HWND) from its top left as RGB rows, top to bottom.
void captureWindow(void* window, int w, int h, std::vector<uint8_t>& rgb);

}  // namespace host::editor
