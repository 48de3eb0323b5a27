#pragma once
// Solid rectangles painted on the CPU into premultiplied 32-bit pixels (B, G, R, A in
// memory), each pixel by the area the rectangle covers in it: an antialiased fill of an
// axis-aligned rectangle without a draw call, for runs of thousands of tiny ones. The
// arithmetic is a rasteriser's: coverage to 8 bits, source in coverage, then source over,
// each product rounded to the nearest level.

#include <cstdint>

namespace pixelfill {

// a * b / 255, rounded.
inline uint8_t MulDiv255(unsigned a, unsigned b) {
  const unsigned t = a * b + 128u;
  return static_cast<uint8_t>((t + (t >> 8)) >> 8);
}

// The premultiplied colour (B, G, R, A) of a straight colour at an opacity, rounded.
void Premultiply(const uint8_t straightBgra[4], float opacity, uint8_t out[4]);

// Paints the premultiplied colour (B, G, R, A) over the rectangle (pixels, fractional edges)
// of a premultiplied image of w x h, limited to the clip (left, top, right, bottom).
// Returns false when no pixel is touched; otherwise [x0, x1) x [y0, y1) holds every pixel
// touched.
struct PixelBox {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
bool FillRectOver(uint8_t* image, int stride, int w, int h, float left, float top, float right,
                  float bottom, const float clip[4], const uint8_t premultiplied[4],
                  PixelBox& touched);

}  // namespace pixelfill
