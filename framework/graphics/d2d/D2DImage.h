#pragma once
// PNG in and out through WIC, as premultiplied 32-bit pixels (B, G, R, A in memory).

#include <cstdint>
#include <vector>

struct IWICImagingFactory;

namespace d2dimage {

struct Pixels {
  std::vector<uint8_t> data;  // premultiplied BGRA, stride = 4 * width
  int width = 0, height = 0;
};

// False on anything that is not a readable image.
bool DecodePng(IWICImagingFactory* wic, const unsigned char* bytes, size_t size, Pixels& out);
// Writes straight (not premultiplied) RGBA; the folder must exist.
bool WritePng(IWICImagingFactory* wic, const char* path, const uint8_t* pbgra, int width,
              int height, int stride);

}  // namespace d2dimage
