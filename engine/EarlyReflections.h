#pragma once
// The first 5 to 73 ms of discrete echoes: 16 seeded taps per channel on a ring of the
// voice's raw input, each with a fixed sign and a decaying, energy-normalised gain. Size
// scales the tap times; a tap that has to move glides there at a bounded speed with
// four-point interpolation, and each group of four taps returns to plain integer reads
// once all four have arrived.
//
// Cost per stereo sample: 32 taps read in groups of four (settled groups: four plain loads
// and four multiply-adds); glide bookkeeping once per 16 samples, skipped when every tap
// is settled. Allocates only in prepare().

#include <cstdint>
#include <vector>

#include "engine/SimdTypes.h"

class EarlyReflections {
 public:
  static constexpr int kTaps = 16;
  static constexpr int kGroups = kTaps / 4;
  // Largest whole-sample delay a 16.16 position can hold with room for interpolation.
  static constexpr int kMaxDelaySamples = 32767 - 8;

  // Builds the tap tables and the rings for the rate, computes the gains and snaps the taps
  // to Size scale 1. Not for the audio thread.
  void prepare(double sampleRate);
  // Every tap jumps to its target: no glide, integer reads.
  void snapTaps();
  // sizeScale 0.1..2.6 (clamped); tap times scale by sizeScale^0.85. The first call after
  // prepare() snaps, later calls glide.
  void setTimeScale(double sizeScale);
  // Decay constant of the tap gains, 5..400 ms (clamped); recomputes the gains.
  void setDecay(double ms);
  // One stereo sample into the rings; call before read() in the same sample.
  void write(float l, float r);
  // Advances the glides; once per 16 samples.
  void updateGlides();
  // The reflections of the sample just written.
  void read(float& l, float& r);

  // Voice reset: rings zeroed, tables and gains kept, taps snapped, glide clock restarted.
  void clear();
  // One sample: glide update when due (every 16 samples), write, read.
  void process(float inL, float inR, float& outL, float& outR);
  // numFrames samples at once, bit-identical to as many process() calls; settled taps run
  // over contiguous stretches so their multiply-adds vectorise. Outputs may alias inputs.
  void processBlock(const float* inL, const float* inR, float* outL, float* outR, int numFrames);

  double sampleRate = 0.0;
  double glideCoef = 0.0;
  double decayMs = 40.0;

  double tapMsL[kTaps] = {}, tapMsR[kTaps] = {};
  float signL[kTaps] = {}, signR[kTaps] = {};
  alignas(16) float gainL[kTaps] = {};
  alignas(16) float gainR[kTaps] = {};
  double targetL[kTaps] = {}, targetR[kTaps] = {};
  double currentL[kTaps] = {}, currentR[kTaps] = {};
  alignas(16) int32_t posL[kTaps] = {};
  alignas(16) int32_t posR[kTaps] = {};
  alignas(16) int32_t stepL[kTaps] = {};
  alignas(16) int32_t stepR[kTaps] = {};
  // Whole delay + 1 of each arrived tap: its read offset behind the write index.
  alignas(16) int readDelayL[kTaps] = {};
  alignas(16) int readDelayR[kTaps] = {};
  bool settledL[kGroups] = {true, true, true, true};
  bool settledR[kGroups] = {true, true, true, true};
  int blockCounter = 0;
  bool timesInitialised = false;
  double timeScaleFor = 0.0;  // the scale the targets were last set from
  // True while every tap sits on its target, so the glide update has nothing to do.
  bool glidesIdle = true;

  // N + 4 slots; slots N..N+2 mirror 0..2 so four-point reads never wrap.
  std::vector<float> ringL, ringR;
  int ringSize = 0;  // N, a power of two
  int mask = 0;      // N - 1
  int writeIndex = 0;
  bool ringsClear = true;  // nothing written since the rings were last zeroed
  // Frames of zeros (of either sign, in both rings) the rings end with, up to ringSize: a
  // stretch whose every read falls on them sums to +0 without reading (a faded voice).
  int zeroRun = 0;

  // Longest block stretch: written ahead of its reads, so bounded by the ring's spare room.
  static constexpr int kMaxRun = 512;
  int maxRun = 1;
  // Interpolated reads of gliding taps during one stretch (4 spare slots for the last block).
  alignas(16) float glideScratch[kTaps][kMaxRun + 4] = {};
  // The four partial sums of a stretch between the two halves of the eight-wide sums.
  alignas(32) float partialSums[4][kMaxRun + 4] = {};
  simd::Path path = simd::Path::Sse2;  // set by prepare() from the CPU

 private:
  void computeGains();
  void writeSample(float l, float r);
  void readSample(float& l, float& r);
  void writeStretch(const float* l, const float* r, int len);
  // Whether every read of a stretch of len frames just written falls on zeros.
  bool readsOnlyZeros(int len) const;
  void glideTap(const float* ring, int w0, int len, int32_t& pos, int32_t step, float gain,
                float* out) const;
  void runChannel(const float* ring, int w0, int len, int32_t pos[], const int32_t step[],
                  const int readDelay[], const float gain[], const bool settled[], float* out);
};
