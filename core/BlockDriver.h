#pragma once
// Drives the engine from host blocks: the one piece of code the plug-in and the offline
// renderer share, so the two can never render differently. Framework-free.

#include <cstdint>

#include "core/ParamTable.h"
#include "engine/ReverbEngine.h"

class BlockDriver {
 public:
  static constexpr int kChunkFrames = 1024;

  // Host sample rates the engine is built for: below the lowest its filters and delays stop
  // making sense (at 10 Hz it gives non-finite output), above the highest the early
  // reflections and the Bloom cloud no longer follow the rate. The plug-in's processing
  // set-up and the offline renderer refuse other rates.
  static constexpr double kMinSampleRate = 8000.0;
  static constexpr double kMaxSampleRate = 768000.0;

  // Input samples beyond +-kMaxInput (2^16, 96 dB above full scale) are no signal but bad
  // input, processed as 0 like NaNs and infinities: squared, or summed in the feedback
  // loops, they would leave single precision.
  static constexpr float kMaxInput = 65536.0f;

  // Output samples smaller than this (2^-50, about -301 dBFS) are written as 0, so the loops'
  // anti-denormal offset never reaches the host and silence in gives exact silence out.
  static constexpr float kOutputFloor = 0x1p-50f;

  // Host reset: prepares the engine when it is unprepared or the rate changed (the only
  // place that allocates), then installs `values` unsmoothed and clears the audio state.
  void reset(double sampleRate, const ParamSnapshot& values);

  // One host block, audio thread. `inputs`/`outputs` may be null or hold null channels;
  // nIn/nOut are the connected channel counts. A mono input feeds both engine inputs; a
  // single output receives the average of the engine's two outputs. Until the first reset
  // every present output is zeroed. Non-finite input samples and those beyond kMaxInput are
  // processed as 0; output below kOutputFloor is written as 0. Sets flush-to-zero and
  // denormals-are-zero for the call and restores the caller's mode.
  void process(const double* const* inputs, int nIn, double* const* outputs, int nOut,
               int nFrames, const ParamSnapshot& values);
  void process(const float* const* inputs, int nIn, float* const* outputs, int nOut, int nFrames,
               const ParamSnapshot& values);

  bool isPrepared() const { return mEngine.isPrepared(); }
  // Flare state after the last processed block.
  bool isFlareActive() const { return mFlareActive; }
  void clearFlareActive() { mFlareActive = false; }
  double lastPreparedRate() const { return mLastPreparedRate; }
  ReverbEngine& engine() { return mEngine; }
  const ReverbEngine& engine() const { return mEngine; }

 private:
  template <typename Sample>
  void processBlock(const Sample* const* inputs, int nIn, Sample* const* outputs, int nOut,
                    int nFrames, const ParamSnapshot& values);

  ReverbEngine mEngine;
  float mChunkBuffers[4][kChunkFrames];  // input L, input R, output L, output R
  double mLastPreparedRate = 0.0;
  bool mFlareActive = false;
};

// Tail the host is told about, in samples, for the given plain values: Decay + 0.65 s (or the
// Dual Horizon decay when that is longer) + Flare Release, 60 s for a frozen Eclipse,
// capped at 120 s, plus 0.25 s.
int64_t tailLengthSamples(const ParamSnapshot& values, double sampleRate);
