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

typedef int32_t I4 __attribute__((vector_size(16)));
typedef uint32_t U4 __attribute__((vector_size(16)));

// Same bits, other lane type.
template <class To, class From>
inline To reinterpret(From v) {
  static_assert(sizeof(To) == sizeof(From));
  To r;
  std::memcpy(&r, &v, sizeof r);
  return r;
}

inline F4 splatF(float x) { return F4{x, x, x, x}; }
inline I4 splatI(int32_t x) { return I4{x, x, x, x}; }
inline U4 splatU(uint32_t x) { return U4{x, x, x, x}; }

// Member arrays are 16-byte aligned; ring slots and caller buffers need not be.
inline F4 loadF(const float* p) {
  F4 v;
  std::memcpy(&v, __builtin_assume_aligned(p, 16), sizeof v);
  return v;
}
inline void storeF(float* p, F4 v) { std::memcpy(__builtin_assume_aligned(p, 16), &v, sizeof v); }
inline I4 loadI(const int32_t* p) {
  I4 v;
  std::memcpy(&v, __builtin_assume_aligned(p, 16), sizeof v);
  return v;
}
inline void storeI(int32_t* p, I4 v) { std::memcpy(__builtin_assume_aligned(p, 16), &v, sizeof v); }
inline U4 loadU(const uint32_t* p) {
  U4 v;
  std::memcpy(&v, __builtin_assume_aligned(p, 16), sizeof v);
  return v;
}
inline void storeU(uint32_t* p, U4 v) { std::memcpy(__builtin_assume_aligned(p, 16), &v, sizeof v); }
inline F4 loadUnaligned(const float* p) {
  F4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void storeUnaligned(float* p, F4 v) { std::memcpy(p, &v, sizeof v); }

// Rows a..d become columns.
inline void transpose(F4& a, F4& b, F4& c, F4& d) {
  const F4 t0 = __builtin_shufflevector(a, b, 0, 4, 1, 5);
  const F4 t1 = __builtin_shufflevector(c, d, 0, 4, 1, 5);
  const F4 t2 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
  const F4 t3 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
  a = __builtin_shufflevector(t0, t1, 0, 1, 4, 5);
  b = __builtin_shufflevector(t0, t1, 2, 3, 6, 7);
  c = __builtin_shufflevector(t2, t3, 0, 1, 4, 5);
  d = __builtin_shufflevector(t2, t3, 2, 3, 6, 7);
}

// dsp::lagrange4 for four lines at once, every lane equal to it bit for bit: s0 oldest ..
// s3 newest, at D + 1 + t. The negations move into the constants and tp1 t is shared,
// which rounds identically (IEEE rounding is symmetric in sign).
inline F4 lagrange4(F4 s0, F4 s1, F4 s2, F4 s3, F4 t) {
  const F4 tm1 = t - 1.0f, tm2 = t - 2.0f, tp1 = t + 1.0f;
  const F4 tp1t = tp1 * t;
  const F4 w3 = t * tm1 * tm2 * -(1.0f / 6.0f);
  const F4 w2 = tp1 * tm1 * tm2 * 0.5f;
  const F4 w1 = tp1t * tm2 * -0.5f;
  const F4 w0 = tp1t * tm1 * (1.0f / 6.0f);
  return s3 * w3 + s2 * w2 + s1 * w1 + s0 * w0;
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
  for (int j = 0; j < kLines; ++j) lines.offset[j] = static_cast<uint32_t>(j * lines.stride);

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
  std::memset(lines.stage, 0, sizeof lines.stage);
  lines.writeIndex = 0;
  std::fill(allpasses.data.begin(), allpasses.data.end(), 0.0f);
  allpasses.writeIndex = 0;
  for (int j = 0; j < kLines; ++j) {
    // The read trails the write (index 0) by length + 1 frames.
    const int frame = (-allpasses.length[j] - 1) & allpasses.mask;
    allpasses.readOffset[j] = static_cast<uint32_t>(frame * kLines + j);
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
    const float gainStep = lineGain[j] + dg * gainCoef;
    lineGain[j] = std::fabs(dg) < 1e-9f ? lineGainTarget[j] : gainStep;
    const float da = dampATarget[j] - dampA[j];
    const float dampStep = dampA[j] + da * gainCoef;
    dampA[j] = std::fabs(da) < 1e-9f ? dampATarget[j] : dampStep;
    dampB[j] = 1.0f - dampA[j];
  }

  // At most 0.32 samples per 16 (2 % pitch), snapping the last 1e-4 samples.
  int stillGliding = 0;
  for (int j = 0; j < kLines; ++j) {
    const double step =
        std::min(0.32, std::max(-0.32, (targetDelay[j] - currentDelay[j]) * glideCoef));
    const double c = currentDelay[j] + step;
    const double snapped = std::fabs(targetDelay[j] - c) < 1e-4 ? targetDelay[j] : c;
    currentDelay[j] = snapped;
    stillGliding += snapped != targetDelay[j] ? 1 : 0;
  }

  // Rotate both phasors by one block and pull them back onto the unit circle.
  for (int j = 0; j < kLines; ++j) {
    const double c1 = osc.cos1[j] * osc.rotCos1[j] - osc.sin1[j] * osc.rotSin1[j];
    const double s1 = osc.sin1[j] * osc.rotCos1[j] + osc.cos1[j] * osc.rotSin1[j];
    const double g1 = 1.5 - 0.5 * (c1 * c1 + s1 * s1);
    osc.cos1[j] = c1 * g1;
    osc.sin1[j] = s1 * g1;
    const double c2 = osc.cos2[j] * osc.rotCos2[j] - osc.sin2[j] * osc.rotSin2[j];
    const double s2 = osc.sin2[j] * osc.rotCos2[j] + osc.cos2[j] * osc.rotSin2[j];
    const double g2 = 1.5 - 0.5 * (c2 * c2 + s2 * s2);
    osc.cos2[j] = c2 * g2;
    osc.sin2[j] = s2 * g2;
    osc.walkPhase[j] += 16.0 * osc.walkIncrement[j];
  }
  for (int j = 0; j < kLines; ++j) {
    while (osc.walkPhase[j] >= 1.0) [[unlikely]] {
      osc.walkPhase[j] -= 1.0;
      osc.walkPrevious[j] = osc.walkNext[j];
      osc.walkNext[j] = fdn_detail::walkDraw(osc.walkState[j]);
    }
  }

  // Read targets; freeze pulls each onto a whole sample.
  alignas(16) double m[kLines];
  modulationValues(m);
  const double fa = freezeAmount;
  const double maxRead = maxReadDistance();
  alignas(16) double target[kLines];
  for (int j = 0; j < kLines; ++j) {
    const double d =
        std::min(maxRead, std::max(4.0, m[j] * mod + currentDelay[j] - allpassLen[j]));
    // d >= 4, so truncation is the floor.
    const double r = static_cast<double>(static_cast<int32_t>(d + 0.5));
    target[j] = ((r - d) * fa + d) * 65536.0 + 0.5;
  }
  for (int j = 0; j < kLines; ++j) {
    const uint32_t whole = static_cast<uint32_t>(static_cast<int64_t>(target[j]));
    readStep[j] = static_cast<int32_t>(whole - readPos[j]) / 16;
  }

  const bool anyGliding = stillGliding > 0;
  const bool wasGliding = gliding;
  gliding = anyGliding;
  if (wasGliding && !gliding) designDirty = true;
}

template <class Traits>
void FeedbackNetwork<Traits>::processBlock(const float* inL, const float* inR, const float* gain,
                                           const float inWeightsL[kLines],
                                           const float inWeightsR[kLines],
                                           const float outWeightsL[kLines],
                                           const float outWeightsR[kLines], float* outL,
                                           float* outR, int numFrames) {
  for (int i = 0; i < numFrames; ++i) {
    float in[kLines], y[kLines];
    const float k = gain[i];
    for (int j = 0; j < kLines; ++j) in[j] = (inR[i] * inWeightsR[j] + inL[i] * inWeightsL[j]) * k;
    process(in, y);
    float accL[4] = {}, accR[4] = {};
    for (int j = 0; j < kLines; j += 4)
      for (int q = 0; q < 4; ++q) {
        accL[q] += y[j + q] * outWeightsL[j + q];
        accR[q] += y[j + q] * outWeightsR[j + q];
      }
    outL[i] = (accL[0] + accL[1]) + (accL[2] + accL[3]);
    outR[i] = (accR[0] + accR[1]) + (accR[2] + accR[3]);
  }
}

template <class Traits>
void FeedbackNetwork<Traits>::process(const float in[kLines], float out[kLines]) {
  if (freezeAmount != freezeTarget) {
    freezeAmount += (freezeTarget - freezeAmount) * freezeCoef;
    if (freezeTarget <= 0.0 && freezeAmount < 1e-9) freezeAmount = 0.0;
  }
  const float fz = static_cast<float>(freezeAmount);

  if (blockCounter <= 0) {
    controlUpdate();
    blockCounter = 16;
  }
  --blockCounter;

  fdn_detail::F4 z[kLines / 4];
  // Frozen lines take another path through the damping; decided once per sample.
  if (fz > 0.0f)
    readAndDamp<true>(fz, out, z);
  else
    readAndDamp<false>(fz, out, z);
  mixAndWrite(in, fz, z);
}

template <class Traits>
template <bool kFrozen>
void FeedbackNetwork<Traits>::readAndDamp(float fz, float out[kLines], fdn_detail::F4 z[kLines / 4]) {
  using namespace fdn_detail;
  const U4 back = splatU(static_cast<uint32_t>(lines.writeIndex - 3));
  const U4 mask = splatU(static_cast<uint32_t>(lines.mask));
  const float* ring = lines.data.data();
  float* ap = allpasses.data.data();
  float* apWrite = ap + allpasses.writeIndex * kLines;
  const F4 apGain = splatF(allpasses.gain);
  const U4 apWrap = splatU(static_cast<uint32_t>(allpasses.size * kLines - 1));

#pragma GCC unroll 4
  for (int g = 0; g < kLines / 4; ++g) {
    const int j = 4 * g;
    // Read distance D + 1 + t: whole samples and 16-bit fraction.
    const U4 pos = loadU(readPos + j) + reinterpret<U4>(loadI(readStep + j));
    storeU(readPos + j, pos);
    const U4 first = ((back - (pos >> 16)) & mask) + loadU(lines.offset + j);
    const F4 t = __builtin_convertvector(reinterpret<I4>(pos & 0xFFFFu), F4) * (1.0f / 65536.0f);
    // One unaligned load holds a line's four neighbours (the mirror slots cover the
    // wrap); transposed, s0 .. s3 hold the oldest .. newest sample of each of 4 lines.
    F4 s0 = loadUnaligned(ring + first[0]), s1 = loadUnaligned(ring + first[1]);
    F4 s2 = loadUnaligned(ring + first[2]), s3 = loadUnaligned(ring + first[3]);
    transpose(s0, s1, s2, s3);
    F4 y = lagrange4(s0, s1, s2, s3, t);

    if constexpr (Traits::kHasAllpasses) {
      // u = g v + x into the ring, y = v - g u out.
      const uint32_t* ro = allpasses.readOffset + j;
      const F4 v = {ap[ro[0]], ap[ro[1]], ap[ro[2]], ap[ro[3]]};
      const F4 u = apGain * v + y;
      storeUnaligned(apWrite + j, u);
      y = v - apGain * u;
      storeU(allpasses.readOffset + j, (loadU(ro) + static_cast<uint32_t>(kLines)) & apWrap);
    }
    storeUnaligned(out + j, y);

    // Damping and loop gain; frozen lines bypass both and keep only the Replace loss.
    const F4 state = loadF(dampState + j) * loadF(dampA + j) + y * loadF(dampB + j);
    storeF(dampState + j, state);
    F4 zg = state * loadF(lineGain + j);
    if constexpr (kFrozen) zg = (y * loadF(freezeLoss + j) - zg) * fz + zg;
    zg *= loadF(signs + j);

    // Hadamard butterflies inside the group: (a0 + a1, a0 - a1, a2 + a3, a2 - a3), then
    // the same across pairs. Swapped operands and factors of +-1 keep every sum exact.
    const F4 pairs =
        __builtin_shufflevector(zg, zg, 1, 0, 3, 2) + zg * F4{1.0f, -1.0f, 1.0f, -1.0f};
    z[g] = __builtin_shufflevector(pairs, pairs, 2, 3, 0, 1) + pairs * F4{1.0f, 1.0f, -1.0f, -1.0f};
  }
  if constexpr (Traits::kHasAllpasses)
    allpasses.writeIndex = (allpasses.writeIndex + 1) & allpasses.mask;
}

template <class Traits>
void FeedbackNetwork<Traits>::mixAndWrite(const float in[kLines], float fz,
                                          fdn_detail::F4 z[kLines / 4]) {
  using namespace fdn_detail;
  constexpr int kGroups = kLines / 4;
  // Hadamard across groups; kLines log2(kLines) additions in all.
#pragma GCC unroll 4
  for (int span = 1; span < kGroups; span <<= 1) {
#pragma GCC unroll 4
    for (int g = 0; g < kGroups; g += 2 * span) {
#pragma GCC unroll 4
      for (int k = g; k < g + span; ++k) {
        const F4 a = z[k], b = z[k + span];
        z[k] = a + b;
        z[k + span] = a - b;
      }
    }
  }

  const float inGain = 1.0f - fz + fz * freezeInputGain;
  F4 total = splatF(0.0f);
#pragma GCC unroll 4
  for (int g = 0; g < kGroups; ++g) {
    z[g] = loadUnaligned(in + 4 * g) * inGain + z[g] + 1e-20f;
    total += z[g];
  }
  // A NaN or infinity must never start circulating.
  if (!std::isfinite(total[0] + total[1] + total[2] + total[3])) [[unlikely]] {
    for (int g = 0; g < kGroups; ++g)
      for (int l = 0; l < 4; ++l)
        if (!std::isfinite(z[g][l])) z[g][l] = 0.0f;
  }
  const int wi = lines.writeIndex;
  float* stage = lines.stage[wi & 3];
#pragma GCC unroll 4
  for (int g = 0; g < kGroups; ++g) storeF(stage + 4 * g, z[g]);

  // Every fourth sample the staged inputs go into the rings, four samples per line at once.
  // Reads are at least 4 samples old, so they never see a staged slot.
  if ((wi & 3) == 3) {
    const int base = wi - 3;
    float* dst = lines.data.data() + base;
#pragma GCC unroll 4
    for (int g = 0; g < kLines; g += 4) {
      F4 a = loadF(lines.stage[0] + g), b = loadF(lines.stage[1] + g);
      F4 c = loadF(lines.stage[2] + g), d = loadF(lines.stage[3] + g);
      transpose(a, b, c, d);
      storeUnaligned(dst + lines.offset[g], a);
      storeUnaligned(dst + lines.offset[g + 1], b);
      storeUnaligned(dst + lines.offset[g + 2], c);
      storeUnaligned(dst + lines.offset[g + 3], d);
      if (base == 0) {
        // Mirror slots 0..2 (slot size + 3 is spare).
        storeUnaligned(dst + lines.size + lines.offset[g], a);
        storeUnaligned(dst + lines.size + lines.offset[g + 1], b);
        storeUnaligned(dst + lines.size + lines.offset[g + 2], c);
        storeUnaligned(dst + lines.size + lines.offset[g + 3], d);
      }
    }
  }
  lines.writeIndex = (wi + 1) & lines.mask;
}
