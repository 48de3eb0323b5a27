#include "framework/graphics/PixelFill.h"

#include <algorithm>
#include <cmath>

namespace pixelfill {

namespace {

// Nearest level of a non-negative value (no libm call: this runs per pixel of every dot).
unsigned Round(float v) { return static_cast<unsigned>(v + 0.5f); }

}  // namespace

void Premultiply(const uint8_t straightBgra[4], float opacity, uint8_t out[4]) {
  const float a = straightBgra[3] * std::clamp(opacity, 0.f, 1.f);
  for (int c = 0; c < 3; ++c)
    out[c] = static_cast<uint8_t>(std::min(255u, Round(straightBgra[c] * a / 255.f)));
  out[3] = static_cast<uint8_t>(std::min(255u, Round(a)));
}

bool FillRectOver(uint8_t* image, int stride, int w, int h, float left, float top, float right,
                  float bottom, const float clip[4], const uint8_t premultiplied[4],
                  PixelBox& touched) {
  left = std::max({left, clip[0], 0.f});
  top = std::max({top, clip[1], 0.f});
  right = std::min({right, clip[2], static_cast<float>(w)});
  bottom = std::min({bottom, clip[3], static_cast<float>(h)});
  if (!(right > left) || !(bottom > top) || premultiplied[3] == 0) return false;
  const int x0 = static_cast<int>(std::floor(left)), x1 = static_cast<int>(std::ceil(right));
  const int y0 = static_cast<int>(std::floor(top)), y1 = static_cast<int>(std::ceil(bottom));
  bool any = false;
  for (int y = y0; y < y1; ++y) {
    const float cy = std::min(bottom, y + 1.f) - std::max(top, static_cast<float>(y));
    uint8_t* p = image + static_cast<long>(y) * stride + x0 * 4;
    for (int x = x0; x < x1; ++x, p += 4) {
      const float cx = std::min(right, x + 1.f) - std::max(left, static_cast<float>(x));
      const unsigned coverage = Round(cx * cy * 255.f);
      const unsigned sa = MulDiv255(premultiplied[3], coverage);
      if (sa == 0) continue;
      any = true;
      const unsigned keep = 255u - sa;
      for (int c = 0; c < 3; ++c)
        p[c] = static_cast<uint8_t>(
            std::min(255u, unsigned{MulDiv255(premultiplied[c], coverage)} + MulDiv255(p[c], keep)));
      p[3] = static_cast<uint8_t>(sa + MulDiv255(p[3], keep));
    }
  }
  if (any) touched = {x0, y0, x1, y1};
  return any;
}

}  // namespace pixelfill
