#pragma once
// One complete reverb in one mode: Bloom cloud (Cloudy), input diffusers, early reflections
// and the 16-line late network, plus Radiance warmth (Full Sun) and Orbit motion (Eclipse).
// The engine crossfades up to three of them on Mode changes.

#include "engine/AllpassChain4.h"
#include "engine/BloomCloud.h"
#include "engine/DspCommon.h"
#include "engine/EarlyReflections.h"
#include "engine/EngineSettings.h"
#include "engine/LateNetwork.h"

struct OnePoleLowpass {
  double sampleRate = 0.0;
  double cutoff = 600.0;
  double a = 0.0;
  double b = 1.0;
  dsp::FourStepPole pole;
  void prepare(double sr, double hz);
};

class ModeVoice {
 public:
  enum State { kIdle = 0, kPlaying = 1, kFadingOut = 2 };

  void prepare(double sampleRate);
  void reset();
  void configureMode(int mode);
  void applySettings(const EngineSettings& s);
  // Configures, clears and settles the voice for `mode`, so it starts on its targets.
  void start(int mode, const EngineSettings& s);
  void processChunkControl(int numFrames);
  // One sample; the inputs already carry the send level and the Flare boost.
  void process(float inL, float inR, float& outL, float& outR);
  // numFrames samples, bit-identical to as many process() calls, stage by stage over
  // stretches of at most kMaxBlock frames. Outputs may alias inputs.
  void processBlock(const float* inL, const float* inR, float* outL, float* outR, int numFrames);
  static constexpr int kMaxBlock = 1024;

  // Eclipse whose late network is (smoothly) more than half frozen.
  bool isFrozenEclipse() const { return mode == kEclipse && late.freezeAmount > 0.5; }
  bool isBusy() const { return state != kIdle; }

  double sampleRate = 48000.0;
  int mode = kFullSun;
  AllpassChain4 diffuserL, diffuserR;
  int diffuserDelaysL[4] = {1, 1, 1, 1};
  int diffuserDelaysR[4] = {1, 1, 1, 1};
  float diffusion = 0.62f;
  EarlyReflections early;
  LateNetwork late;
  float erBaseLevel = 0.7f;
  float lateBaseLevel = 0.9f;
  float outputTrim = 1.0f;
  float erLevel = 0.7f;
  float lateLevel = 0.9f;
  float windDuck = 1.0f;
  double depthBaseMs = 0.35;
  double rateBaseHz = 0.5;
  BloomCloud cloud;
  float inWeightsL[16] = {}, inWeightsR[16] = {}, outWeightsL[16] = {}, outWeightsR[16] = {};
  float inScale = 0.25f, outScale = 0.25f;
  double lateInputGainTarget = 1.0;
  double lateInputGain = 1.0;
  double lateInputCoef = 0.0;
  double sizeMultiplier = 0.85;
  OnePoleLowpass warmthL, warmthR;
  double warmth = 0.0;
  double orbitRateHz = 0.0;
  double orbitIncrement = 0.0;
  double orbitPhase = 0.0;
  double orbitDepth = 0.0;

  // Scratch of processBlock(): diffused inputs, late input gains, late outputs.
  alignas(16) float blockDiffusedL[kMaxBlock] = {};
  alignas(16) float blockDiffusedR[kMaxBlock] = {};
  alignas(16) float blockLateGain[kMaxBlock] = {};
  alignas(16) float blockLateL[kMaxBlock] = {};
  alignas(16) float blockLateR[kMaxBlock] = {};
  alignas(16) double blockOrbitPhase[kMaxBlock] = {};

  // Crossfade bookkeeping, driven by the engine.
  int state = kIdle;
  int playingMode = kFullSun;
  double gain = 0.0;
  double fadeOutRate = 0.0;
  double send = 0.0;
  int serial = 0;
  bool forced = false;

 private:
  void runBlock(const float* inL, const float* inR, float* outL, float* outR, int n);
  void fillLateInputGains(int n);
};
