#pragma once
// Solid rectangles painted on the CPU into premultiplied 32-bit pixels (B, G, R, A in
// memory), each pixel by the area the rectangle covers in it: an antialiased fill of an
// axis-aligned rectangle without a draw call, for runs of thousands of tiny ones. The
// arithmetic is a rasteriser's: edges on a 1/256 pixel grid, coverage to 8 bits, source in
// coverage, then source over, each product rounded to the nearest level.

#include <cstdint>

namespace pixelfill {

// a * b / 255, rounded.
inline uint8_t MulDiv255(unsigned a, unsigned b) {
  const unsigned t = a * b + 128u;
  return static_cast<uint8_t>((t + (t >> 8)) >> 8);
}

// The premultiplied colour (B, G, R, A) of a straight colour at an opacity, rounded.
void Premultiply(const uint8_t straightBgra[4], float opacity, uint8_t out[4]);

// A premultiplied colour (B, G, R, A) made ready for painting: a channel above the alpha
// (not premultiplied) is taken down to it.
struct Source {
  uint64_t lanes = 0;  // the four channels in 16-bit lanes
};
Source MakeSource(const uint8_t premultiplied[4]);

// [x0, x1) x [y0, y1) in whole pixels.
struct PixelBox {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Paints the source over the rectangle (pixels, fractional edges), which must lie within
// the image (0 <= left < right, 0 <= top < bottom, inside its size). True when a pixel
// changed.
bool Paint(uint8_t* image, int stride, float left, float top, float right, float bottom,
           Source source);

// Paints the premultiplied colour over the rectangle of a w x h image, limited to the image
// and the clip (left, top, right, bottom). Returns false when no pixel is touched;
// otherwise touched holds every pixel that may have been.
bool FillRectOver(uint8_t* image, int stride, int w, int h, float left, float top, float right,
                  float bottom, const float clip[4], const uint8_t premultiplied[4],
                  PixelBox& touched);

}  // namespace pixelfill
