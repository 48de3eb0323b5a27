/*
 * Blends premultiplied BGRA pixels on the CPU and samples gradient ramps. SrcAtop and DstOut
 * rewrite the destination buffer in place, row by row, with each buffer's own stride; FillRectOver
 * paints one rectangle with fractional edges by area coverage and reports the box it touched.
 * SampleRamp fills a texel row through RampAt, which does the search between stops. Nothing is
 * kept between calls.
 */
#include "framework/graphics/d2d/D2DComposite.h"

#include <algorithm>
#include <cmath>

namespace d2dcomposite {

void SrcAtop(uint8_t* dst, int dstStride, const uint8_t* src, int srcStride, int w, int h) {
  for (int y = 0; y < h; ++y) {
    uint8_t* d = dst + static_cast<long>(y) * dstStride;
    const uint8_t* s = src + static_cast<long>(y) * srcStride;
    for (int x = 0; x < w; ++x, d += 4, s += 4) {
      const unsigned sa = s[3], da = d[3];
      // Either zero leaves the pixel as it is: no source to add, or no destination to sit on.
      if (sa == 0 || da == 0) continue;
      for (int c = 0; c < 3; ++c) {
        const unsigned v = MulDiv255(s[c], da) + MulDiv255(d[c], 255u - sa);
        // The cap also stops wrap-around for a source colour above its own alpha: s 200, sa 128, d
        // 255, da 255 gives 200 + 127 = 327, which the cast would turn into 71.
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
      // Alpha is scaled with the colours, so the pixel stays premultiplied: 200 under source alpha
      // 64 becomes 200 * 191 / 255 = 150.
      for (int c = 0; c < 4; ++c) d[c] = MulDiv255(d[c], keep);
    }
  }
}

bool FillRectOver(uint8_t* image, int stride, int w, int h, float left, float top, float right,
                  float bottom, const float clip[4], const uint8_t bgra[4], float opacity,
                  PixelBox& touched) {
  left = std::max({left, clip[0], 0.f});
  top = std::max({top, clip[1], 0.f});
  right = std::min({right, clip[2], static_cast<float>(w)});
  bottom = std::min({bottom, clip[3], static_cast<float>(h)});
  const float alpha = bgra[3] / 255.f * std::clamp(opacity, 0.f, 1.f);
  // The negated tests also turn away NaN edges or opacity.
  if (!(right > left) || !(bottom > top) || !(alpha > 0.f)) return false;
  const int x0 = static_cast<int>(std::floor(left)), x1 = static_cast<int>(std::ceil(right));
  const int y0 = static_cast<int>(std::floor(top)), y1 = static_cast<int>(std::ceil(bottom));
  bool any = false;
  for (int y = y0; y < y1; ++y) {
    const float cy = std::min(bottom, y + 1.f) - std::max(top, static_cast<float>(y));
    uint8_t* p = image + static_cast<long>(y) * stride + x0 * 4;
    for (int x = x0; x < x1; ++x, p += 4) {
      // Overlap of the pixel with the rectangle: edges 2.25 to 4.5 cover pixels 2, 3 and 4 by
      // 0.75, 1 and 0.5.
      const float cx = std::min(right, x + 1.f) - std::max(left, static_cast<float>(x));
      const float a = alpha * cx * cy;
      const unsigned sa = static_cast<unsigned>(std::lround(a * 255.f));
      if (sa == 0) continue;
      any = true;
      const unsigned keep = 255u - sa;
      for (int c = 0; c < 3; ++c)
        p[c] = static_cast<uint8_t>(
            std::min<long>(255, std::lround(bgra[c] * a) + MulDiv255(p[c], keep)));
      p[3] = static_cast<uint8_t>(std::min(255u, sa + MulDiv255(p[3], keep)));
    }
  }
  // touched is left alone when no pixel reached half a level.
  if (any) touched = {x0, y0, x1, y1};
  return any;
}

void RampAt(const RampStop* stops, int nStops, float t, uint8_t out[4]) {
  if (nStops <= 0) {
    out[0] = out[1] = out[2] = out[3] = 0;
    return;
  }
  t = std::clamp(t, 0.f, 1.f);
  float c[4];
  if (t <= stops[0].offset) {
    for (int k = 0; k < 4; ++k) c[k] = stops[0].bgra[k];
  } else if (t >= stops[nStops - 1].offset) {
    for (int k = 0; k < 4; ++k) c[k] = stops[nStops - 1].bgra[k];
  } else {
    // Stops at i before t and i + 1 at or after it, so two stops sharing an offset make a hard
    // edge.
    int i = 0;
    while (i + 1 < nStops && stops[i + 1].offset < t) ++i;
    const RampStop& a = stops[i];
    const RampStop& b = stops[std::min(i + 1, nStops - 1)];
    const float span = b.offset - a.offset;
    const float f = span > 0.f ? (t - a.offset) / span : 1.f;
    for (int k = 0; k < 4; ++k) c[k] = a.bgra[k] + (b.bgra[k] - a.bgra[k]) * f;
  }
  const float alpha = c[3] / 255.f;
  // Premultiplied after interpolation: opaque to clear white gives 128, 128, 128, 128 halfway.
  for (int k = 0; k < 3; ++k) out[k] = static_cast<uint8_t>(std::lround(c[k] * alpha));
  out[3] = static_cast<uint8_t>(std::lround(c[3]));
}

void SampleRamp(const RampStop* stops, int nStops, int n, uint8_t* out) {
  for (int i = 0; i < n; ++i)
    RampAt(stops, nStops, (static_cast<float>(i) + 0.5f) / static_cast<float>(n), out + 4 * i);
}

}  // namespace d2dcomposite
