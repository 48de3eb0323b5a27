#pragma once
// The whole stereo reverb: pre-delay, Flare, three crossfaded mode voices, Dual Horizon,
// wind follower and output stage. Allocates only in prepare().

#include "engine/EngineSettings.h"

class ReverbEngine {
 public:
  ReverbEngine() = default;

  void prepare(double sampleRate);
  void resetToSettings(const EngineSettings& s);
  void setSettings(const EngineSettings& s);
  // numFrames of float audio; inputs and outputs are distinct arrays.
  void processChunk(const float* inL, const float* inR, float* outL, float* outR, int numFrames);

  bool isPrepared() const { return prepared_; }
  double sampleRate() const { return sampleRate_; }
  bool isFlareActive() const { return false; }

 private:
  double sampleRate_ = 48000.0;
  bool prepared_ = false;
  EngineSettings settings_;
};
