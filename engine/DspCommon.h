#pragma once
// Small pieces every DSP block shares: the seeded generator, smoothstep, power-of-two
// sizing, four-point Lagrange interpolation and the one-pole smoother.

#include <cmath>
#include <cstdint>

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

// Two one-pole recursions z = a z + x run in place over x (the states carried in and out):
// only this part of a one-pole filter is serial, so it runs alone after the vectorised input
// terms.
inline void onePoleRecursion(float aL, float aR, float& zL, float& zR, float* xL, float* xR,
                             int n) {
  float l = zL, r = zR;
  for (int i = 0; i < n; ++i) {
    l = aL * l + xL[i];
    r = aR * r + xR[i];
    xL[i] = l;
    xR[i] = r;
  }
  zL = l;
  zR = r;
}

}  // namespace dsp
