#pragma once
// The last stage of every sample: Tone tilt, wind side lift and Gravity on the side signal.
// The mid/side width, equal-power mix and output gain are applied by the engine with its
// own smoothers (ReverbEngine::processChunk).

#include "engine/DspCommon.h"

// A first-order tilt around 900 Hz: Tone 50 % is transparent.
struct ToneTilt {
  double sampleRate = 0.0;
  double crossoverHz = 12000.0;
  double a = 0.0;
  double b = 1.0;
  dsp::FourStepPole pole;  // the low band's one-pole
  double nominalHz = 900.0;
  double tone = 0.5;
  double lowGain = 1.0;
  double highGain = 1.0;

  void prepare(double sr);
  void reset() { pole.clear(); }
  // The band gains follow the tone; recomputed only when it moves.
  void setTone(double t) {
    if (t == tone) return;
    tone = t;
    const double d = t - 0.5;
    lowGain = dsp::clamp(1.0 - 1.2 * d, 0.3, 1.6);
    highGain = dsp::clamp(1.0 + 1.6 * d, 0.2, 2.0);
  }
  float process(float x) {
    const float z = pole.step(static_cast<float>(x * b));
    const float low = z;
    const float high = x - z;
    return static_cast<float>(high * highGain + low * lowGain);
  }
};

// Two cascaded first-order high-passes at 300 Hz; the lifted part is added to the side.
struct SideLift {
  float x1 = 0.0f, y1 = 0.0f, x2 = 0.0f, y2 = 0.0f;
  float alpha = 0.96f;

  void prepare(double sr);
  void reset() { x1 = y1 = x2 = y2 = 0.0f; }
  // amount 0 leaves the states frozen and the side untouched.
  float process(float side, float amount) {
    if (!(amount > 0.0f)) return side;
    const float h1 = (side + y1 - x1) * alpha;
    x1 = side;
    y1 = h1;
    const float h2 = (h1 + y2 - x2) * alpha;
    x2 = h1;
    y2 = h2;
    return h2 * amount + side;
  }
};

// Transposed direct form II, double precision; constructed as a wire.
struct Biquad {
  double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0, z1 = 0.0, z2 = 0.0;
  double process(double x) {
    const double y = b0 * x + z1;
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return y;
  }
};

// Linkwitz-Riley split of the side signal: below the Gravity frequency it fades out (the low
// end folds to mono), above it is raised by up to 35 %.
struct GravityFilter {
  Biquad lp1, lp2, hp1, hp2;
  double sampleRate = 48000.0;
  double amount = 0.0;
  double amountTarget = 0.0;
  double amountCoef = 0.0;
  double fade = 0.0;
  double fadeStep = 0.0;
  double designedHz = -1.0;

  void prepare(double sr);
  void reset();
  void design(double hz);
  // Redesigns only when the frequency moved by more than 0.2 %.
  void setFrequency(double hz);
  float process(float side);
};
