/*
 * Derives the output filters' coefficients from the sample rate and runs the Gravity shaping of
 * the side signal. prepare() has to come before setFrequency(), whose design divides by the stored
 * rate. process() then takes one side sample at a time, gliding towards amountTarget.
 */
#include "engine/OutputStage.h"

#include <algorithm>
#include <cmath>

void ToneTilt::prepare(double sr) {
  sampleRate = sr;
  crossoverHz = std::min(0.49 * sr, nominalHz);
  a = sr > 0.0 ? std::exp(-dsp::kTwoPi * crossoverHz / sr) : 0.0;
  b = 1.0 - a;
  pole.setPole(a);
  pole.clear();
}

void SideLift::prepare(double sr) {
  alpha = sr > 0.0 ? static_cast<float>(1.0 / (dsp::kTwoPi * 300.0 / sr + 1.0)) : 0.96f;
  reset();
}

void GravityFilter::prepare(double sr) {
  sampleRate = sr;
  amountCoef = sr > 0.0 ? std::exp(-1.0 / (0.03 * sr)) : 0.0;
  fadeStep = sr > 0.0 ? 1.0 / (0.03 * sr) : 1.0;
  reset();
}

void GravityFilter::reset() {
  for (Biquad* q : {&lp1, &lp2, &hp1, &hp2}) q->z1 = q->z2 = 0.0;
  fade = 0.0;
  amount = 0.0;
  // Negative forces the next setFrequency() to design again.
  designedHz = -1.0;
}

void GravityFilter::design(double hz) {
  const double fc = hz < 10.0 ? 10.0 : std::min(hz, 0.45 * sampleRate);
  const double k = std::tan(dsp::kPi * fc / sampleRate);
  const double k2 = k * k;
  const double n = 1.0 / (1.0 + std::sqrt(2.0) * k + k2);
  const double a1 = 2.0 * (k2 - 1.0) * n;
  const double a2 = (1.0 - std::sqrt(2.0) * k + k2) * n;
  for (Biquad* q : {&lp1, &lp2}) {
    q->b0 = k2 * n;
    q->b1 = 2.0 * k2 * n;
    q->b2 = k2 * n;
    q->a1 = a1;
    q->a2 = a2;
  }
  for (Biquad* q : {&hp1, &hp2}) {
    q->b0 = n;
    q->b1 = -2.0 * n;
    q->b2 = n;
    q->a1 = a1;
    q->a2 = a2;
  }
}

void GravityFilter::setFrequency(double hz) {
  // Measured from the last design, so slow drift adds up: from 1000 Hz, 1001 is ignored and 1003
  // redesigns.
  if (designedHz < 0.0 || std::fabs(hz - designedHz) > 0.002 * designedHz) {
    design(hz);
    designedHz = hz;
  }
}

float GravityFilter::process(float side) {
  if (fade <= 0.0 && amountTarget <= 0.0) return side;
  amount = (amount - amountTarget) * amountCoef + amountTarget;
  if (amountTarget > 0.0) {
    fade = std::min(1.0, fade + fadeStep);
  } else if (amount < 1e-4) {
    fade -= fadeStep;
    if (fade <= 0.0) {
      reset();
      return side;
    }
  }
  const double x = side;
  const double low = lp2.process(lp1.process(x));
  const double high = hp2.process(hp1.process(x));
  const double shaped = dsp::smoothstep(fade);
  // Even at amount 0, low + high is phase-shifted against x, so fade blends between them to avoid
  // a jump; at fade 1 and amount 1, y is 1.35 * high.
  const double y = x + shaped * ((1.0 + 0.35 * amount) * high + (1.0 - amount) * low - x);
  return static_cast<float>(y);
}
