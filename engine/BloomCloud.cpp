#include "engine/BloomCloud.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/DspCommon.h"
#include "engine/SimdTypes.h"

namespace {

constexpr uint32_t kSeedLeft = 464384013u;
constexpr uint32_t kSeedRight = 739245797u;
constexpr double kSpanSeconds = 0.4;

double usableRate(double sr) {
  if (!(sr > 0.0) || !std::isfinite(sr)) return 48000.0;
  return dsp::clamp(sr, 1000.0, 768000.0);
}

// One tap per 6.25 ms slot over 0..0.4 s, each jittered by up to +-45 % of a slot.
void buildTaps(uint32_t s, double sr, int mask, double seconds[], int delay[], float sign[]) {
  seconds[0] = 0.0;
  delay[0] = 0;
  sign[0] = 1.0f;
  for (int i = 1; i < BloomCloud::kTaps; ++i) {
    const double u1 = dsp::lcgUnit(dsp::lcgNext(s));
    seconds[i] = (((u1 - 0.5) * 0.9 + (i - 0.5)) / 64.0) * kSpanSeconds;
    delay[i] = std::max(1, std::min(static_cast<int>(seconds[i] * sr), mask));
    s = dsp::lcgNext2(s);
    sign[i] = dsp::lcgUnit(s) < 0.5 ? -1.0f : 1.0f;
  }
}

void channelGains(double amp, double direct, double window, const double seconds[],
                  const float sign[], float gains[]) {
  double v[BloomCloud::kTaps];
  v[0] = direct;
  double sum = direct * direct;
  for (int i = 1; i < BloomCloud::kTaps; ++i) {
    const double r = seconds[i] / window;
    double w = 0.0;
    if (r < 1.0) {
      const double s = std::sin(dsp::kPi * std::pow(r, 1.4));
      w = s * s;
    }
    v[i] = sign[i] * w * amp;
    sum += v[i] * v[i];
  }
  const double n = 1.0 / std::sqrt(sum);
  for (int i = 0; i < BloomCloud::kTaps; ++i) gains[i] = static_cast<float>(n * v[i]);
}

// Direct tap plus 64 sparse taps in four interleaved partial sums (vectorisable).
inline float sparseSum(const float* ring, int w, const int offset[], const float gain[]) {
  const float* now = ring + w;
  float acc[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  // Fully unrolled: four scalar loads and one four-wide multiply-add per group.
#pragma GCC unroll 16
  for (int i = 1; i < BloomCloud::kTaps; i += 4) {
    const float x0 = now[offset[i]], x1 = now[offset[i + 1]];
    const float x2 = now[offset[i + 2]], x3 = now[offset[i + 3]];
    acc[0] += x0 * gain[i];
    acc[1] += x1 * gain[i + 1];
    acc[2] += x2 * gain[i + 2];
    acc[3] += x3 * gain[i + 3];
  }
  return now[0] * gain[0] + ((acc[0] + acc[1]) + (acc[2] + acc[3]));
}

// Offsets and split for write index w.
void offsetsAt(int w, int ringSize, const int delay[], int offset[], int& split) {
  split = 1;
  offset[0] = 0;
  for (int i = 1; i < BloomCloud::kTaps; ++i) {
    if (delay[i] <= w) {
      offset[i] = -delay[i];
      split = i + 1;
    } else {
      offset[i] = ringSize - delay[i];
    }
  }
}

// The write index moved on to w: the next tap the index has reached stops wrapping.
inline void advanceSplit(int w, const int delay[], int offset[], int& split) {
  while (split < BloomCloud::kTaps && delay[split] <= w) {
    offset[split] = -delay[split];
    ++split;
  }
}

using simd::F4;
using simd::load4;
using simd::store4;
using simd::transpose;

}  // namespace

void BloomCloud::build(double sr) {
  path = simd::preferredPath();
  sr = usableRate(sr);
  const int n = dsp::nextPowerOfTwo(16 + static_cast<int>(kSpanSeconds * sr));
  ringL.assign(static_cast<size_t>(n + kMaxRun), 0.0f);
  ringR.assign(static_cast<size_t>(n + kMaxRun), 0.0f);
  mask = n - 1;
  writeIndex = 0;
  ringsClear = true;
  buildTaps(kSeedLeft, sr, mask, tapSecondsL, tapDelayL, tapSignL);
  buildTaps(kSeedRight, sr, mask, tapSecondsR, tapDelayR, tapSignR);
  const int longest = std::max(tapDelayL[kTaps - 1], tapDelayR[kTaps - 1]);
  maxRun = std::max(1, std::min(kMaxRun, n - 1 - longest));
  reset();
}

void BloomCloud::reset() {
  dsp::zeroRings(ringsClear, {&ringL, &ringR});
  writeIndex = 0;
  for (int i = 0; i < kTaps; ++i) {
    const float g = i == 0 ? 1.0f : 0.0f;
    gainL[i] = gainR[i] = g;
    gainTargetL[i] = gainTargetR[i] = g;
    gainStepL[i] = gainStepR[i] = 0.0f;
  }
  bloomCurrent = 0.0;
  rampRemaining = 0;
  active = false;
  syncOffsets();
}

void BloomCloud::computeGains(double x, float gL[kTaps], float gR[kTaps]) const {
  for (int i = 0; i < kTaps; ++i) gL[i] = gR[i] = 0.0f;
  gL[0] = gR[0] = 1.0f;
  if (!(x >= kMinBloom)) return;  // direct path only (also for NaN)
  x = std::min(x, 1.0);
  const double a = std::pow(x, 0.6);
  const double direct = (1.0 - a) * (1.0 - a);
  const double window = kSpanSeconds * x;
  const double amp = 1.1 * a;
  channelGains(amp, direct, window, tapSecondsL, tapSignL, gL);
  channelGains(amp, direct, window, tapSecondsR, tapSignR, gR);
}

void BloomCloud::setBloom(double x) {
  if (std::isnan(x)) return;
  bloomTarget = dsp::clamp(x, 0.0, 1.0);
}

void BloomCloud::startRamp(int numFrames) {
  if (numFrames <= 0) return;
  if (!(std::fabs(bloomTarget - bloomCurrent) > 1e-5)) return;
  computeGains(bloomTarget, gainTargetL, gainTargetR);
  const float inv = 1.0f / static_cast<float>(numFrames);
  for (int i = 0; i < kTaps; ++i) {
    gainStepL[i] = (gainTargetL[i] - gainL[i]) * inv;
    gainStepR[i] = (gainTargetR[i] - gainR[i]) * inv;
  }
  bloomCurrent = bloomTarget;
  rampRemaining = numFrames;
  if (!active) syncOffsets();
  active = true;
}

void BloomCloud::startAt() {
  computeGains(bloomTarget, gainL, gainR);
  for (int i = 0; i < kTaps; ++i) {
    gainTargetL[i] = gainL[i];
    gainTargetR[i] = gainR[i];
    gainStepL[i] = gainStepR[i] = 0.0f;
  }
  bloomCurrent = bloomTarget;
  rampRemaining = 0;
  active = bloomTarget >= kMinBloom;
  syncOffsets();
}

void BloomCloud::syncOffsets() {
  offsetsStale = false;
  const int n = mask + 1;
  offsetsAt(writeIndex, n, tapDelayL, offsetL, splitL);
  offsetsAt(writeIndex, n, tapDelayR, offsetR, splitR);
}

void BloomCloud::process(float inL, float inR, float& outL, float& outR) {
  if (ringL.empty()) {  // not built: a wire
    outL = inL;
    outR = inR;
    return;
  }
  const int w = writeIndex;
  ringL[w] = inL;
  ringR[w] = inR;
  if (w < kMaxRun) [[unlikely]] {
    ringL[w + mask + 1] = inL;
    ringR[w + mask + 1] = inR;
  }
  ringsClear = false;
  if (active) {
    if (offsetsStale) [[unlikely]] syncOffsets();
    outL = sparseSum(ringL.data(), w, offsetL, gainL);
    outR = sparseSum(ringR.data(), w, offsetR, gainR);
    if (rampRemaining > 0) {
      for (int i = 0; i < kTaps; ++i) {
        gainL[i] += gainStepL[i];
        gainR[i] += gainStepR[i];
      }
      if (--rampRemaining == 0) {
        std::copy(gainTargetL, gainTargetL + kTaps, gainL);
        std::copy(gainTargetR, gainTargetR + kTaps, gainR);
        if (bloomCurrent < kMinBloom) active = false;
      }
    }
    const int next = (w + 1) & mask;
    writeIndex = next;
    if (next == 0) {
      syncOffsets();  // every tap but the direct one wraps again
    } else {
      advanceSplit(next, tapDelayL, offsetL, splitL);
      advanceSplit(next, tapDelayR, offsetR, splitR);
    }
  } else {
    outL = inL;
    outR = inR;
    writeIndex = (w + 1) & mask;
  }
}

// Taps 1..64 feed four partial sums, tap i into sum (i - 1) mod 4, each in tap order. A sum
// is built over blocks of frames held in registers across all its taps, so it is stored
// once, and the block's independent lanes hide the latency of the chain of adds.
namespace {

// Blocks of M vectors of VV from frame k on, while they fit within len: each block is held in
// registers over all count taps and stored once. Returns the first frame not done.
template <class VV, int M, bool kRamp>
[[gnu::always_inline]] inline int sumBlocks(int k, int count, float* acc, int len,
                                            const float* const* src, const float* const* gains,
                                            const float* weight) {
  constexpr int W = static_cast<int>(sizeof(VV) / sizeof(float));
  for (; k + M * W <= len; k += M * W) {
    VV a[M] = {};
    for (int j = 0; j < count; ++j) {
      const float* s = src[j] + k;
      const VV w = (VV{} + 1.0f) * weight[j];
#pragma GCC unroll 8
      for (int m = 0; m < M; ++m) {
        VV x, g = w;
        std::memcpy(&x, s + m * W, sizeof x);
        if constexpr (kRamp) std::memcpy(&g, gains[j] + k + m * W, sizeof g);
        a[m] += x * g;
      }
    }
#pragma GCC unroll 8
    for (int m = 0; m < M; ++m) std::memcpy(acc + k + m * W, &a[m], sizeof a[m]);
  }
  return k;
}

// count taps into acc over len samples: blocks of eight V-wide vectors first, then single
// V-wide ones, then four-wide ones, then single samples; every sample's sum runs over the
// taps in the same order at any width. Reads run past the ring end into its mirrored guard.
template <bool kRamp, class V>
[[gnu::always_inline]] inline void accumulateTapsAs(int count, float* acc, int len,
                                                    const float* const* src,
                                                    const float* const* gains,
                                                    const float* weight) {
  int k = sumBlocks<V, 8, kRamp>(0, count, acc, len, src, gains, weight);
  k = sumBlocks<V, 1, kRamp>(k, count, acc, len, src, gains, weight);
  if constexpr (sizeof(V) > sizeof(F4))
    k = sumBlocks<F4, 1, kRamp>(k, count, acc, len, src, gains, weight);
  for (; k < len; ++k) {
    float a = 0.0f;
    for (int j = 0; j < count; ++j) a += src[j][k] * (kRamp ? gains[j][k] : weight[j]);
    acc[k] = a;
  }
}

}  // namespace

// The gains of every sample of a ramping stretch, each tap stepping once per sample exactly
// as in process(): four taps side by side, transposed into per-tap rows. The sixteen groups
// of four step together, so that their chains of adds overlap (one group at a time waits on
// each add). Leaves the gains where process() would after len samples.
void BloomCloud::rampTable(float gain[], const float step[], int len) {
  constexpr int kGroups = (kTaps - 1) / 4;
  F4 g[kGroups], s[kGroups];
  for (int b = 0; b < kGroups; ++b) {
    g[b] = load4(gain + 1 + 4 * b);
    s[b] = load4(step + 1 + 4 * b);
  }
  for (int k = 0; k < len; k += 4) {
    const int left = len - k;
    for (int b = 0; b < kGroups; ++b) {
      F4 g0 = g[b], g1 = g0 + s[b], g2 = g1 + s[b], g3 = g2 + s[b];
      g[b] = left == 1 ? g1 : left == 2 ? g2 : left == 3 ? g3 : g3 + s[b];
      transpose(g0, g1, g2, g3);
      const int i = 1 + 4 * b;
      store4(rampGains[i] + k, g0);
      store4(rampGains[i + 1] + k, g1);
      store4(rampGains[i + 2] + k, g2);
      store4(rampGains[i + 3] + k, g3);
    }
  }
  for (int b = 0; b < kGroups; ++b) store4(gain + 1 + 4 * b, g[b]);
  float g0 = gain[0];
  for (int k = 0; k < len; ++k) {
    rampGains[0][k] = g0;
    g0 += step[0];
  }
  gain[0] = g0;
}

template <bool kRamp>
void BloomCloud::dispatchTaps(int count, float* acc, int len, const float* const* src,
                              const float* const* gains, const float* weight) const {
#if CORVANE_WIDE_LANES
  if (simd::isWide(path)) {
    simd::runWide(path, [=]() __attribute__((always_inline)) {
      accumulateTapsAs<kRamp, simd::F8>(count, acc, len, src, gains, weight);
    });
    return;
  }
#endif
  accumulateTapsAs<kRamp, F4>(count, acc, len, src, gains, weight);
}

// One channel over len samples whose input is already in the ring at w0..w0+len-1. Same
// operations in the same order as process() for every tap that can contribute; a tap with
// a gain of exactly zero (and no ramp step) only ever adds a zero to a sum that cannot be
// -0, so it is left out.
void BloomCloud::runChannel(const float* ring, int w0, int len, const int delay[], float gain[],
                            const float step[], bool ramping, float* out) {
  if (ramping) rampTable(gain, step, len);
  float(*part)[kMaxRun + 4] = partialSums;
  for (int q = 0; q < 4; ++q) {
    const float* src[kTapsPerSum];
    const float* rows[kTapsPerSum];
    float weight[kTapsPerSum];
    int count = 0;
    for (int i = q + 1; i < kTaps; i += 4) {
      // Ramping gains come from the table; its rows were taken before the step.
      const float g = ramping ? rampGains[i][0] : gain[i];
      if (g == 0.0f && !(ramping && step[i] != 0.0f)) continue;
      src[count] = ring + ((w0 - delay[i]) & mask);
      rows[count] = rampGains[i];
      weight[count] = g;
      ++count;
    }
    if (count == 0)
      std::fill(part[q], part[q] + len, 0.0f);
    else if (ramping)
      dispatchTaps<true>(count, part[q], len, src, rows, weight);
    else
      dispatchTaps<false>(count, part[q], len, src, rows, weight);
  }
  const float* now = ring + w0;  // a run never wraps past the ring end for the direct tap
  const float* p0 = part[0];
  const float* p1 = part[1];
  const float* p2 = part[2];
  const float* p3 = part[3];
  // Plain loops: they vectorise at the width in use.
  if (ramping) {
    const float* g0 = rampGains[0];
    simd::runLoops(path, [=]() __attribute__((always_inline)) {
      for (int k = 0; k < len; ++k) out[k] = now[k] * g0[k] + ((p0[k] + p1[k]) + (p2[k] + p3[k]));
    });
  } else if (gain[0] != 0.0f) {
    const float g0 = gain[0];
    simd::runLoops(path, [=]() __attribute__((always_inline)) {
      for (int k = 0; k < len; ++k) out[k] = now[k] * g0 + ((p0[k] + p1[k]) + (p2[k] + p3[k]));
    });
  } else {
    // No direct sound: now * 0 is a zero, and adding it to a sum that is never -0 is exact.
    simd::runLoops(path, [=]() __attribute__((always_inline)) {
      for (int k = 0; k < len; ++k) out[k] = (p0[k] + p1[k]) + (p2[k] + p3[k]);
    });
  }
}

void BloomCloud::processBlock(const float* inL, const float* inR, float* outL, float* outR,
                              int numFrames) {
  if (ringL.empty()) {
    for (int k = 0; k < numFrames; ++k) {
      outL[k] = inL[k];
      outR[k] = inR[k];
    }
    return;
  }
  if (numFrames > 0) ringsClear = false;
  int done = 0;
  while (done < numFrames) {
    const int w0 = writeIndex;
    // A run stops at the ring end (so the direct tap reads contiguously) and where a ramp
    // ends; ramping runs are shorter, for the gain table.
    int len = std::min({numFrames - done, maxRun, mask + 1 - w0});
    const bool ramping = active && rampRemaining > 0;
    if (ramping) len = std::min({len, rampRemaining, kRampRun});
    std::copy(inL + done, inL + done + len, ringL.data() + w0);
    std::copy(inR + done, inR + done + len, ringR.data() + w0);
    if (w0 < kMaxRun) {
      const int m = std::min(len, kMaxRun - w0);
      std::copy(inL + done, inL + done + m, ringL.data() + mask + 1 + w0);
      std::copy(inR + done, inR + done + m, ringR.data() + mask + 1 + w0);
    }
    if (active) {
      runChannel(ringL.data(), w0, len, tapDelayL, gainL, gainStepL, ramping, outL + done);
      runChannel(ringR.data(), w0, len, tapDelayR, gainR, gainStepR, ramping, outR + done);
      if (ramping) {
        rampRemaining -= len;
        if (rampRemaining == 0) {
          std::copy(gainTargetL, gainTargetL + kTaps, gainL);
          std::copy(gainTargetR, gainTargetR + kTaps, gainR);
          if (bloomCurrent < kMinBloom) active = false;
        }
      }
    } else {
      std::copy(ringL.data() + w0, ringL.data() + w0 + len, outL + done);
      std::copy(ringR.data() + w0, ringR.data() + w0 + len, outR + done);
    }
    writeIndex = (w0 + len) & mask;
    done += len;
  }
  offsetsStale = true;  // process() brings them up to date when it runs next
}
