#include "framework/graphics/PixelFill.h"

#include <algorithm>
#include <cstring>

namespace pixelfill {

namespace {

// Nearest whole number of a non-negative value (no libm call: this runs for every dot).
unsigned Round(float v) { return static_cast<unsigned>(v + 0.5f); }

// The four 8-bit channels of a pixel in the 16-bit lanes of a 64-bit word, so one multiply
// scales all four (a product of two levels fits a lane).
constexpr uint64_t kLanes = 0x00FF00FF00FF00FFull;
uint64_t Spread(uint32_t p) {
  uint64_t x = p;
  x = (x | (x << 16)) & 0x0000FFFF0000FFFFull;
  return (x | (x << 8)) & kLanes;
}
uint32_t Pack(uint64_t x) {
  x = (x | (x >> 8)) & 0x0000FFFF0000FFFFull;
  return static_cast<uint32_t>(x | (x >> 16));
}
// MulDiv255 in every lane.
uint64_t MulLanes(uint64_t x, unsigned m) {
  const uint64_t t = x * m + 0x0080008000800080ull;
  return ((t + ((t >> 8) & kLanes)) >> 8) & kLanes;
}

// Whole pixel at or above a non-negative edge.
int Ceil(float v) {
  const int i = static_cast<int>(v);
  return static_cast<float>(i) < v ? i + 1 : i;
}

// One 32-bit access per pixel: byte-wise stores followed by a word load of the same pixel
// (the next dot on it) would stall the store forwarding.
uint32_t Load(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
void Store(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

}  // namespace

void Premultiply(const uint8_t straightBgra[4], float opacity, uint8_t out[4]) {
  const float a = straightBgra[3] * std::clamp(opacity, 0.f, 1.f);
  for (int c = 0; c < 3; ++c)
    out[c] = static_cast<uint8_t>(std::min(255u, Round(straightBgra[c] * a / 255.f)));
  out[3] = static_cast<uint8_t>(std::min(255u, Round(a)));
}

Source MakeSource(const uint8_t premultiplied[4]) {
  uint8_t c[4];
  // Above the alpha a lane could carry into the next one.
  for (int k = 0; k < 3; ++k) c[k] = std::min(premultiplied[k], premultiplied[3]);
  c[3] = premultiplied[3];
  return {Spread(Load(c))};
}

bool Paint(uint8_t* image, int stride, float left, float top, float right, float bottom,
           Source source) {
  // Edges in 1/256 pixel.
  const int l = static_cast<int>(Round(left * 256.f)), r = static_cast<int>(Round(right * 256.f));
  const int t = static_cast<int>(Round(top * 256.f)), b = static_cast<int>(Round(bottom * 256.f));
  const int x0 = l >> 8, x1 = (r + 255) >> 8;
  const int y0 = t >> 8, y1 = (b + 255) >> 8;
  bool any = false;
  for (int y = y0; y < y1; ++y) {
    const int cy = std::min(b, (y + 1) << 8) - std::max(t, y << 8);
    uint8_t* p = image + static_cast<long>(y) * stride + x0 * 4;
    for (int x = x0; x < x1; ++x, p += 4) {
      const int cx = std::min(r, (x + 1) << 8) - std::max(l, x << 8);
      // Area in 1/65536 pixel to 8 bits; a whole pixel is 255.
      const unsigned coverage = std::min(255u, static_cast<unsigned>(cx * cy + 128) >> 8);
      const uint64_t s = MulLanes(source.lanes, coverage);
      const unsigned sa = static_cast<unsigned>(s >> 48);
      if (sa == 0) continue;
      any = true;
      // Over: source plus destination times what the source leaves; a premultiplied
      // destination keeps every lane within a level.
      Store(p, Pack(s + MulLanes(Spread(Load(p)), 255u - sa)));
    }
  }
  return any;
}

bool FillRectOver(uint8_t* image, int stride, int w, int h, float left, float top, float right,
                  float bottom, const float clip[4], const uint8_t premultiplied[4],
                  PixelBox& touched) {
  left = std::max(std::max(left, clip[0]), 0.f);
  top = std::max(std::max(top, clip[1]), 0.f);
  right = std::min(std::min(right, clip[2]), static_cast<float>(w));
  bottom = std::min(std::min(bottom, clip[3]), static_cast<float>(h));
  if (!(right > left) || !(bottom > top) || premultiplied[3] == 0) return false;
  if (!Paint(image, stride, left, top, right, bottom, MakeSource(premultiplied))) return false;
  touched = {static_cast<int>(left), static_cast<int>(top), Ceil(right), Ceil(bottom)};
  return true;
}

}  // namespace pixelfill
