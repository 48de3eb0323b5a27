#include "engine/EarlyReflections.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "engine/DspCommon.h"
#include "engine/SimdTypes.h"

namespace {

constexpr uint32_t kSeedLeft = 324508639u;
constexpr uint32_t kSeedRight = 610839777u;

using simd::F4;
using simd::I4;
using simd::load4;
using simd::store4;

// A usable rate for sizing: anything not a positive, sane number falls back to 48 kHz.
double usableRate(double sr) {
  if (!(sr > 0.0) || !std::isfinite(sr)) return 48000.0;
  return dsp::clamp(sr, 1000.0, 768000.0);
}

void buildTaps(uint32_t s, double offsetMs, double tapMs[], float sign[]) {
  for (int i = 0; i < EarlyReflections::kTaps; ++i) {
    const double u1 = dsp::lcgUnit(dsp::lcgNext(s));
    s = dsp::lcgNext2(s);
    const double u2 = dsp::lcgUnit(s);
    tapMs[i] = 70.0 * std::pow(((u1 - 0.5) * 0.8 + i + 0.5) / 16.0, 1.3) + offsetMs;
    sign[i] = u2 < 0.5 ? -1.0f : 1.0f;
  }
}

void normalisedGains(const double tapMs[], const float sign[], double decayMs, float gain[]) {
  double e[EarlyReflections::kTaps];
  double sum = 0.0;
  for (int i = 0; i < EarlyReflections::kTaps; ++i) {
    e[i] = std::exp(-tapMs[i] / decayMs);
    sum += e[i] * e[i];
  }
  const double n = sum > 0.0 ? 1.0 / std::sqrt(sum) : 1.0;
  for (int i = 0; i < EarlyReflections::kTaps; ++i)
    gain[i] = static_cast<float>(n * e[i]) * sign[i];
}

inline int32_t fixedPoint(double samples) { return static_cast<int32_t>(samples * 65536.0 + 0.5); }

// One channel's glides; returns true when every group has settled.
bool glideChannel(double glideCoef, const double target[], double current[], int32_t pos[],
                  int32_t step[], int readDelay[], bool settled[]) {
  bool all = true;
  for (int g = 0; g < EarlyReflections::kGroups; ++g) {
    bool groupSettled = true;
    for (int j = 0; j < 4; ++j) {
      const int i = g * 4 + j;
      const double move = dsp::clamp((target[i] - current[i]) * glideCoef, -0.32, 0.32);
      current[i] += move;
      if (std::fabs(target[i] - current[i]) < 0.02) current[i] = target[i];
      const int32_t p = fixedPoint(current[i]);
      const int32_t diff = p - pos[i];
      if (current[i] == target[i] && diff >= -15 && diff <= 15) {
        pos[i] = p;
        step[i] = 0;
        readDelay[i] = (p >> 16) + 1;
        groupSettled = groupSettled && (p & 0xFFFF) == 0;
      } else {
        step[i] = diff / 16;
        groupSettled = false;
      }
    }
    settled[g] = groupSettled;
    all = all && groupSettled;
  }
  return all;
}

// Sum of one channel's 16 taps. w is the write index after this sample's write; a settled
// tap reads the sample readDelay (whole delay + 1) slots behind it.
inline float readChannel(const float* ring, int mask, int w, int32_t pos[], const int32_t step[],
                         const int readDelay[], const float gain[], const bool settled[]) {
  // Unsigned index arithmetic wraps like the mask and needs no sign extension.
  const unsigned uw = static_cast<unsigned>(w), umask = static_cast<unsigned>(mask);
  float acc[4] = {0.0f, 0.0f, 0.0f, 0.0f};
#pragma GCC unroll 4
  for (int g = 0; g < EarlyReflections::kGroups; ++g) {
    const int base = g * 4;
    if (settled[g]) {
#pragma GCC unroll 4
      for (int j = 0; j < 4; ++j)
        acc[j] += ring[(uw - static_cast<unsigned>(readDelay[base + j])) & umask] * gain[base + j];
    } else {
      // Positions first, then the four interpolations side by side.
      const float* src[4];
      float t[4];
#pragma GCC unroll 4
      for (int j = 0; j < 4; ++j) {
        const int32_t p = pos[base + j] + step[base + j];
        pos[base + j] = p;
        t[j] = static_cast<float>(p & 0xFFFF) * (1.0f / 65536.0f);
        // Samples d + 2, d + 1, d and d - 1 ago, contiguous thanks to the mirror slots.
        src[j] = ring + ((uw - static_cast<unsigned>((p >> 16) + 3)) & umask);
      }
#pragma GCC unroll 4
      for (int j = 0; j < 4; ++j) acc[j] += dsp::lagrange4(src[j], t[j]) * gain[base + j];
    }
  }
  return (acc[0] + acc[1]) + (acc[2] + acc[3]);
}

}  // namespace

void EarlyReflections::prepare(double sr) {
  sampleRate = usableRate(sr);
  path = simd::preferredPath();
  buildTaps(kSeedLeft, 4.5, tapMsL, signL);
  buildTaps(kSeedRight, 5.3, tapMsR, signR);

  // Room for the longest tap at the largest Size, plus interpolation margin.
  const int f = 64 + static_cast<int>(76.0 * std::pow(2.6, 0.85) * sampleRate * 0.001);
  ringSize = dsp::nextPowerOfTwo(std::max(f, 8) + 8);
  mask = ringSize - 1;
  ringL.assign(static_cast<size_t>(ringSize) + 4, 0.0f);
  ringR.assign(static_cast<size_t>(ringSize) + 4, 0.0f);
  writeIndex = 0;
  ringsClear = true;

  // A block stretch writes ahead of its reads: the ring must still hold the oldest sample
  // (whole delay + 3) the longest tap at the largest Size needs.
  const double widest = std::pow(2.6, 0.85) * 0.001 * sampleRate;
  double longest = 4.0;
  for (int i = 0; i < kTaps; ++i)
    longest = std::max({longest, std::floor(widest * tapMsL[i] + 0.5),
                        std::floor(widest * tapMsR[i] + 0.5)});
  longest = std::min(longest, static_cast<double>(kMaxDelaySamples));
  maxRun = std::clamp(ringSize - static_cast<int>(longest) - 8, 1, kMaxRun);

  glideCoef = 1.0 - std::exp(-16.0 / (0.1 * sampleRate));
  decayMs = dsp::clamp(decayMs, 5.0, 400.0);
  computeGains();
  timesInitialised = false;
  setTimeScale(1.0);
  clear();
}

void EarlyReflections::computeGains() {
  normalisedGains(tapMsL, signL, decayMs, gainL);
  normalisedGains(tapMsR, signR, decayMs, gainR);
}

void EarlyReflections::setDecay(double ms) {
  if (std::isnan(ms)) return;  // keep the last good gains
  decayMs = dsp::clamp(ms, 5.0, 400.0);
  computeGains();
}

void EarlyReflections::setTimeScale(double sizeScale) {
  if (std::isnan(sizeScale)) return;
  if (sampleRate <= 0.0) return;  // no tables before prepare()
  if (timesInitialised && sizeScale == timeScaleFor) return;  // the same targets again
  timeScaleFor = sizeScale;
  const double a = std::pow(dsp::clamp(sizeScale, 0.1, 2.6), 0.85);
  const double samplesPerMs = a * 0.001 * sampleRate;
  bool changed = false;
  for (int i = 0; i < kTaps; ++i) {
    const double l = dsp::clamp(std::floor(samplesPerMs * tapMsL[i] + 0.5), 4.0, kMaxDelaySamples);
    const double r = dsp::clamp(std::floor(samplesPerMs * tapMsR[i] + 0.5), 4.0, kMaxDelaySamples);
    changed = changed || l != targetL[i] || r != targetR[i];
    targetL[i] = l;
    targetR[i] = r;
  }
  if (!timesInitialised) {
    timesInitialised = true;
    snapTaps();
  } else if (changed) {
    glidesIdle = false;
  }
}

void EarlyReflections::snapTaps() {
  for (int i = 0; i < kTaps; ++i) {
    currentL[i] = targetL[i];
    currentR[i] = targetR[i];
    posL[i] = fixedPoint(currentL[i]);
    posR[i] = fixedPoint(currentR[i]);
    stepL[i] = 0;
    stepR[i] = 0;
    readDelayL[i] = (posL[i] >> 16) + 1;
    readDelayR[i] = (posR[i] >> 16) + 1;
  }
  for (int g = 0; g < kGroups; ++g) {
    settledL[g] = true;
    settledR[g] = true;
  }
  glidesIdle = true;
}

void EarlyReflections::updateGlides() {
  if (glidesIdle) return;
  const bool doneL = glideChannel(glideCoef, targetL, currentL, posL, stepL, readDelayL, settledL);
  const bool doneR = glideChannel(glideCoef, targetR, currentR, posR, stepR, readDelayR, settledR);
  glidesIdle = doneL && doneR;
}

void EarlyReflections::clear() {
  dsp::zeroRings(ringsClear, {&ringL, &ringR});
  zeroRun = ringSize;
  writeIndex = 0;
  blockCounter = 0;
  snapTaps();
}

inline void EarlyReflections::writeSample(float l, float r) {
  ringsClear = false;
  zeroRun = (l == 0.0f && r == 0.0f) ? std::min(zeroRun + 1, ringSize) : 0;
  const int w = writeIndex;
  ringL[w] = l;
  ringR[w] = r;
  if (w < 3) {
    ringL[ringSize + w] = l;
    ringR[ringSize + w] = r;
  }
  writeIndex = (w + 1) & mask;
}

inline void EarlyReflections::readSample(float& l, float& r) {
  l = readChannel(ringL.data(), mask, writeIndex, posL, stepL, readDelayL, gainL, settledL);
  r = readChannel(ringR.data(), mask, writeIndex, posR, stepR, readDelayR, gainR, settledR);
}

void EarlyReflections::write(float l, float r) {
  if (ringL.empty()) return;
  writeSample(l, r);
}

void EarlyReflections::read(float& l, float& r) {
  if (ringL.empty()) {
    l = r = 0.0f;
    return;
  }
  readSample(l, r);
}

void EarlyReflections::process(float inL, float inR, float& outL, float& outR) {
  if (ringL.empty()) {
    outL = outR = 0.0f;
    return;
  }
  if (blockCounter <= 0) {
    updateGlides();
    blockCounter = 16;
  }
  --blockCounter;
  writeSample(inL, inR);
  readSample(outL, outR);
}

// One gliding tap over len samples already written at w0..w0+len-1: its interpolated,
// gain-weighted reads into out[0..len). Stretches split where the whole delay changes or
// the read window reaches the ring end; in between, sample k + q reads the four slots from
// src + q, so four samples interpolate at once from four overlapping loads.
void EarlyReflections::glideTap(const float* ring, int w0, int len, int32_t& pos, int32_t step,
                                float gain, float* out) const {
  const unsigned umask = static_cast<unsigned>(mask);
  int32_t p = pos;
  const int32_t s = step;
  const I4 four = {4 * s, 4 * s, 4 * s, 4 * s};
  for (int k = 0; k < len;) {
    const int d = (p + s) >> 16;
    const unsigned w = static_cast<unsigned>(w0 + k + 1);
    const int b = static_cast<int>((w - static_cast<unsigned>(d + 3)) & umask);
    const int end = std::min(len, k + (ringSize - b));
    // Samples before the whole delay changes: the fixed-point track leaves [d, d + 1).
    int64_t room = end - k;
    if (s > 0) {
      room = std::min(room, ((int64_t(d + 1) << 16) - 1 - p) / s);
    } else if (s < 0) {
      room = std::min(room, (int64_t(p) - (int64_t(d) << 16)) / -int64_t(s));
    }
    const int n = std::max(1, static_cast<int>(room));
    const float* src = ring + b;
    float* y = out + k;
    int q = 0;
    I4 pq = {p + s, p + 2 * s, p + 3 * s, p + 4 * s};
    for (; q + 4 <= n; q += 4, pq += four) {
      const F4 t = __builtin_convertvector(pq & 0xFFFF, F4) * (1.0f / 65536.0f);
      F4 v;
      simd::lagrange4(v, load4(src + q), load4(src + q + 1), load4(src + q + 2),
                      load4(src + q + 3), t);
      store4(y + q, v * gain);
    }
    for (; q < n; ++q) {
      const int32_t pk = p + (q + 1) * s;
      const float t = static_cast<float>(pk & 0xFFFF) * (1.0f / 65536.0f);
      y[q] = dsp::lagrange4(src + q, t) * gain;
    }
    p += n * s;
    k += n;
  }
  pos = p;
}

namespace {

// The settled sum of runChannel() for four samples at a time from k while k < end; of the
// last block only the samples below len are stored. Leaves k at the first not done.
template <class Sources, class Weights>
[[gnu::always_inline]] inline void sumFour(Sources& src, Weights& weight, int& k, int end,
                                           int len, float* __restrict out) {
  constexpr int kGroups = EarlyReflections::kGroups;
  for (; k < end; k += 4) {
    F4 a0 = {}, a1 = {}, a2 = {}, a3 = {};
#pragma GCC unroll 4
    for (int g = 0; g < kGroups; ++g) {
      const int i = 4 * g;
      a0 += load4(src[i] + k) * weight[i];
      a1 += load4(src[i + 1] + k) * weight[i + 1];
      a2 += load4(src[i + 2] + k) * weight[i + 2];
      a3 += load4(src[i + 3] + k) * weight[i + 3];
    }
    const F4 sum = (a0 + a1) + (a2 + a3);
    if (k + 4 <= len) {
      store4(out + k, sum);
    } else {
      for (int q = 0; k + q < len; ++q) out[k + q] = sum[q];
    }
  }
}

}  // namespace

#if CORVANE_WIDE_LANES
namespace {

using simd::F8;

// Eight floats times w (by reference: no eight-wide value crosses a call boundary).
[[gnu::always_inline]] inline void addProduct8(F8& acc, const float* p, const F8& w) {
  F8 v;
  std::memcpy(&v, p, sizeof v);
  acc += v * w;
}

// The settled sum of runChannel() for eight samples at a time, lane for lane the same
// operations: blocks start at k while k < end. Returns the first k not done. Inlined only
// into functions built for a wide path. Two passes of two groups each, the four partial
// sums parked in `part` between them: sixteen sources and weights at once would not stay
// in registers, and the stored floats are the values the registers would hold.
[[gnu::always_inline]] inline int sumEight(const float* const src[], const simd::F4 weight[],
                                           int k, int end, float* out,
                                           float (*part)[EarlyReflections::kMaxRun + 4]) {
  constexpr int kTaps = EarlyReflections::kTaps, kHalf = kTaps / 2;
  F8 w[kTaps];
#pragma GCC unroll 16
  for (int i = 0; i < kTaps; ++i) w[i] = __builtin_shufflevector(weight[i], weight[i], 0, 1, 2, 3, 0, 1, 2, 3);
  // Local copies: the stores below could otherwise alias the caller's pointer array, and
  // every pointer would be loaded again for each block.
  const float* s[kTaps];
#pragma GCC unroll 16
  for (int i = 0; i < kTaps; ++i) s[i] = src[i];
  const int start = k;
  for (k = start; k < end; k += 8) {
    F8 a[4] = {};
#pragma GCC unroll 8
    for (int i = 0; i < kHalf; ++i) addProduct8(a[i % 4], s[i] + k, w[i]);
#pragma GCC unroll 4
    for (int j = 0; j < 4; ++j) std::memcpy(part[j] + k, &a[j], sizeof a[j]);
  }
  for (k = start; k < end; k += 8) {
    F8 a[4];
#pragma GCC unroll 4
    for (int j = 0; j < 4; ++j) std::memcpy(&a[j], part[j] + k, sizeof a[j]);
#pragma GCC unroll 8
    for (int i = kHalf; i < kTaps; ++i) addProduct8(a[i % 4], s[i] + k, w[i]);
    const F8 sum = (a[0] + a[1]) + (a[2] + a[3]);
    std::memcpy(out + k, &sum, sizeof sum);
  }
  return k;
}

}  // namespace
#endif

namespace {

// The settled sums of a channel over len samples. Segments end where a tap's read wraps to
// the ring start; on a wide path eight samples at a time while all eight stay within the
// ring and its mirror slots, the rest four at a time in the same function, so a fused path
// rounds every block alike.
template <bool kWide>
[[gnu::always_inline]] inline void sumChannel(const float* src[], int wrapAt[], const F4 weight[],
                                              int ringSize, int len, float* out,
                                              float (*part)[EarlyReflections::kMaxRun + 4]) {
  constexpr int kTaps = EarlyReflections::kTaps;
  for (int k = 0; k < len;) {
    // Blocks starting before every pending wrap read straight on: a four-slot load from any
    // slot of the ring stays inside it thanks to the mirror slots.
    int segmentEnd = len;
    for (int i = 0; i < kTaps; ++i) {
      if (wrapAt[i] <= k) {
        src[i] -= ringSize;
        wrapAt[i] = INT_MAX;
      } else {
        segmentEnd = std::min(segmentEnd, wrapAt[i]);
      }
    }
#if CORVANE_WIDE_LANES
    if constexpr (kWide) k = sumEight(src, weight, k, std::min(segmentEnd - 4, len - 7), out, part);
#else
    (void)part;
#endif
    sumFour(src, weight, k, segmentEnd, len, out);
  }
}

}  // namespace

// One channel over len samples already written at w0..w0+len-1, in the same order of
// operations as readSample(): four partial sums (tap index mod 4) over the groups in order,
// four samples at a time. Gliding taps are interpolated into the scratch first and join the
// sums with a factor of 1.
void EarlyReflections::runChannel(const float* ring, int w0, int len, int32_t pos[],
                                  const int32_t step[], const int readDelay[], const float gain[],
                                  const bool settled[], float* out) {
  const float* src[kTaps];
  int wrapAt[kTaps];  // the first k whose read has to come from the ring start again
  F4 weight[kTaps];
  const unsigned umask = static_cast<unsigned>(mask);
  for (int g = 0; g < kGroups; ++g) {
    for (int j = 0; j < 4; ++j) {
      const int i = g * 4 + j;
      if (settled[g]) {
        // Sample k reads (w0 + k + 1 - readDelay) & mask.
        const int start = static_cast<int>((static_cast<unsigned>(w0 + 1 - readDelay[i])) & umask);
        src[i] = ring + start;
        wrapAt[i] = ringSize - start;
        weight[i] = F4{1.0f, 1.0f, 1.0f, 1.0f} * gain[i];
      } else {
        glideTap(ring, w0, len, pos[i], step[i], gain[i], glideScratch[i]);
        src[i] = glideScratch[i];
        wrapAt[i] = INT_MAX;
        weight[i] = F4{1.0f, 1.0f, 1.0f, 1.0f};
      }
    }
  }
#if CORVANE_WIDE_LANES
  if (simd::isWide(path)) {
    const int size = ringSize;
    float(*part)[kMaxRun + 4] = partialSums;
    simd::runWide(path, [&]() __attribute__((always_inline)) {
      sumChannel<true>(src, wrapAt, weight, size, len, out, part);
    });
    return;
  }
#endif
  sumChannel<false>(src, wrapAt, weight, ringSize, len, out, partialSums);
}

// One stretch of input into both rings, the mirror slots kept.
void EarlyReflections::writeStretch(const float* l, const float* r, int len) {
  ringsClear = false;
  // Zeros of either sign have no bits but the sign; one OR over both channels tells.
  uint32_t bits = 0;
  simd::runLoops(path, [=, &bits]() __attribute__((always_inline)) {
    uint32_t b = 0;
    for (int i = 0; i < len; ++i) {
      uint32_t x, y;
      std::memcpy(&x, l + i, sizeof x);
      std::memcpy(&y, r + i, sizeof y);
      b |= x | y;
    }
    bits = b;
  });
  zeroRun = (bits & 0x7FFFFFFFu) == 0 ? std::min(zeroRun + len, ringSize) : 0;
  const int w = writeIndex;
  const int first = std::min(len, ringSize - w);
  std::copy(l, l + first, ringL.data() + w);
  std::copy(r, r + first, ringR.data() + w);
  std::copy(l + first, l + len, ringL.data());
  std::copy(r + first, r + len, ringR.data());
  if (w < 3 || first < len) {
    std::copy(ringL.data(), ringL.data() + 3, ringL.data() + ringSize);
    std::copy(ringR.data(), ringR.data() + 3, ringR.data() + ringSize);
  }
  writeIndex = (w + len) & mask;
}

bool EarlyReflections::readsOnlyZeros(int len) const {
  // Settled taps only (a gliding one interpolates further back); sample k of the stretch
  // reads readDelay slots behind the write index after it, so the reads reach back
  // len - 1 + the longest delay from the stretch's last slot.
  if (!glidesIdle || zeroRun < len) return false;
  int longest = 0;
  for (int i = 0; i < kTaps; ++i) longest = std::max({longest, readDelayL[i], readDelayR[i]});
  return zeroRun >= len - 1 + longest;
}

void EarlyReflections::processBlock(const float* inL, const float* inR, float* outL, float* outR,
                                    int numFrames) {
  if (ringL.empty()) {
    std::fill(outL, outL + numFrames, 0.0f);
    std::fill(outR, outR + numFrames, 0.0f);
    return;
  }
  int done = 0;
  while (done < numFrames) {
    if (blockCounter <= 0) {
      updateGlides();
      blockCounter = 16;
    }
    // While anything glides, stretches end at the next glide update; once every tap is
    // settled the updates are no-ops and only the clock has to move on.
    int len = std::min(numFrames - done, maxRun);
    if (!glidesIdle) len = std::min(len, blockCounter);
    const int w0 = writeIndex;
    writeStretch(inL + done, inR + done, len);
    if (readsOnlyZeros(len)) {
      // Products of zeros added to sums that start at +0 leave +0, as runChannel() would.
      std::fill(outL + done, outL + done + len, 0.0f);
      std::fill(outR + done, outR + done + len, 0.0f);
    } else {
      runChannel(ringL.data(), w0, len, posL, stepL, readDelayL, gainL, settledL, outL + done);
      runChannel(ringR.data(), w0, len, posR, stepR, readDelayR, gainR, settledR, outR + done);
    }
    // The per-sample clock after len samples: it restarts at 16 whenever it has run out.
    if (len <= blockCounter) {
      blockCounter -= len;
    } else {
      blockCounter = 15 - (len - blockCounter - 1) % 16;
    }
    done += len;
  }
}
