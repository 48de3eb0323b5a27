#pragma once
// Cloudy's attack smearing: a sparse stereo FIR of 65 taps over the first 0.4 s (tap 0 the
// direct path), positions and signs seeded at build. Bloom sets a sin^2 fade-in window over
// the taps; the gains are normalised per channel and move only by a linear ramp across one
// chunk (or directly at a voice start).
//
// Cost per stereo sample: one branch while inactive (a pass-through); 130 multiply-adds
// while active, plus 130 adds during a ramp. Gain design (65 sines and powers per channel)
// once per chunk, only when Bloom moved. Allocates only in build().

#include <vector>

#include "engine/SimdTypes.h"

class BloomCloud {
 public:
  static constexpr int kTaps = 65;
  // Below this Bloom the cloud is a plain wire.
  static constexpr double kMinBloom = 0.002;

  // Rings and seeded taps for the rate; leaves the cloud reset. Not for the audio thread.
  void build(double sampleRate);
  // Rings zeroed, direct tap only, Bloom marked as not yet computed, inactive.
  void reset();
  // Normalised tap gains of both channels for a Bloom amount 0..1.
  void computeGains(double bloom, float gainsL[kTaps], float gainsR[kTaps]) const;
  // Once per chunk: when Bloom moved, ramp the gains linearly to the new design over
  // exactly numFrames samples.
  void startRamp(int numFrames);
  void process(float inL, float inR, float& outL, float& outR);
  // numFrames samples at once, bit-identical to as many process() calls but tap by tap over
  // contiguous runs, so the multiply-adds vectorise (about a sixth of the instructions).
  // Outputs may alias inputs.
  void processBlock(const float* inL, const float* inR, float* outL, float* outR, int numFrames);

  // bloomTarget = clamp(x, 0, 1).
  void setBloom(double x);
  // Voice start: the gains jump to the design for bloomTarget, no ramp.
  void startAt();

  // N entries each, N a power of two, then a copy of the first kMaxRun entries, so that a
  // run reads every tap contiguously.
  std::vector<float> ringL, ringR;
  int mask = 0;                     // N - 1
  int writeIndex = 0;
  bool ringsClear = true;  // nothing written since the rings were last zeroed

  double tapSecondsL[kTaps] = {}, tapSecondsR[kTaps] = {};
  int tapDelayL[kTaps] = {}, tapDelayR[kTaps] = {};
  float tapSignL[kTaps] = {}, tapSignR[kTaps] = {};

  alignas(16) float gainL[kTaps] = {1.0f};
  alignas(16) float gainR[kTaps] = {1.0f};
  alignas(16) float gainTargetL[kTaps] = {1.0f};
  alignas(16) float gainTargetR[kTaps] = {1.0f};
  alignas(16) float gainStepL[kTaps] = {};
  alignas(16) float gainStepR[kTaps] = {};

  double bloomTarget = 0.4;
  double bloomCurrent = 0.0;
  int rampRemaining = 0;
  bool active = false;
  simd::Path path = simd::Path::Sse2;  // set by build() from the CPU

  // Read offsets relative to the write index: -delay for the taps 1..split-1 that sit at or
  // after the ring start, N - delay for the rest, which have wrapped. Tap delays never
  // decrease with the index, so one split per channel tracks the wrap and reads need no mask.
  int splitL = 1, splitR = 1;
  bool offsetsStale = false;  // processBlock() moved the write index on
  alignas(16) int offsetL[kTaps] = {};
  alignas(16) int offsetR[kTaps] = {};
  // Longest run processBlock() writes before reading: the ring must still hold the oldest
  // sample the longest tap needs.
  static constexpr int kMaxRun = 512;
  static constexpr int kRampRun = 64;  // runs while the gains ramp (one table row each)
  int maxRun = 1;
  // Scratch of processBlock(): the four partial sums of a run and, while ramping, every
  // tap's gain at every sample of the run.
  alignas(16) float partialSums[4][kMaxRun + 4] = {};
  alignas(16) float rampGains[kTaps][kRampRun + 4] = {};

 private:
  void syncOffsets();
  static constexpr int kTapsPerSum = (kTaps - 1) / 4;
  template <bool kRamp>
  void dispatchTaps(int count, float* acc, int len, const float* const* src,
                    const float* const* gains, const float* weight) const;
  void rampTable(float gain[], const float step[], int len);
  void runChannel(const float* ring, int w0, int len, const int delay[], float gain[],
                  const float step[], bool ramping, float* out);
};
