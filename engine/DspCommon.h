#pragma once
// Small pieces every DSP block shares: the seeded generator, smoothstep, power-of-two
// sizing, four-point Lagrange interpolation, the one-pole smoother and recursion, and ring
// clearing.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "engine/SimdTypes.h"

namespace dsp {

inline constexpr double kPi = 3.14159265358979323846;
inline constexpr double kTwoPi = 2.0 * kPi;

// s = s * 1664525 + 1013904223 (mod 2^32): every random choice in the engine comes from
// fixed seeds of this generator, so a render after reset is repeatable.
inline constexpr uint32_t lcgNext(uint32_t s) { return s * 1664525u + 1013904223u; }
// Two generator steps at once.
inline constexpr uint32_t lcgNext2(uint32_t s) { return s * 389569705u + 1196435762u; }
// Top 24 bits as a value in [0, 1).
inline constexpr double lcgUnit(uint32_t s) { return static_cast<double>(s >> 8) * (1.0 / 16777216.0); }

inline constexpr double smoothstep(double x) { return (3.0 - 2.0 * x) * x * x; }

inline double clamp(double x, double lo, double hi) { return x < lo ? lo : (hi < x ? hi : x); }

// Smallest power of two >= n (at least 1).
inline int nextPowerOfTwo(int n) {
  int p = 1;
  while (p < n) p <<= 1;
  return p;
}

// Zeroes the rings unless `clear` says nothing has written them since they were last
// zeroed, and marks them clear. A voice started on memory nothing has run through (the
// usual case at a mode change) then skips filling what is already zero; every writer of the
// rings sets `clear` to false.
inline void zeroRings(bool& clear, std::initializer_list<std::vector<float>*> rings) {
  if (clear) return;
  for (std::vector<float>* ring : rings) std::fill(ring->begin(), ring->end(), 0.0f);
  clear = true;
}

// Four-point Lagrange interpolation over four contiguous ring slots s[0..3], s[0] the
// oldest: returns the signal t (0..1) of a sample older than s[2].
inline float lagrange4(const float* s, float t) {
  const float tm1 = t - 1.0f, tm2 = t - 2.0f, tp1 = t + 1.0f;
  const float w3 = -t * tm1 * tm2 * (1.0f / 6.0f);
  const float w2 = tp1 * tm1 * tm2 * 0.5f;
  const float w1 = -tp1 * t * tm2 * 0.5f;
  const float w0 = tp1 * t * tm1 * (1.0f / 6.0f);
  return s[3] * w3 + s[2] * w2 + s[1] * w1 + s[0] * w0;
}

// current = (current - target) * coefficient + target, once per step.
struct OnePoleSmoother {
  double sampleRate = 0.0;
  double timeMs = 0.0;
  double coefficient = 0.0;
  double current = 0.0;
  double target = 0.0;

  void prepare(double sr, double ms) {
    sampleRate = sr;
    timeMs = ms;
    coefficient = sr > 0.0 ? std::exp(-1.0 / (ms * 0.001 * sr)) : 0.0;
  }
  void setTarget(double t) { target = t; }
  void snap() { current = target; }
  void snapTo(double v) { current = target = v; }
  double step() {
    current = (current - target) * coefficient + target;
    return current;
  }
  // True when step() would leave current as it is: at the target, or at the point a few
  // ulps short of it where the rounding of the step holds it for good.
  bool atRest() const { return (current - target) * coefficient + target == current; }
};

// out[i] = float(x[i] * k), the product taken in double.
[[gnu::always_inline]] inline void scaleToFloat(const float* __restrict x, double k,
                                              float* __restrict out, int n) {
  for (int i = 0; i < n; ++i) out[i] = static_cast<float>(x[i] * k);
}

// out[i] = sin(2 pi phase[i]) x depth for phases in [0, 1), to a few float ulps: the phase is
// folded onto a quarter turn either side of 0 in double, then an odd Taylor polynomial runs
// in float. Every caller runs the same operations, alone or many at once.
[[gnu::always_inline]] inline void orbitSines(const double* __restrict phase, float depth,
                                              float* __restrict out, int n) {
  // (-1)^k (2 pi)^(2k+1) / (2k+1)!, to t^13: the next term is below 7e-10 for |t| <= 1/4.
  constexpr float c1 = 6.283185307179586f, c3 = -41.341702240399755f;
  constexpr float c5 = 81.60524927607504f, c7 = -76.70585975306136f;
  constexpr float c9 = 42.058693944897634f, c11 = -15.094642576822984f;
  constexpr float c13 = 3.8199525848482803f;
  for (int i = 0; i < n; ++i) {
    const double p = phase[i];
    // sin(2 pi p) = sin(2 pi r) for r = p or p - 1 in [-1/2, 1/2]; then sin(2 pi r) =
    // sin(2 pi q) for q = r, or +-1/2 - r beyond a quarter turn. Bit operations and a
    // truncation, no compares: the loop vectorises at any width.
    const double r = p - static_cast<double>(static_cast<int>(p + 0.5));
    const double q = std::copysign(0.25 - std::fabs(std::fabs(r) - 0.25), r);
    const float t = static_cast<float>(q);
    const float t2 = t * t;
    float s = c13;
    s = s * t2 + c11;
    s = s * t2 + c9;
    s = s * t2 + c7;
    s = s * t2 + c5;
    s = s * t2 + c3;
    s = s * t2 + c1;
    out[i] = (s * t) * depth;
  }
}

// The one-pole recursion y[i] = a y[i-1] + x[i] in single precision, taken as
//   y[i] = a^4 y[i-4] + (((a^3 x[i-3] + a^2 x[i-2]) + a x[i-1]) + x[i]).
// Each output then waits only on the one four samples back: a block runs four frames to a
// vector instead of one long chain of dependent steps. A frame takes the same operations
// alone (step) or four at once (runFourStepPoles), so the output does not depend on where
// blocks start.
struct FourStepPole {
  float a1 = 0.0f, a2 = 0.0f, a3 = 0.0f, a4 = 0.0f;
  float y[4] = {};  // outputs i-4 .. i-1
  float x[4] = {};  // inputs i-4 .. i-1 (the oldest is never used)

  void setPole(double a) {
    a1 = static_cast<float>(a);
    a2 = static_cast<float>(a * a);
    a3 = static_cast<float>(a * a * a);
    a4 = static_cast<float>((a * a) * (a * a));
  }
  void clear() {
    std::fill(y, y + 4, 0.0f);
    std::fill(x, x + 4, 0.0f);
  }
  float last() const { return y[3]; }
  float step(float in) {
    const float out = a4 * y[0] + (((a3 * x[1] + a2 * x[2]) + a1 * x[3]) + in);
    y[0] = y[1];
    y[1] = y[2];
    y[2] = y[3];
    y[3] = out;
    x[0] = x[1];
    x[1] = x[2];
    x[2] = x[3];
    x[3] = in;
    return out;
  }
};

namespace detail {
// A pole's factors in every lane, held apart from the pole so that stores through the
// caller's buffers need not reload them.
struct FourStepFactors {
  simd::F4 a1, a2, a3, a4;
  explicit FourStepFactors(const FourStepPole& p)
      : a1(simd::F4{} + p.a1), a2(simd::F4{} + p.a2), a3(simd::F4{} + p.a3), a4(simd::F4{} + p.a4) {}
};
// Four frames of a pole: prev holds inputs i-4 .. i-1, cur inputs i .. i+3, out outputs
// i-4 .. i-1 on entry and i .. i+3 on return.
[[gnu::always_inline]] inline void fourSteps(simd::F4& out, simd::F4 prev, simd::F4 cur,
                                             const FourStepFactors& k) {
  using simd::F4;
  // Each shuffle takes two lanes of its first operand and two of its second: one shufps.
  const F4 mid = __builtin_shufflevector(prev, cur, 3, 3, 4, 4);  // i-1, i-1, i, i
  const F4 x1 = __builtin_shufflevector(mid, cur, 0, 2, 5, 6);    // i-1 .. i+2
  const F4 x2 = __builtin_shufflevector(prev, cur, 2, 3, 4, 5);   // i-2 .. i+1
  const F4 x3 = __builtin_shufflevector(prev, mid, 1, 2, 5, 6);   // i-3 .. i
  out = k.a4 * out + (((k.a3 * x3 + k.a2 * x2) + k.a1 * x1) + cur);
}
}  // namespace detail

// Two channels' poles in place over n samples of xL and xR: the two chains interleave.
inline void runFourStepPoles(FourStepPole& l, FourStepPole& r, float* xL, float* xR, int n) {
  int i = 0;
  if (n >= 4) {
    const detail::FourStepFactors kl(l), kr(r);
    simd::F4 yl = simd::load4(l.y), yr = simd::load4(r.y);
    simd::F4 pl = simd::load4(l.x), pr = simd::load4(r.x);
    for (; i + 4 <= n; i += 4) {
      const simd::F4 cl = simd::load4(xL + i), cr = simd::load4(xR + i);
      detail::fourSteps(yl, pl, cl, kl);
      detail::fourSteps(yr, pr, cr, kr);
      simd::store4(xL + i, yl);
      simd::store4(xR + i, yr);
      pl = cl;
      pr = cr;
    }
    simd::store4(l.y, yl);
    simd::store4(r.y, yr);
    simd::store4(l.x, pl);
    simd::store4(r.x, pr);
  }
  for (; i < n; ++i) {
    xL[i] = l.step(xL[i]);
    xR[i] = r.step(xR[i]);
  }
}

}  // namespace dsp
