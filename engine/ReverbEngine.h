#pragma once
// The whole stereo reverb: DC blocker, gliding pre-delay, Flare, three crossfaded mode
// voices, Dual Horizon, wind follower and output stage. Allocates only in prepare().
// Touched only from the host's reset and process callbacks: no locks, no atomics.

#include <vector>

#include "engine/DspCommon.h"
#include "engine/EngineSettings.h"
#include "engine/HorizonNetwork.h"
#include "engine/ModeVoice.h"
#include "engine/OutputStage.h"

class ReverbEngine {
 public:
  ReverbEngine();

  void prepare(double sampleRate);
  void resetToSettings(const EngineSettings& s);
  void setSettings(const EngineSettings& s);
  // numFrames of float audio; inputs and outputs are distinct arrays.
  void processChunk(const float* inL, const float* inR, float* outL, float* outR, int numFrames);

  bool isPrepared() const { return prepared; }
  double sampleRate() const { return sampleRate_; }
  bool isFlareActive() const { return flare.state != 0; }

  // Read-only views for tests and tools.
  const ModeVoice& voice(int i) const { return voices[i]; }
  int currentVoiceIndex() const { return currentVoice; }
  bool isDualHorizonActive() const { return dualHorizonActive; }
  double flareLevel() const { return flare.level; }
  double windRatio() const { return windFollower.ratio; }
  double preDelaySamples() const { return preDelaySmoother.current; }
  const GravityFilter& gravityFilter() const { return gravity; }

 private:
  struct PreDelayRing {
    std::vector<float> buffer;
    int length = 0;
    int mask = 0;
    int writeIndex = 0;
  };
  struct FlareEnvelope {
    double sampleRate = 48000.0;
    double level = 0.0;
    double riseStep = 0.0;
    double releaseStep = 0.0;
    int state = 0;  // 0 idle, 1 rising, 2 falling
  };
  struct WindFollower {
    double sampleRate = 48000.0;
    double inCoef = 0.0, outCoef = 0.0, upCoef = 0.0, downCoef = 0.0;
    double inPower = 0.0, outPower = 0.0, ratio = 0.0;
  };
  struct LevelGlide {
    double coefficient = 0.0;
    double current = 0.0;
    double target = 0.0;
  };

  void reset();
  void snapSmoothers();
  void startVoice(int index, int mode, bool immediate);
  void scheduleRequestedMode();

  double sampleRate_ = 48000.0;
  bool prepared = false;
  EngineSettings settings;
  PreDelayRing preDelayL, preDelayR;
  double dcCoefL = 0.9995, dcCoefR = 0.9995;
  float dcInPrevL = 0.0f, dcOutPrevL = 0.0f, dcInPrevR = 0.0f, dcOutPrevR = 0.0f;
  ToneTilt toneL, toneR;
  ModeVoice voices[3];
  int currentVoice = -1;
  int requestedMode = kFullSun;
  int voiceSerial = 0;
  double fadeInStep = 0.0;
  double sendDownStep = 0.0;
  double forcedFadeRate = 0.0;
  dsp::OnePoleSmoother preDelaySmoother, mixSmoother, widthSmoother, outputSmoother, toneSmoother;
  GravityFilter gravity;
  FlareEnvelope flare;
  WindFollower windFollower;
  HorizonNetwork dualHorizon;
  LevelGlide dualHorizonLevel;
  float dualHorizonSigns[8] = {1, -1, -1, -1, -1, 1, -1, 1};
  bool dualHorizonActive = false;
  dsp::OnePoleSmoother windSmoother;
  bool previousFlare = false;
  SideLift sideLift;

  // The mix angle's cosine and sine, kept while the smoothed mix does not move.
  double mixAngleFor = -1.0, dryGain = 1.0, wetGain = 0.0;
};
