#include "framework/graphics/d2d/D2DComposite.h"

namespace d2dcomposite {

void SrcAtop(uint8_t* dst, int dstStride, const uint8_t* src, int srcStride, int w, int h) {
  for (int y = 0; y < h; ++y) {
    uint8_t* d = dst + static_cast<long>(y) * dstStride;
    const uint8_t* s = src + static_cast<long>(y) * srcStride;
    for (int x = 0; x < w; ++x, d += 4, s += 4) {
      const unsigned sa = s[3], da = d[3];
      if (sa == 0 || da == 0) continue;
      for (int c = 0; c < 3; ++c) {
        const unsigned v = MulDiv255(s[c], da) + MulDiv255(d[c], 255u - sa);
        d[c] = static_cast<uint8_t>(v > da ? da : v);  // stays premultiplied
      }
    }
  }
}

void DstOut(uint8_t* dst, int dstStride, const uint8_t* src, int srcStride, int w, int h) {
  for (int y = 0; y < h; ++y) {
    uint8_t* d = dst + static_cast<long>(y) * dstStride;
    const uint8_t* s = src + static_cast<long>(y) * srcStride;
    for (int x = 0; x < w; ++x, d += 4, s += 4) {
      const unsigned keep = 255u - s[3];
      if (keep == 255u) continue;
      for (int c = 0; c < 4; ++c) d[c] = MulDiv255(d[c], keep);
    }
  }
}

}  // namespace d2dcomposite
