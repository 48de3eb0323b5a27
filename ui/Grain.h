#pragma once
// The film-grain dot generator behind Theme::DrawGrain, apart from drawing so the dots can
// be checked directly. All integer arithmetic is unsigned 32-bit and wraps.

#include <cstdint>

#include "framework/graphics/IGraphicsTypes.h"

namespace ozariui::Theme {

inline constexpr float kGrainDotSize = 0.65f;

// Number of dots for the rectangle and density (dots per thousand square units).
inline int GrainDotCount(const IRECT& r, float density) {
  const float n = r.W() * r.H() * density / 1000.f;
  return n > 0.f ? static_cast<int>(n) : 0;
}

// Calls f(x, y, light) for each dot's top-left corner, in order.
template <typename F>
void ForEachGrainDot(const IRECT& r, uint32_t seed, float density, F&& f) {
  const int n = GrainDotCount(r, density);
  uint32_t s = seed;
  for (int i = 0; i < n; ++i) {
    const uint32_t u = ((s * 1664525u + 1013904223u) >> 8) & 0xFFFFu;
    const uint32_t v = ((s * 389569705u + 1196435762u) >> 8) & 0xFFFFu;
    const float x = r.L + static_cast<float>(u) / 65535.f * r.W();
    const float y = r.T + static_cast<float>(v) / 65535.f * r.H();
    s = s * 2940799637u + 3519870697u;
    const float pick = static_cast<float>((s >> 8) & 0xFFFFu) / 65535.f;
    f(x, y, pick > 0.5f);
  }
}

}  // namespace ozariui::Theme
