/*
 * Blends two images in memory and evaluates gradient ramps. The blends walk source and destination
 * row by row, each with its own stride, and overwrite the destination in place. SampleRamp calls
 * RampAt once per texel, so both give the same colour for the same offset.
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
    // The strict comparison keeps t in the segment that ends at it. With stops at 0, 0.5, 0.5 and
    // 1, t = 0.5 takes the second stop's colour and t = 0.51 starts from the third, which makes a
    // hard edge.
    int i = 0;
    while (i + 1 < nStops && stops[i + 1].offset < t) ++i;
    const RampStop& a = stops[i];
    const RampStop& b = stops[std::min(i + 1, nStops - 1)];
    const float span = b.offset - a.offset;
    const float f = span > 0.f ? (t - a.offset) / span : 1.f;
    for (int k = 0; k < 4; ++k) c[k] = a.bgra[k] + (b.bgra[k] - a.bgra[k]) * f;
  }
  // Interpolation is done by now. Halfway from opaque white to transparent black, c is 127.5 and
  // alpha 0.5, so colours store 64 and alpha 128.
  const float alpha = c[3] / 255.f;
  for (int k = 0; k < 3; ++k) out[k] = static_cast<uint8_t>(std::lround(c[k] * alpha));
  out[3] = static_cast<uint8_t>(std::lround(c[3]));
}

void SampleRamp(const RampStop* stops, int nStops, int n, uint8_t* out) {
  for (int i = 0; i < n; ++i)
    RampAt(stops, nStops, (static_cast<float>(i) + 0.5f) / static_cast<float>(n), out + 4 * i);
}

}  // namespace d2dcomposite
