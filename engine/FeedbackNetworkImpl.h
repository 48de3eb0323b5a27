#pragma once
// Member definitions of FeedbackNetwork. Included only by the units that instantiate it
// (LateNetwork.cpp, HorizonNetwork.cpp), so the per-sample code is compiled once, with
// the engine's optimisation flags.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/DspCommon.h"
#include "engine/FeedbackNetwork.h"

namespace fdn_detail {

inline double frac(double x) { return x - std::floor(x); }

// One draw of the walk generator in -1..1.
inline double walkDraw(uint32_t& state) {
  state = dsp::lcgNext(state);
  return static_cast<double>(state >> 8) * (1.0 / 8388608.0) - 1.0;
}

// |H(f)| of y = (1 - p) x + p y at the frequency whose cosine (of the normalised angle) is c.
inline double onePoleResponse(double p, double c) {
  return (1.0 - p) / std::sqrt(p * p + 1.0 - 2.0 * p * c);
}

}  // namespace fdn_detail

template <class Traits>
void FeedbackNetwork<Traits>::prepare(double sr) {
  // A host that reports no usable rate still gets a working, finite network.
  sampleRate = (sr > 0.0 && std::isfinite(sr)) ? sr : 48000.0;
  Traits::baseDelaysSeconds(baseDelaySeconds);

  // Room for the longest line at the largest scale plus 10 ms of modulation.
  const int n = static_cast<int>(0.01 * sampleRate) +
                static_cast<int>(2.6 * baseDelaySeconds[kLines - 1] * sampleRate);
  const int need = n + 64 < 8 ? 16 : n + 72;
  lines.size = dsp::nextPowerOfTwo(need);
  lines.mask = lines.size - 1;
  lines.stride = lines.size + 4;
  lines.data.assign(static_cast<std::size_t>(lines.stride) * kLines, 0.0f);
  lines.writeIndex = 0;

  int allpassFrames = 1;
  for (int i = 0; i < kLines; ++i) {
    if constexpr (Traits::kHasAllpasses) {
      allpassLen[i] = std::max(2, static_cast<int>(baseDelaySeconds[i] * 0.09 * sampleRate));
      allpassFrames = std::max(allpassFrames,
                               dsp::nextPowerOfTwo(std::max(allpassLen[i] + 4, 4) + 8));
    } else {
      allpassLen[i] = 0;
    }
    allpasses.maxLength[i] = allpassLen[i] + 2;
    allpasses.length[i] = allpassLen[i];
  }
  if constexpr (Traits::kHasAllpasses) {
    allpasses.size = allpassFrames;
    allpasses.mask = allpassFrames - 1;
    allpasses.data.assign(static_cast<std::size_t>(allpassFrames) * kLines, 0.0f);
  } else {
    allpasses.size = 0;
    allpasses.mask = 0;
    allpasses.data.clear();
  }
  allpasses.gain = 0.5f;
  allpasses.writeIndex = 0;

  for (int i = 0; i < kLines; ++i) signs[i] = Traits::kSigns[i];
  glideCoef = 1.0 - std::exp(-16.0 / (0.1 * sampleRate));
  depthCoef = 1.0 - std::exp(-16.0 / (0.25 * sampleRate));
  gainCoef = static_cast<float>(1.0 - std::exp(-16.0 / (0.08 * sampleRate)));
  recomputeInterval = std::max(1, static_cast<int>(std::ceil(sampleRate * 0.005 / 16.0)));
  freezeCoef = 1.0 - std::exp(-1.0 / (0.12 * sampleRate));
  delaysInitialised = false;
  rateSet = false;
  cacheValid = false;

  setDelayScale(delayScale);
  depthMs = dsp::clamp(depthMs, 0.0, 8.0);
  depthTarget = depthMs * 0.001 * sampleRate;
  rateHz = std::max(rateHz, 0.0);
  retuneAll();

  checkDesignCache();
  reset();
}

template <class Traits>
std::size_t FeedbackNetwork<Traits>::allocatedBytes() const {
  return (lines.data.capacity() + allpasses.data.capacity()) * sizeof(float);
}

template <class Traits>
void FeedbackNetwork<Traits>::reset() {
  std::fill(lines.data.begin(), lines.data.end(), 0.0f);
  lines.writeIndex = 0;
  std::fill(allpasses.data.begin(), allpasses.data.end(), 0.0f);
  allpasses.writeIndex = 0;
  for (int j = 0; j < kLines; ++j) {
    // The read trails the write (index 0) by length + 1 frames.
    const int frame = (-allpasses.length[j] - 1) & allpasses.mask;
    allpasses.readOffset[j] = frame * kLines + j;
    dampState[j] = 0.0f;
  }

  for (int j = 0; j < kLines; ++j) {
    const double p1 = dsp::kTwoPi * fdn_detail::frac(0.381966 * j + 0.07);
    const double p2 = dsp::kTwoPi * fdn_detail::frac(0.618034 * j + 0.41);
    osc.cos1[j] = std::cos(p1);
    osc.sin1[j] = std::sin(p1);
    osc.cos2[j] = std::cos(p2);
    osc.sin2[j] = std::sin(p2);
    uint32_t state = static_cast<uint32_t>(j + 1) * 2654435769u + 12345u;
    osc.walkPrevious[j] = fdn_detail::walkDraw(state);
    osc.walkNext[j] = fdn_detail::walkDraw(state);
    osc.walkState[j] = state;
    osc.walkPhase[j] = fdn_detail::frac(0.7548776 * j + 0.2);
    retuneOscillator(j);
  }
  depth = depthTarget;
  freezeAmount = 0.0;
  snap();
}

template <class Traits>
void FeedbackNetwork<Traits>::snap() {
  depth = depthTarget;
  for (int j = 0; j < kLines; ++j) currentDelay[j] = targetDelay[j];
  design();
  recomputeCountdown = recomputeInterval;
  freezeInputGain = freezeInputGainTarget;
  gliding = false;
  double m[kLines];
  modulationValues(m);
  const double mod = depth * (1.0 - freezeAmount);
  for (int j = 0; j < kLines; ++j) {
    double d = std::max(4.0, m[j] * mod + currentDelay[j] - allpassLen[j]);
    d = std::min(d, maxReadDistance());
    readPos[j] = static_cast<uint32_t>(d * 65536.0 + 0.5);
    readStep[j] = 0;
    lineGain[j] = lineGainTarget[j];
    dampA[j] = dampATarget[j];
    dampB[j] = 1.0f - dampA[j];
  }
  blockCounter = 0;
}

template <class Traits>
void FeedbackNetwork<Traits>::retuneOscillator(int j) {
  const double r = rateHz;
  const double sr = sampleRate;
  const double f1 = (fdn_detail::frac(0.6180339 * j + 0.13) * 0.56 + 0.72) * r / sr;
  const double f2 = (fdn_detail::frac(0.7548776 * j + 0.31) * 0.4 + 0.8) * 1.9 * r / sr;
  osc.walkIncrement[j] =
      std::max(1e-7, (fdn_detail::frac(0.5698403 * j + 0.7) * 0.5 + 0.6) * r / 1.8 / sr);
  osc.rotCos1[j] = std::cos(dsp::kTwoPi * f1 * 16.0);
  osc.rotSin1[j] = std::sin(dsp::kTwoPi * f1 * 16.0);
  osc.rotCos2[j] = std::cos(dsp::kTwoPi * f2 * 16.0);
  osc.rotSin2[j] = std::sin(dsp::kTwoPi * f2 * 16.0);
}

template <class Traits>
void FeedbackNetwork<Traits>::retuneAll() {
  for (int j = 0; j < kLines; ++j) retuneOscillator(j);
}

template <class Traits>
void FeedbackNetwork<Traits>::modulationValues(double m[kLines]) const {
  for (int j = 0; j < kLines; ++j) {
    const double walk =
        dsp::smoothstep(osc.walkPhase[j]) * (osc.walkNext[j] - osc.walkPrevious[j]) +
        osc.walkPrevious[j];
    m[j] = walk * 0.15 + osc.sin2[j] * 0.25 + osc.sin1[j] * 0.6;
  }
}

template <class Traits>
void FeedbackNetwork<Traits>::checkDesignCache() {
  if (cacheValid && cachedDelayScale == delayScale && cachedDecaySeconds == decaySeconds &&
      cachedDampRefSeconds == dampRefSeconds && cachedDampFloor == dampFloor &&
      cachedBassMultiplier == bassMultiplier)
    return;
  cachedDelayScale = delayScale;
  cachedDecaySeconds = decaySeconds;
  cachedDampRefSeconds = dampRefSeconds;
  cachedDampFloor = dampFloor;
  cachedBassMultiplier = bassMultiplier;
  cacheValid = true;
  designDirty = true;
}

template <class Traits>
void FeedbackNetwork<Traits>::setDelayScale(double x) {
  const double s = dsp::clamp(x, 0.1, 2.5);
  delayScale = s;
  for (int i = 0; i < kLines; ++i) targetDelay[i] = s * baseDelaySeconds[i] * sampleRate;
  if (!delaysInitialised) {
    for (int i = 0; i < kLines; ++i) currentDelay[i] = targetDelay[i];
    delaysInitialised = true;
  }
  checkDesignCache();
}

template <class Traits>
void FeedbackNetwork<Traits>::setDecay(double seconds) {
  decaySeconds = seconds;
  checkDesignCache();
}

template <class Traits>
void FeedbackNetwork<Traits>::setDamping(double refSeconds, double floor, double bass) {
  dampRefSeconds = refSeconds;
  dampFloor = floor;
  bassMultiplier = bass;
  checkDesignCache();
}

template <class Traits>
void FeedbackNetwork<Traits>::setModulation(double depthMsValue, double rate) {
  depthMs = dsp::clamp(depthMsValue, 0.0, 8.0);
  depthTarget = depthMs * 0.001 * sampleRate;
  rate = std::max(rate, 0.0);
  if (!rateSet || rate != rateHz) {
    rateHz = rate;
    rateSet = true;
    retuneAll();
  }
}

template <class Traits>
void FeedbackNetwork<Traits>::setFreeze(bool on) {
  freezeTarget = on ? 1.0 : 0.0;
}

template <class Traits>
void FeedbackNetwork<Traits>::setReplace(double amount) {
  if (amount != replace) {
    replace = amount;
    designDirty = true;
  }
}

template <class Traits>
double FeedbackNetwork<Traits>::onePoleForRatio(double a, double cos1k, double cos8k) {
  if (a >= 0.9999) return 0.0;
  auto ratio = [&](double p) {
    return std::sqrt(p * p + 1.0 - 2.0 * p * cos1k) / std::sqrt(p * p + 1.0 - 2.0 * p * cos8k);
  };
  if (ratio(0.98) > a) return 0.98;
  double lo = 0.0, hi = 0.98;
  for (int it = 0; it < 24; ++it) {
    const double mid = (lo + hi) * 0.5;
    if (ratio(mid) > a)
      lo = mid;
    else
      hi = mid;
  }
  return (lo + hi) * 0.5;
}

template <class Traits>
void FeedbackNetwork<Traits>::design() {
  using fdn_detail::onePoleResponse;
  const double cos1k = std::cos(dsp::kTwoPi * 1000.0 / sampleRate);
  const double cos8k = std::cos(dsp::kTwoPi * 8000.0 / sampleRate);
  const double d = dampRefSeconds / (dampRefSeconds + decaySeconds);
  const double k = std::pow(std::pow(dampFloor, 4.0) + std::pow(d, 4.0), 0.25);
  const double hfExp = 1.0 / std::min(1.0, k) - 1.0;
  const double lossDbPerSecond = -(14.995 * replace * replace + 0.005);
  double sumLoss = 0.0, sumDecay = 0.0;
  for (int i = 0; i < kLines; ++i) {
    const double t = currentDelay[i] / sampleRate;
    const double v = std::pow(10.0, -3.0 * t / decaySeconds);  // 60 dB per decay time
    const double w = std::pow(v, hfExp);
    double p = onePoleForRatio(w, cos1k, cos8k);
    // Lows may ring longer than 1 kHz, but by no more than the bass multiplier.
    const double floorGain = std::pow(v, 1.0 - 1.0 / bassMultiplier);
    if (onePoleResponse(p, cos1k) < floorGain) {
      double lo = 0.0, hi = p;
      for (int it = 0; it < 24; ++it) {
        const double mid = (lo + hi) * 0.5;
        if (onePoleResponse(mid, cos1k) >= floorGain)
          lo = mid;
        else
          hi = mid;
      }
      p = lo;
    }
    freezeLoss[i] = static_cast<float>(std::pow(10.0, lossDbPerSecond * t / 20.0));
    lineGainTarget[i] = static_cast<float>(std::min(0.99998, v / onePoleResponse(p, cos1k)));
    dampATarget[i] = static_cast<float>(dsp::clamp(p, 0.0, 0.999));
    const double loss = freezeLoss[i];
    sumLoss += 1.0 - loss * loss;
    sumDecay += 1.0 - v * v;
  }
  // While frozen, new input replaces the energy the Replace loss takes out.
  freezeInputGainTarget = (replace > 0.0 && sumDecay > 0.0)
                              ? static_cast<float>(std::min(1.0, std::sqrt(sumLoss / sumDecay)))
                              : 0.0f;
  designDirty = false;
}

template <class Traits>
void FeedbackNetwork<Traits>::controlUpdate() {
  depth += (depthTarget - depth) * depthCoef;
  const double mod = depth * windMultiplier * (1.0 - freezeAmount);
  freezeInputGain += (freezeInputGainTarget - freezeInputGain) * gainCoef;

  bool designed = false;
  if (designDirty) {
    design();
    designed = true;
  } else if (gliding && --recomputeCountdown <= 0) {
    design();
    designed = true;
  }
  if (designed) recomputeCountdown = recomputeInterval;

  for (int j = 0; j < kLines; ++j) {
    const float dg = lineGainTarget[j] - lineGain[j];
    lineGain[j] = std::fabs(dg) < 1e-9f ? lineGainTarget[j] : lineGain[j] + dg * gainCoef;
    const float da = dampATarget[j] - dampA[j];
    dampA[j] = std::fabs(da) < 1e-9f ? dampATarget[j] : dampA[j] + da * gainCoef;
    dampB[j] = 1.0f - dampA[j];
  }

  bool anyGliding = false;
  for (int j = 0; j < kLines; ++j) {
    const double step = dsp::clamp((targetDelay[j] - currentDelay[j]) * glideCoef, -0.32, 0.32);
    double c = currentDelay[j] + step;
    if (std::fabs(targetDelay[j] - c) < 1e-4) c = targetDelay[j];
    currentDelay[j] = c;
    anyGliding |= c != targetDelay[j];
  }

  for (int j = 0; j < kLines; ++j) {
    double c1 = osc.cos1[j] * osc.rotCos1[j] - osc.sin1[j] * osc.rotSin1[j];
    double s1 = osc.sin1[j] * osc.rotCos1[j] + osc.cos1[j] * osc.rotSin1[j];
    const double g1 = 1.5 - 0.5 * (c1 * c1 + s1 * s1);
    osc.cos1[j] = c1 * g1;
    osc.sin1[j] = s1 * g1;
    double c2 = osc.cos2[j] * osc.rotCos2[j] - osc.sin2[j] * osc.rotSin2[j];
    double s2 = osc.sin2[j] * osc.rotCos2[j] + osc.cos2[j] * osc.rotSin2[j];
    const double g2 = 1.5 - 0.5 * (c2 * c2 + s2 * s2);
    osc.cos2[j] = c2 * g2;
    osc.sin2[j] = s2 * g2;
    osc.walkPhase[j] += 16.0 * osc.walkIncrement[j];
  }
  for (int j = 0; j < kLines; ++j) {
    while (osc.walkPhase[j] >= 1.0) {
      osc.walkPhase[j] -= 1.0;
      osc.walkPrevious[j] = osc.walkNext[j];
      osc.walkNext[j] = fdn_detail::walkDraw(osc.walkState[j]);
    }
  }

  double m[kLines];
  modulationValues(m);
  const double fa = freezeAmount;
  const double maxRead = maxReadDistance();
  for (int j = 0; j < kLines; ++j) {
    double d = std::max(4.0, m[j] * mod + currentDelay[j] - allpassLen[j]);
    d = std::min(d, maxRead);
    // d >= 4, so truncation is the floor.
    const double r = static_cast<double>(static_cast<int32_t>(d + 0.5));
    const uint32_t target = static_cast<uint32_t>(((r - d) * fa + d) * 65536.0 + 0.5);
    readStep[j] = static_cast<int32_t>(target - readPos[j]) / 16;
  }

  const bool wasGliding = gliding;
  gliding = anyGliding;
  if (wasGliding && !gliding) designDirty = true;
}

template <class Traits>
void FeedbackNetwork<Traits>::process(const float in[kLines], float out[kLines]) {
  freezeAmount += (freezeTarget - freezeAmount) * freezeCoef;
  if (freezeTarget <= 0.0 && freezeAmount < 1e-9) freezeAmount = 0.0;
  const float fz = static_cast<float>(freezeAmount);

  if (blockCounter <= 0) {
    controlUpdate();
    blockCounter = 16;
  }
  --blockCounter;

  // Modulated four-point reads.
  alignas(16) float y[kLines];
  const int32_t back = lines.writeIndex - 3;
  for (int j = 0; j < kLines; ++j) {
    readPos[j] += static_cast<uint32_t>(readStep[j]);
    const int32_t dInt = static_cast<int32_t>(readPos[j] >> 16);
    const float t = static_cast<float>(static_cast<int32_t>(readPos[j] & 0xFFFFu)) * (1.0f / 65536.0f);
    const float* s = lines.line(j) + ((back - dInt) & lines.mask);
    y[j] = dsp::lagrange4(s, t);
  }

  // Short allpass inside every line.
  if constexpr (Traits::kHasAllpasses) {
    float* ap = allpasses.data.data();
    float* apWrite = ap + allpasses.writeIndex * kLines;
    const float g = allpasses.gain;
    const int32_t wrap = allpasses.size * kLines - 1;
    for (int j = 0; j < kLines; ++j) {
      const float v = ap[allpasses.readOffset[j]];
      const float u = g * v + y[j];
      apWrite[j] = u;
      y[j] = v - g * u;
      allpasses.readOffset[j] = (allpasses.readOffset[j] + kLines) & wrap;
    }
    allpasses.writeIndex = (allpasses.writeIndex + 1) & allpasses.mask;
  }
  for (int j = 0; j < kLines; ++j) out[j] = y[j];

  // Damping and loop gain; frozen lines bypass both and keep only the Replace loss.
  alignas(16) float z[kLines];
  for (int j = 0; j < kLines; ++j) {
    dampState[j] = dampState[j] * dampA[j] + y[j] * dampB[j];
    z[j] = dampState[j] * lineGain[j] * signs[j];
  }
  if (fz > 0.0f) {
    for (int j = 0; j < kLines; ++j) {
      const float zj = dampState[j] * lineGain[j];
      z[j] = ((y[j] * freezeLoss[j] - zj) * fz + zj) * signs[j];
    }
  }

  // Hadamard in natural order: butterflies inside groups of four, then across groups.
  // kLines log2(kLines) additions.
  for (int half = 1; half < kLines; half <<= 1) {
    alignas(16) float next[kLines];
    for (int j = 0; j < kLines; ++j) {
      const int partner = j ^ half;
      next[j] = (j & half) ? z[partner] - z[j] : z[j] + z[partner];
    }
    std::memcpy(z, next, sizeof z);
  }

  const float inGain = 1.0f - fz + fz * freezeInputGain;
  alignas(16) float w[kLines];
  float sum = 0.0f;
  for (int j = 0; j < kLines; ++j) {
    w[j] = in[j] * inGain + z[j] + 1e-20f;
    sum += w[j];
  }
  // A NaN or infinity must never start circulating.
  if (!std::isfinite(sum)) {
    for (int j = 0; j < kLines; ++j)
      if (!std::isfinite(w[j])) w[j] = 0.0f;
  }

  const int wi = lines.writeIndex;
  for (int j = 0; j < kLines; ++j) {
    float* ring = lines.line(j);
    ring[wi] = w[j];
    if (wi < 3) ring[lines.size + wi] = w[j];
  }
  lines.writeIndex = (wi + 1) & lines.mask;
}
