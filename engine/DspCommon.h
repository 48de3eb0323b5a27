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

// out[i] = float(std::sin(x[i]) * k) for x[i] in [0, 2 pi) and |k| <= 1, bit for bit, where
// the fast sine below settles it; elsewhere x[i] is negated (its sign bit set) and out[i] is
// for the caller to take from std::sin. The fast sine is within 1e-15 of the true one
// (and std::sin within an ulp), so when every value within a 1e-14 margin of its product
// rounds to one float, that float is the one std::sin gives. Branch-free: it vectorises.
// Returns whether every value settled (no x[i] negated), so a caller can skip its scan.
[[gnu::always_inline]] inline bool sinTimesToFloat(double* __restrict x, double k,
                                                   float* __restrict out, int n) {
  // pi as a double plus the rest; 1 / pi; Taylor terms 1 / (2j + 1)! with alternating signs,
  // to r^21 (the next is below 1.2e-18 for |r| <= pi / 2).
  constexpr double kPiHigh = 3.141592653589793116, kPiLow = 1.2246467991473532e-16;
  constexpr double kInvPi = 0.31830988618379067154;
  constexpr double c3 = -1.0 / 6.0, c5 = 1.0 / 120.0, c7 = -1.0 / 5040.0, c9 = 1.0 / 362880.0;
  constexpr double c11 = -1.0 / 39916800.0, c13 = 1.0 / 6227020800.0;
  constexpr double c15 = -1.0 / 1307674368000.0, c17 = 1.0 / 355687428096000.0;
  constexpr double c19 = -1.0 / 121645100408832000.0, c21 = 1.0 / 51090942171709440000.0;
  const double margin = 1e-14;
  uint64_t unsettled = 0;  // as wide as the lanes, so the reduction vectorises with them
  for (int i = 0; i < n; ++i) {
    const double a = x[i];
    // sin(a) = (-1)^q sin(a - q pi), |a - q pi| <= pi / 2 (a >= 0, so truncation rounds).
    const int q = static_cast<int>(a * kInvPi + 0.5);
    const double qd = static_cast<double>(q);
    const double r = (a - qd * kPiHigh) - qd * kPiLow;
    const double r2 = r * r;
    double p = c21;
    p = p * r2 + c19;
    p = p * r2 + c17;
    p = p * r2 + c15;
    p = p * r2 + c13;
    p = p * r2 + c11;
    p = p * r2 + c9;
    p = p * r2 + c7;
    p = p * r2 + c5;
    p = p * r2 + c3;
    const double sr = r + r * r2 * p;
    const double v = ((q & 1) ? -sr : sr) * k;
    const float f = static_cast<float>(v);
    const bool settled = static_cast<float>(v - margin) == static_cast<float>(v + margin);
    out[i] = f;
    x[i] = settled ? a : -a;
    unsettled |= settled ? 0u : 1u;
  }
  return unsettled == 0;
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
