#pragma once
// The feedback delay network shared by the 16-line late network and the 8-line Dual Horizon
// network: modulated fractional-delay lines, an optional short allpass inside each line,
// per-line one-pole damping designed from the decay time, a Hadamard feedback matrix,
// delay-length glides and a lossless freeze.
//
// Per-line state is kept as plain arrays of kLines values so that the per-sample path runs
// as vector code over groups of four or eight lines; the fused paths also run eight frames
// of a line at once where the reads allow it, with the same bits. Control work
// (modulation, glides, filter design) runs once every 16 samples.
//
// Traits supplies: kLines (a multiple of 4, a power of two), kHasAllpasses, kSigns[kLines],
// baseDelaysSeconds(double out[kLines]) and the construction values kInitial*.

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/SimdTypes.h"

namespace fdn_detail {
using simd::F4;
}  // namespace fdn_detail

template <class Traits>
class FeedbackNetwork {
 public:
  static constexpr int kLines = Traits::kLines;
  static_assert(kLines >= 4 && kLines % 4 == 0 && (kLines & (kLines - 1)) == 0,
                "lines come in groups of four and the Hadamard needs a power of two");

  // Allocates every ring for the rate; the only place that allocates. Ends with reset().
  void prepare(double sampleRate);
  // Clears the audio state and re-seeds the modulation; the same every time.
  void reset();
  // Jumps every glide (delays, gains, damping, depth, reads) to its target.
  void snap();

  // Setters: values are clamped by the callers except where noted. Each design input that
  // changes marks the loop design for recomputation at the next control update.
  void setDelayScale(double scale);  // clamped to 0.1..2.5 here
  void setDecay(double seconds);
  void setDamping(double refSeconds, double floor, double bass);
  void setModulation(double depthMsValue, double rate);  // depth clamped to 0..8 ms, rate >= 0
  void setFreeze(bool on);
  void setReplace(double amount);

  // One sample: kLines inputs in, kLines outputs (the line reads after the allpasses).
  void process(const float in[kLines], float out[kLines]);

  // numFrames samples with the stereo spread and pick-up folded in: line j takes
  // (inR[i] * inWeightsR[j] + inL[i] * inWeightsL[j]) * gain[i], and outL[i] / outR[i] are
  // the weighted sums of the line outputs over four-line partial sums
  // ((s0 + s1) + (s2 + s3)), s_k summing lines k, k + 4, ... in order.
  void processBlock(const float* inL, const float* inR, const float* gain,
                    const float inWeightsL[kLines], const float inWeightsR[kLines],
                    const float outWeightsL[kLines], const float outWeightsR[kLines],
                    float* outL, float* outR, int numFrames);

  // The pole p in [0, 0.98] of y = (1 - p) x + p y whose 8 kHz / 1 kHz magnitude ratio is a.
  static double onePoleForRatio(double a, double cos1k, double cos8k);

  // The instruction-set path the per-sample code runs: set by prepare() from the CPU.
  simd::Path path = simd::Path::Sse2;
  // Whether the path runs the fused kit (multiply-adds, eight frames of a line at once).
  static constexpr bool fusedKit(simd::Path p) {
    return CORVANE_WIDE_LANES && simd::isWide(p) && p != simd::Path::Avx2;
  }

  // Bytes of ring memory allocated by prepare().
  std::size_t allocatedBytes() const;

  // Ring of one line per block of (size + 4) floats; the 4 slots past the end mirror slots
  // 0..2 so a four-point read never wraps. All lines share size, mask and write index; four
  // spare zeros follow the last line.
  struct LineRings {
    std::vector<float> data;
    int size = 0;
    int mask = 0;
    int stride = 0;  // size + 4
    int writeIndex = 0;
    alignas(16) uint32_t offset[kLines] = {};  // j x stride: where line j starts
    // Inputs of the last up to 4 samples, written to the rings 4 at a time (reads are
    // always at least 4 samples old): four rows of kLines in one flat array, since they are
    // read and flushed as one run.
    alignas(16) float stage[4 * kLines] = {};
    float* line(int j) { return data.data() + static_cast<std::size_t>(j) * stride; }
    const float* line(int j) const { return data.data() + static_cast<std::size_t>(j) * stride; }
  };

  // The in-line allpasses of all lines. Frame by frame (the unfused paths): one ring of
  // frames of kLines floats (frame k holds every line's sample k), so one sample's writes
  // are contiguous vector stores. Line by line (the fused paths, which run eight frames of
  // a line at once): a ring per line of stride floats, whose 8 slots past the end mirror
  // slots 0..7 so eight frames are read without a wrap.
  struct AllpassRings {
    std::vector<float> data;
    int size = 0;  // frames
    int mask = 0;
    int stride = 0;  // floats per line when line by line, else 0
    int writeIndex = 0;
    int maxLength[kLines] = {};
    int length[kLines] = {};
    float gain = 0.5f;
    // Per line, the slot read this sample: frame by frame, its float offset; line by line,
    // its frame (the line starts at lineStart).
    alignas(16) uint32_t readOffset[kLines] = {};
    alignas(16) uint32_t lineStart[kLines] = {};
  };

  // Two quadrature oscillators and a smooth random walk per line.
  struct Oscillators {
    alignas(16) double cos1[kLines] = {}, sin1[kLines] = {}, rotCos1[kLines] = {}, rotSin1[kLines] = {};
    alignas(16) double cos2[kLines] = {}, sin2[kLines] = {}, rotCos2[kLines] = {}, rotSin2[kLines] = {};
    alignas(16) double walkPrevious[kLines] = {}, walkNext[kLines] = {};
    alignas(16) double walkPhase[kLines] = {}, walkIncrement[kLines] = {};
    uint32_t walkState[kLines] = {};
  };

  double sampleRate = 48000.0;
  alignas(16) double baseDelaySeconds[kLines] = {};
  alignas(16) double targetDelay[kLines] = {};
  alignas(16) double currentDelay[kLines] = {};
  alignas(16) uint32_t readPos[kLines] = {};  // 16.16 read distance
  alignas(16) int32_t readStep[kLines] = {};
  alignas(16) float lineGain[kLines] = {};
  alignas(16) float dampA[kLines] = {};
  alignas(16) float dampB[kLines] = {};
  alignas(16) float dampState[kLines] = {};
  alignas(16) float lineGainTarget[kLines] = {};
  alignas(16) float dampATarget[kLines] = {};
  alignas(16) float freezeLoss[kLines] = {};
  alignas(16) float signs[kLines] = {};
  alignas(16) int allpassLen[kLines] = {};
  alignas(32) double allpassLength[kLines] = {};  // allpassLen as the control update reads it

  // Design inputs and the copy the last design was marked for.
  double delayScale = Traits::kInitialDelayScale;
  double decaySeconds = Traits::kInitialDecaySeconds;
  double dampRefSeconds = Traits::kInitialDampRefSeconds;
  double dampFloor = Traits::kInitialDampFloor;
  double bassMultiplier = Traits::kInitialBassMultiplier;
  double cachedDelayScale = 0.0, cachedDecaySeconds = 0.0, cachedDampRefSeconds = 0.0;
  double cachedDampFloor = 0.0, cachedBassMultiplier = 0.0;
  bool cacheValid = false;

  double freezeTarget = 0.0;
  double freezeAmount = 0.0;  // smoothed; a voice counts as frozen above 0.5
  double freezeCoef = 0.0;
  double replace = 0.0;
  double windMultiplier = 1.0;  // 1..4, written by the engine once per chunk
  float freezeInputGain = 0.0f;
  float freezeInputGainTarget = 0.0f;

  double depthMs = Traits::kInitialDepthMs;
  double rateHz = Traits::kInitialRateHz;
  double depthTarget = 0.0;  // samples
  double depth = 0.0;        // samples, smoothed

  double depthCoef = 0.0;
  double glideCoef = 0.0;
  float gainCoef = 0.0f;

  int blockCounter = 0;
  int recomputeCountdown = 1;
  int recomputeInterval = 1;

  bool delaysInitialised = false;
  bool rateSet = false;
  bool designDirty = true;
  bool gliding = false;
  // Every current delay is on its target / every gain and pole on its target: the control
  // update has nothing to step (cleared by new targets).
  bool delaysSettled = false;
  bool gainsSettled = false;

  // The rings hold only zeros: set by reset(), cleared by anything that runs the network.
  // prepare() allocates them zeroed.
  bool ringsClear = false;
  // The fused paths may run eight frames at once (same bits as frame by frame): set by
  // prepare() when every in-line allpass is at least 7 samples long, so eight frames read
  // only what was written before them. Tests clear it to compare the two.
  bool eightFrames = false;

  LineRings lines;
  AllpassRings allpasses;
  Oscillators osc;

 private:
  // Longest read distance the ring (and the 16.16 position) can hold.
  double maxReadDistance() const {
    return static_cast<double>(std::min(lines.size - 5, 65000));
  }
  template <class K, class Io>
  void run(Io& io, int numFrames);
  template <class K, int kFreeze, class Io>
  void runSegment(Io& io, int from, int count);
  template <class K>
  void controlUpdateFor();
  void advanceFreeze();
  void processBlockSse2(const float* inL, const float* inR, const float* gain,
                        const float* inWeightsL, const float* inWeightsR,
                        const float* outWeightsL, const float* outWeightsR, float* outL,
                        float* outR, int numFrames);
  void processSse2(const float* in, float* out);
#if CORVANE_WIDE_LANES
  // The control work: the same bits on SSE2 and AVX2; the fused paths fuse it too.
  CORVANE_TARGET_AVX2 void controlUpdateAvx2();
  CORVANE_TARGET_AVX2FMA void controlUpdateFused();
#endif
  void checkDesignCache();
  void design();
  void controlUpdate();
  void controlUpdateSse2();
  template <int kDoubleLanes>
  [[gnu::always_inline]] inline void controlUpdateBody();
  void retuneOscillator(int j);
  void retuneAll();
  void modulationValues(double m[kLines]) const;
};
