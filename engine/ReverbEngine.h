#pragma once
// The whole stereo reverb: DC blocker, gliding pre-delay, Flare, three crossfaded mode
// voices, Dual Horizon, wind follower and output stage. Allocates only in prepare().
// Touched only from the host's reset and process callbacks: no locks, no atomics.
//
// A chunk is rendered stage by stage over sub-blocks of at most kMaxSubBlock frames. A
// sub-block ends where a fading voice goes idle, so the voice that follows starts on the
// very next sample; the output does not depend on the sub-block length.

#include <vector>

#include "engine/DspCommon.h"
#include "engine/EngineSettings.h"
#include "engine/HorizonNetwork.h"
#include "engine/ModeVoice.h"
#include "engine/OutputStage.h"

class ReverbEngine {
 public:
  static constexpr int kMaxSubBlock = 512;
  // subBlockFrames (clamped to 1..kMaxSubBlock) only changes how the work is split.
  explicit ReverbEngine(int subBlockFrames = kMaxSubBlock);

  void prepare(double sampleRate);
  void resetToSettings(const EngineSettings& s);
  void setSettings(const EngineSettings& s);
  // numFrames of float audio; inputs and outputs are distinct arrays.
  void processChunk(const float* inL, const float* inR, float* outL, float* outR, int numFrames);

  bool isPrepared() const { return prepared; }
  // The path prepare() chose for the plain loops, never a fused one (the driver follows it).
  simd::Path simdPath() const { return path; }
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
  // The audio held by everything that feeds the wet sum (input stage, voices, Dual Horizon)
  // and the wind follower, cleared after a fault; settings, smoothers and voice states stay.
  void clearAfterFault();
  // clearAfterFault, and the n samples of l and r (a sub-block's scratch) dropped.
  void dropFault(float* l, float* r, int n);
  // Both arrays' n samples within the fault limit, checked at the path's width.
  bool bothWithinFaultLimit(const float* a, const float* b, int n) const;
  void snapSmoothers();
  void startVoice(int index, int mode, bool immediate);
  void scheduleRequestedMode();

  // The stages of one sub-block of n frames; see processChunk. The first tracks the fading
  // voices' gains over up to n frames (into fadeGains) and returns the frames before the
  // first of them goes idle, that frame included.
  int trackFadesOut(int n);
  template <bool kGliding>
  void inputStage(const float* inL, const float* inR, int n);
  bool flareStage(int n);
  bool voiceStage(int n, bool boostInput);
  void horizonStage(int n);
  void windStage(int n, bool frozenEclipse);
  enum ToneCase { kToneMoving, kToneSettled, kToneTransparent };
  template <int kTone, bool kStereoMoving>
  void outputStage(const float* dryL, const float* dryR, float* outL, float* outR, int n,
                   float sideLiftAmount);
  // outputStage for a tone case known only at run time.
  template <bool kStereoMoving>
  void outputStageFor(int tone, const float* dryL, const float* dryR, float* outL, float* outR,
                      int n, float sideLiftAmount);

  double sampleRate_ = 48000.0;
  bool prepared = false;
  simd::Path path = simd::Path::Sse2;  // the path the plain loops are built for (unfused)
  EngineSettings settings;
  PreDelayRing preDelayL, preDelayR;
  double dcCoefL = 0.9995, dcCoefR = 0.9995;
  float dcInPrevL = 0.0f, dcInPrevR = 0.0f;
  dsp::FourStepPole dcPoleL, dcPoleR;  // the DC blockers' recursions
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

  int subBlock = kMaxSubBlock;
  // The Dual Horizon spread and pick-up as weight vectors: even lines carry the left
  // channel, odd lines the right.
  float horizonInL[8] = {}, horizonInR[8] = {}, horizonOutL[8] = {}, horizonOutR[8] = {};

  // Scratch for one sub-block.
  alignas(16) float preL[kMaxSubBlock] = {}, preR[kMaxSubBlock] = {};
  alignas(16) float boost[kMaxSubBlock] = {};  // float(1 + E), 1 where the Flare is idle
  alignas(16) float gainShape[kMaxSubBlock] = {};
  // Per voice: its gains over the sub-block while it fades out or in, its send's likewise,
  // and the frame on which a fading voice reaches 0 (-1: not within the track).
  alignas(16) double fadeGains[3][kMaxSubBlock] = {};
  alignas(16) double sendLevels[kMaxSubBlock] = {};
  int fadeEndsAt[3] = {-1, -1, -1};
  alignas(16) float voiceInL[kMaxSubBlock] = {}, voiceInR[kMaxSubBlock] = {};
  alignas(16) float voiceOutL[kMaxSubBlock] = {}, voiceOutR[kMaxSubBlock] = {};
  alignas(16) float wetL[kMaxSubBlock] = {}, wetR[kMaxSubBlock] = {};
  alignas(16) float unity[kMaxSubBlock] = {};
  alignas(16) float horizonGain[kMaxSubBlock] = {};
  alignas(16) float horizonL[kMaxSubBlock] = {}, horizonR[kMaxSubBlock] = {};
};
