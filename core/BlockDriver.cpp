#include "core/BlockDriver.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "engine/EngineSettings.h"
#include "engine/SimdTypes.h"

#if defined(__SSE__) || defined(_M_X64) || defined(__x86_64__)
#include <xmmintrin.h>
#define CORVANE_HAS_MXCSR 1
#endif

namespace {

// Flush-to-zero and denormals-are-zero for the scope, the caller's mode back on every exit.
class DenormalGuard {
 public:
#if CORVANE_HAS_MXCSR
  DenormalGuard() : mSaved(_mm_getcsr()) { _mm_setcsr(mSaved | 0x8040u); }
  ~DenormalGuard() { _mm_setcsr(mSaved); }

 private:
  unsigned mSaved;
#endif
};

// Sign-free bits, compared as signed integers (no bias needed in the vector compares).
inline int32_t magnitudeBits(float f) {
  int32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits & 0x7FFFFFFF;
}

// Bits of kMaxInput; a NaN or an infinity has larger ones.
constexpr int32_t kMaxInputBits = 0x47800000;
static_assert(BlockDriver::kMaxInput == 65536.0f, "kMaxInputBits spells kMaxInput");

// The test follows the narrowing, so a double too large for float is caught as an infinity.
// 65536.001 rounds to 65536.0f and is kept.
inline float toEngineInput(double x) {
  const float f = static_cast<float>(x);
  return magnitudeBits(f) > kMaxInputBits ? 0.0f : f;
}
inline float toEngineInput(float f) { return toEngineInput(static_cast<double>(f)); }

// Bits of kOutputFloor.
constexpr int32_t kOutputFloorBits = 0x26800000;
static_assert(BlockDriver::kOutputFloor == 0x1p-50f, "kOutputFloorBits spells kOutputFloor");

// A mask instead of a select, so the float-to-double copy vectorises too.
inline float aboveFloor(float f) {
  int32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  // Negating the comparison gives a mask of all ones or zero: a sample of exactly 2^-50 passes
  // whole, a smaller one of either sign becomes +0.
  bits &= -static_cast<int32_t>((bits & 0x7FFFFFFF) >= kOutputFloorBits);
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// One channel into the engine's chunk buffer; branch-free so it runs vectorised.
template <typename Sample>
[[gnu::always_inline]] inline void copyIn(const Sample* src, float* dst, int n) {
  if (!src) {
    std::fill(dst, dst + n, 0.0f);
    return;
  }
  for (int i = 0; i < n; ++i) dst[i] = toEngineInput(src[i]);
}

// Frames at the end of the chunk whose two samples are exactly zero.
int trailingSilentFrames(const float* l, const float* r, int n) {
  int i = n;
  while (i > 0 && l[i - 1] == 0.0f && r[i - 1] == 0.0f) --i;
  return n - i;
}

// Frames at the end of the chunk below the quiet level in both channels.
int trailingQuietFrames(const float* l, const float* r, int n) {
  int i = n;
  while (i > 0 && std::fabs(l[i - 1]) < BlockDriver::kQuietLevel &&
         std::fabs(r[i - 1]) < BlockDriver::kQuietLevel)
    --i;
  return n - i;
}

// Whether any sample of the channel is not zero (-0 counts as zero). Branch-free, with the
// sign dropped once at the end, so it runs vectorised.
template <typename Sample>
bool anyNonZero(const Sample* x, int n) {
  typedef std::conditional_t<sizeof(Sample) == 4, uint32_t, uint64_t> Bits;
  Bits bits = 0;
#pragma GCC unroll 8
  for (int i = 0; i < n; ++i) {
    Bits b;
    std::memcpy(&b, x + i, sizeof b);
    bits |= b;
  }
  return static_cast<Bits>(bits << 1) != 0;
}

// Zeros, written as a loop of vector stores rather than a string instruction (GCC would
// otherwise turn the loop into a memset call).
#if defined(__clang__)
#define CORVANE_NO_MEMSET_PATTERN
#else
#define CORVANE_NO_MEMSET_PATTERN __attribute__((optimize("no-tree-loop-distribute-patterns")))
#endif
template <typename Sample>
CORVANE_NO_MEMSET_PATTERN void fillZeros(Sample* x, int n) {
#pragma GCC unroll 8
  for (int i = 0; i < n; ++i) x[i] = Sample(0);
}

template <typename Sample>
[[gnu::always_inline]] inline void copyOut(const float* src, Sample* dst, int n) {
  for (int i = 0; i < n; ++i) dst[i] = static_cast<Sample>(aboveFloor(src[i]));
}

}  // namespace

void BlockDriver::reset(double sampleRate, const ParamSnapshot& values) {
  // A NaN rate compares unequal to everything, so it always re-prepares.
  if (!mEngine.isPrepared() || !(sampleRate == mLastPreparedRate)) {
    mEngine.prepare(sampleRate);
    mLastPreparedRate = sampleRate;
  }
  EngineSettings settings;
  mapSnapshotToSettings(values, settings);
  mEngine.resetToSettings(settings);
  mFlareActive = false;
  mAsleep = false;
  mSilentInputFrames = 0;
  mQuietOutputFrames = 0;
}

void BlockDriver::setSleepAllowed(bool allowed) {
  mSleepAllowed = allowed;
  if (!allowed && mAsleep) wake(mSleepSettings);
}

void BlockDriver::wake(const EngineSettings& settings) {
  mEngine.resetToSettings(mSleepSettings);
  mEngine.setSettings(settings);
  mAsleep = false;
  mSilentInputFrames = 0;
  mQuietOutputFrames = 0;
}

void BlockDriver::trackIdle(const float* inL, const float* inR, const float* outL,
                            const float* outR, int n, const ParamSnapshot& values,
                            const EngineSettings& settings) {
  // Loud chunks end loud, so both counts usually stop at the last frame.
  const int silent = trailingSilentFrames(inL, inR, n);
  mSilentInputFrames = silent == n ? mSilentInputFrames + n : silent;
  const int quiet = trailingQuietFrames(outL, outR, n);
  mQuietOutputFrames = quiet == n ? mQuietOutputFrames + n : quiet;
  if (!mSleepAllowed || mQuietOutputFrames < static_cast<int64_t>(mEngine.sampleRate())) return;
  if (tailIsInfinite(values) || mEngine.isFlareActive()) return;
  if (mSilentInputFrames <= tailLengthSamples(values, mEngine.sampleRate())) return;
  mAsleep = true;
  mSleepSettings = settings;
  mSleepValues = values;
}

template <typename Sample>
void BlockDriver::processBlock(const Sample* const* inputs, int nIn, Sample* const* outputs,
                               int nOut, int nFrames, const ParamSnapshot& values) {
  if (nFrames <= 0) return;
  DenormalGuard guard;

  if (!mEngine.isPrepared()) {
    if (outputs)
      for (int c = 0; c < nOut; ++c)
        if (outputs[c]) std::fill(outputs[c], outputs[c] + nFrames, Sample(0));
    return;
  }

  const Sample* in0 = (inputs && nIn > 0) ? inputs[0] : nullptr;
  const Sample* in1 = (inputs && nIn > 1) ? inputs[1] : in0;
  Sample* out0 = (outputs && nOut > 0) ? outputs[0] : nullptr;
  Sample* out1 = (outputs && nOut > 1) ? outputs[1] : nullptr;
  const bool rendered = outputs && nOut > 0 && (out0 || out1);

  // Asleep, unchanged settings and an all-zero host input: zeros out, nothing else.
  if (mAsleep && rendered && std::memcmp(values.data(), mSleepValues.data(), sizeof values) == 0 &&
      !(in0 && anyNonZero(in0, nFrames)) && !(in1 && anyNonZero(in1, nFrames))) {
    if (out0) fillZeros(out0, nFrames);
    if (out1) fillZeros(out1, nFrames);
    return;
  }

  // The mapping is pure: unchanged values map as last time.
  if (!mMappedValid || std::memcmp(values.data(), mMappedValues.data(), sizeof values) != 0) {
    mapSnapshotToSettings(values, mMapped);
    mMappedValues = values;
    mMappedValid = true;
  }
  const EngineSettings& settings = mMapped;
  if (!mAsleep) mEngine.setSettings(settings);

  if (rendered) {
    float* inL = mChunkBuffers[0];
    float* inR = mChunkBuffers[1];
    float* outL = mChunkBuffers[2];
    float* outR = mChunkBuffers[3];
    for (int offset = 0; offset < nFrames; offset += kChunkFrames) {
      const int n = std::min(kChunkFrames, nFrames - offset);
      simd::runLoops(mEngine.simdPath(), [=]() __attribute__((always_inline)) {
        copyIn(in0 ? in0 + offset : nullptr, inL, n);
        copyIn(in1 ? in1 + offset : nullptr, inR, n);
      });
      if (mAsleep) {
        // A Flare switched on runs its envelope, so it wakes the engine too.
        if (anyNonZero(inL, n) || anyNonZero(inR, n) || (settings.flare && !mSleepSettings.flare))
          wake(settings);
      }
      if (mAsleep) {
        std::fill(outL, outL + n, 0.0f);
        std::fill(outR, outR + n, 0.0f);
      } else {
        mEngine.processChunk(inL, inR, outL, outR, n);
        trackIdle(inL, inR, outL, outR, n, values, settings);
      }
      simd::runLoops(mEngine.simdPath(), [=]() __attribute__((always_inline)) {
        if (nOut > 1) {
          if (out0) copyOut(outL, out0 + offset, n);
          if (out1) copyOut(outR, out1 + offset, n);
        } else if (out0) {
          for (int i = 0; i < n; ++i)
            out0[offset + i] = static_cast<Sample>(aboveFloor((outR[i] + outL[i]) * 0.5f));
        }
      });
    }
  }
  if (mAsleep) {
    mSleepSettings = settings;
    mSleepValues = values;
  }
  mFlareActive = mEngine.isFlareActive();
}

void BlockDriver::process(const double* const* inputs, int nIn, double* const* outputs, int nOut,
                          int nFrames, const ParamSnapshot& values) {
  processBlock(inputs, nIn, outputs, nOut, nFrames, values);
}

void BlockDriver::process(const float* const* inputs, int nIn, float* const* outputs, int nOut,
                          int nFrames, const ParamSnapshot& values) {
  processBlock(inputs, nIn, outputs, nOut, nFrames, values);
}

bool tailIsInfinite(const ParamSnapshot& v) {
  return v[kFreeze] >= 0.5 && static_cast<int>(v[kMode]) == 2;
}

int64_t tailLengthSamples(const ParamSnapshot& v, double sampleRate) {
  double t;
  if (tailIsInfinite(v)) {
    t = 60.0;
  } else {
    t = v[kDecay] + 0.65;
    if (v[kDualHorizon] > 0.0) t = std::max(t, v[kDecay] * v[kHorizonRatio] + 0.65);
    t += v[kFlareRelease] * 0.001;
  }
  const double samples = (std::min(t, 120.0) + 0.25) * sampleRate;
  if (!(samples > 0.0)) return 0;
  return static_cast<int64_t>(samples);
}
