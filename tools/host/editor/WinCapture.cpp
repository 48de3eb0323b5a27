/*
 * Copies a window's client area into a 32-bit memory bitmap and repacks it as three RGB bytes per
 * pixel.
 */
#include "tools/host/editor/WinCapture.h"

#include <windows.h>

namespace host::editor {

void captureWindow(void* window, int w, int h, std::vector<uint8_t>& rgb) {
  HWND v = static_cast<HWND>(window);
  UpdateWindow(v);
  HDC src = GetDC(v);
  HDC mem = CreateCompatibleDC(src);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  // A negative height makes the rows run top to bottom.
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, dib);
  BitBlt(mem, 0, 0, w, h, src, 0, 0, SRCCOPY);
  // GDI may batch the copy; it must finish before the bits are read directly.
  GdiFlush();
  rgb.assign(size_t(w) * h * 3, 0);
  const auto* p = static_cast<const uint8_t*>(bits);
  for (size_t i = 0; i < size_t(w) * h; ++i) {
    // DIB pixels lie as blue, green, red, unused.
    rgb[i * 3] = p[i * 4 + 2];
    rgb[i * 3 + 1] = p[i * 4 + 1];
    rgb[i * 3 + 2] = p[i * 4];
  }
  // A bitmap still selected into a DC cannot be deleted.
  SelectObject(mem, old);
  DeleteObject(dib);
  DeleteDC(mem);
  ReleaseDC(v, src);
}

}  // namespace host::editor
