#pragma once
// The two blends Direct2D cannot be relied on for, done on the CPU over premultiplied
// 32-bit pixels (B, G, R, A in memory). The source was drawn at its opacity already; the
// arithmetic is per channel, alpha included, rounded to the nearest level.

#include <cstdint>

#include "framework/graphics/PixelFill.h"

namespace d2dcomposite {

using pixelfill::MulDiv255;

// Source atop: result = src * dstAlpha + dst * (1 - srcAlpha); the destination's alpha stays.
void SrcAtop(uint8_t* dst, int dstStride, const uint8_t* src, int srcStride, int w, int h);
// Destination out: result = dst * (1 - srcAlpha).
void DstOut(uint8_t* dst, int dstStride, const uint8_t* src, int srcStride, int w, int h);

// Samples a gradient's colour ramp at n evenly spaced offsets (texel centres, (i + 0.5) / n)
// as premultiplied BGRA: straight colours interpolated between the stops, then
// premultiplied, as Cairo does. Stops are (offset 0..1, B, G, R, A) in increasing offset.
struct RampStop {
  float offset;
  uint8_t bgra[4];
};
void SampleRamp(const RampStop* stops, int nStops, int n, uint8_t* out);
// The ramp's premultiplied colour at offset t (clamped to 0..1).
void RampAt(const RampStop* stops, int nStops, float t, uint8_t out[4]);

}  // namespace d2dcomposite
