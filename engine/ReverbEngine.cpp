#include "engine/ReverbEngine.h"

#include <algorithm>
#include <cmath>

using dsp::clamp;
using dsp::smoothstep;

ReverbEngine::ReverbEngine() {
  // Coefficients for the construction rate, so a stray call before prepare stays sane.
  preDelaySmoother.prepare(sampleRate_, 60.0);
  mixSmoother.prepare(sampleRate_, 20.0);
  widthSmoother.prepare(sampleRate_, 20.0);
  outputSmoother.prepare(sampleRate_, 20.0);
  toneSmoother.prepare(sampleRate_, 30.0);
  windSmoother.prepare(sampleRate_, 80.0);
}

void ReverbEngine::prepare(double sr) {
  sampleRate_ = sr;

  const int required = std::max(8 + static_cast<int>(0.251 * sr), 4) + 8;
  const int length = dsp::nextPowerOfTwo(required);
  for (PreDelayRing* ring : {&preDelayL, &preDelayR}) {
    ring->buffer.assign(length, 0.0f);
    ring->length = length;
    ring->mask = length - 1;
    ring->writeIndex = 0;
  }

  dcCoefL = dcCoefR = 1.0 - 10.0 * dsp::kPi / sr;
  toneL.prepare(sr);
  toneR.prepare(sr);
  for (ModeVoice& v : voices) v.prepare(sr);
  gravity.prepare(sr);

  flare.sampleRate = sr;
  flare.level = 0.0;
  flare.state = 0;

  windFollower.sampleRate = sr;
  windFollower.inCoef = std::exp(-1.0 / (0.04 * sr));
  windFollower.outCoef = std::exp(-1.0 / (0.4 * sr));
  windFollower.downCoef = 1.0 / (0.25 * sr);
  windFollower.inPower = windFollower.outPower = windFollower.ratio = 0.0;

  dualHorizon.prepare(sr);
  dualHorizonLevel.coefficient = std::exp(-1.0 / (0.05 * sr));
  dualHorizon.reset();
  dualHorizonLevel.current = 0.0;
  dualHorizonActive = false;

  windSmoother.prepare(sr, 80.0);
  sideLift.prepare(sr);
  preDelaySmoother.prepare(sr, 60.0);
  mixSmoother.prepare(sr, 20.0);
  widthSmoother.prepare(sr, 20.0);
  outputSmoother.prepare(sr, 20.0);
  toneSmoother.prepare(sr, 30.0);

  fadeInStep = 1.0 / (0.04 * sr);
  sendDownStep = 1.0 / (0.02 * sr);
  forcedFadeRate = 1.0 / (0.01 * sr);

  snapSmoothers();
  reset();
  prepared = true;
}

void ReverbEngine::snapSmoothers() {
  preDelaySmoother.snapTo(clamp(settings.preDelayMs, 0.0, 250.0) * 0.001 * sampleRate_);
  mixSmoother.snapTo(settings.mix);
  widthSmoother.snapTo(settings.width);
  outputSmoother.snapTo(settings.outputGain);
  toneSmoother.snapTo(settings.tone);
}

void ReverbEngine::reset() {
  for (PreDelayRing* ring : {&preDelayL, &preDelayR}) {
    std::fill(ring->buffer.begin(), ring->buffer.end(), 0.0f);
    ring->writeIndex = 0;
  }
  dcInPrevL = dcOutPrevL = dcInPrevR = dcOutPrevR = 0.0f;
  toneL.reset();
  toneR.reset();
  for (ModeVoice& v : voices) {
    v.reset();
    v.state = ModeVoice::kIdle;
    v.gain = 0.0;
  }
  gravity.reset();
  flare.level = 0.0;
  flare.state = 0;
  windFollower.inPower = windFollower.outPower = windFollower.ratio = 0.0;
  dualHorizon.reset();
  dualHorizonLevel.current = 0.0;
  dualHorizonActive = false;
  sideLift.reset();
  currentVoice = -1;
  voiceSerial = 0;
  requestedMode = std::clamp(static_cast<int>(settings.mode), 0, 2);
  startVoice(0, requestedMode, true);
}

void ReverbEngine::resetToSettings(const EngineSettings& s) {
  settings = s;
  snapSmoothers();
  // Configured before its reset snaps it, so the horizon never glides in from the lengths
  // of an earlier configuration and a render after reset is repeatable.
  dualHorizon.configure(s.decaySeconds, s.horizonRatio, s.size);
  reset();
  previousFlare = s.flare;  // a reset never fires a Flare
  const double g = clamp(s.gravity, 0.0, 1.0);
  gravity.amount = gravity.amountTarget = g;
  gravity.fade = g > 0.0 ? 1.0 : 0.0;
  windSmoother.snapTo(clamp(s.wind, 0.0, 1.0));
  setSettings(s);
}

void ReverbEngine::setSettings(const EngineSettings& s) {
  settings = s;
  requestedMode = std::clamp(static_cast<int>(s.mode), 0, 2);

  preDelaySmoother.setTarget(clamp(s.preDelayMs, 0.0, 250.0) * 0.001 * sampleRate_);
  mixSmoother.setTarget(clamp(s.mix, 0.0, 1.0));
  widthSmoother.setTarget(clamp(s.width, 0.0, 2.0));
  outputSmoother.setTarget(s.outputGain);
  toneSmoother.setTarget(clamp(s.tone, 0.0, 1.0));

  scheduleRequestedMode();
  for (ModeVoice& v : voices)
    if (v.isBusy()) v.applySettings(s);

  gravity.amountTarget = clamp(s.gravity, 0.0, 1.0);
  gravity.setFrequency(clamp(s.gravityFreqHz, 60.0, 1200.0));

  flare.riseStep = 1.0 / (clamp(s.flareRiseMs, 10.0, 4000.0) * 0.001 * sampleRate_);
  flare.releaseStep = 1.0 / (clamp(s.flareReleaseMs, 50.0, 10000.0) * 0.001 * sampleRate_);
  if (s.flare && !previousFlare) flare.state = 1;  // rises from the present level
  previousFlare = s.flare;

  windSmoother.setTarget(clamp(s.wind, 0.0, 1.0));
  windFollower.upCoef = 3.0 / (clamp(s.windTimeSeconds, 0.5, 12.0) * sampleRate_);

  dualHorizonLevel.target = clamp(s.dualHorizon, 0.0, 1.0);
  dualHorizon.configure(s.decaySeconds, s.horizonRatio, s.size);
  if (dualHorizonLevel.target > 0.0) dualHorizonActive = true;
}

void ReverbEngine::startVoice(int index, int mode, bool immediate) {
  if (currentVoice >= 0 && currentVoice != index) {
    ModeVoice& old = voices[currentVoice];
    old.state = ModeVoice::kFadingOut;
    old.forced = false;
    const bool frozen = old.playingMode == kEclipse && old.late.freezeAmount > 0.5;
    const double fadeSeconds = frozen ? 0.6 : clamp(0.2 * settings.decaySeconds, 0.3, 0.6);
    old.fadeOutRate = 1.0 / (fadeSeconds * sampleRate_);
  }
  ModeVoice& v = voices[index];
  v.configureMode(mode);
  v.reset();
  v.applySettings(settings);
  v.late.snap();
  v.early.snapTaps();
  v.lateInputGain = v.lateInputGainTarget;
  if (v.mode == kCloudy) v.cloud.startAt();
  v.state = ModeVoice::kPlaying;
  v.playingMode = mode;
  v.forced = false;
  v.gain = immediate ? 1.0 : 0.0;
  // A crossfaded start also ramps its input in, so that no tap or line of the fresh voice
  // starts on a step of the running signal.
  v.send = immediate ? 1.0 : 0.0;
  v.serial = ++voiceSerial;
  currentVoice = index;
}

void ReverbEngine::scheduleRequestedMode() {
  if (currentVoice >= 0 && voices[currentVoice].playingMode == requestedMode) return;
  for (int i = 0; i < 3; ++i)
    if (!voices[i].isBusy()) {
      startVoice(i, requestedMode, false);
      return;
    }
  // All three busy: hurry the oldest fading voice out; the start follows when it is idle.
  int oldest = -1;
  for (int i = 0; i < 3; ++i)
    if (voices[i].state == ModeVoice::kFadingOut &&
        (oldest < 0 || voices[i].serial < voices[oldest].serial))
      oldest = i;
  if (oldest < 0 || voices[oldest].forced) return;
  voices[oldest].forced = true;
  voices[oldest].fadeOutRate = std::max(voices[oldest].fadeOutRate, forcedFadeRate);
}

void ReverbEngine::processChunk(const float* inL, const float* inR, float* outL, float* outR,
                                int n) {
  if (n <= 0) return;

  const bool windOn = windSmoother.target > 0.0 || windSmoother.current > 1e-6;
  const bool frozenEclipse = currentVoice >= 0 && voices[currentVoice].isFrozenEclipse();
  const double windAmount = windOn ? windSmoother.current * windFollower.ratio : 0.0;
  for (ModeVoice& v : voices) {
    if (!v.isBusy()) continue;
    const double m = clamp(windAmount, 0.0, 1.0);
    v.windDuck = static_cast<float>(1.0 - 0.6 * m);
    v.late.windMultiplier = clamp(1.0 + 2.0 * m, 1.0, 4.0);
    v.processChunkControl(n);
  }
  dualHorizon.setFreeze(frozenEclipse);
  const float sideLiftAmount = static_cast<float>(0.6 * windAmount);
  const float dcL = static_cast<float>(dcCoefL), dcR = static_cast<float>(dcCoefR);
  const int pdMask = preDelayL.mask;
  float* const pdL = preDelayL.buffer.data();
  float* const pdR = preDelayR.buffer.data();

  for (int i = 0; i < n; ++i) {
    const double pd = preDelaySmoother.step();

    // DC blocker; the raw inputs are the dry signal.
    const float xL = inL[i], xR = inR[i];
    const float yL = dcL * dcOutPrevL + (xL - dcInPrevL);
    const float yR = dcR * dcOutPrevR + (xR - dcInPrevR);
    dcInPrevL = xL;
    dcOutPrevL = yL;
    dcInPrevR = xR;
    dcOutPrevR = yR;

    // Pre-delay, linear interpolation along the gliding length.
    int w = preDelayL.writeIndex;
    pdL[w] = yL;
    pdR[w] = yR;
    w = (w + 1) & pdMask;
    preDelayL.writeIndex = preDelayR.writeIndex = w;
    float preL = yL, preR = yR;
    if (pd >= 1.0) {
      const int k = static_cast<int>(pd);
      const float frac = static_cast<float>(pd - k);
      const int ia = (w - 1 - k) & pdMask, ib = (w - 2 - k) & pdMask;
      preL = pdL[ia] + (pdL[ib] - pdL[ia]) * frac;
      preR = pdR[ia] + (pdR[ib] - pdR[ia]) * frac;
    }

    // Flare envelope.
    double e = 0.0;
    if (flare.state != 0) {
      if (flare.state == 1) {
        flare.level += flare.riseStep;
        if (flare.level >= 1.0) {
          flare.level = 1.0;
          flare.state = 2;
        }
      } else {
        flare.level -= flare.releaseStep;
        if (flare.level <= 0.0) {
          flare.level = 0.0;
          flare.state = 0;
        }
      }
      e = smoothstep(flare.level);
    }
    const float boost = frozenEclipse ? 1.0f : static_cast<float>(1.0 + e);

    // Voices, crossfaded.
    float wetL = 0.0f, wetR = 0.0f;
    bool wentIdle = false;
    for (ModeVoice& v : voices) {
      if (v.state == ModeVoice::kIdle) continue;
      if (v.state == ModeVoice::kPlaying) {
        if (v.gain < 1.0) v.gain = std::min(1.0, v.gain + fadeInStep);
        if (v.send < 1.0) v.send = std::min(1.0, v.send + sendDownStep);
      } else {
        v.gain -= v.fadeOutRate;
        if (v.send > 0.0) v.send = std::max(0.0, v.send - sendDownStep);
        if (v.gain <= 0.0) {
          v.gain = 0.0;
          v.state = ModeVoice::kIdle;
          wentIdle = true;
          continue;
        }
      }
      const float s = static_cast<float>(smoothstep(clamp(v.send, 0.0, 1.0)));
      const float g = static_cast<float>(smoothstep(clamp(v.gain, 0.0, 1.0)));
      float vL, vR;
      v.process(preL * s * boost, preR * s * boost, vL, vR);
      wetL += vL * g;
      wetR += vR * g;
    }
    if (wentIdle) scheduleRequestedMode();

    // Dual Horizon: a second, longer decay behind the voices.
    if (dualHorizonActive) {
      LevelGlide& lv = dualHorizonLevel;
      lv.current = (lv.current - lv.target) * lv.coefficient + lv.target;
      float hIn[8], hOut[8];
      for (int k = 0; k < 8; ++k) hIn[k] = 0.35f * dualHorizonSigns[k] * ((k & 1) ? wetR : wetL);
      dualHorizon.process(hIn, hOut);
      const float g = static_cast<float>(lv.current * 0.8 * 0.5);
      if (lv.target <= 0.0 && lv.current < 1e-5) {
        dualHorizon.reset();
        lv.current = 0.0;
        dualHorizonActive = false;
      }
      float sumL = 0.0f, sumR = 0.0f;
      for (int k = 0; k < 8; k += 2) {
        sumL += hOut[k] * dualHorizonSigns[k];
        sumR += hOut[k + 1] * dualHorizonSigns[k + 1];
      }
      wetL += g * sumL;
      wetR += g * sumR;
    }

    // Wind follower: the share of the sound that is tail.
    if (windOn) {
      windSmoother.step();
      WindFollower& wf = windFollower;
      const double pIn = (preL * preL + preR * preR) * 0.5;
      wf.inPower = (wf.inPower - pIn) * wf.inCoef + pIn;
      const double pOut = (wetL * wetL + wetR * wetR) * 0.5;
      wf.outPower = (wf.outPower - pOut) * wf.outCoef + pOut;
      if (!frozenEclipse) {
        const double total = wf.inPower + wf.outPower;
        if (total < 1e-14) {
          wf.ratio += (1.0 - wf.ratio) * wf.upCoef;
        } else {
          const double r = wf.outPower / total;
          wf.ratio += (r - wf.ratio) * (r > wf.ratio ? wf.upCoef : wf.downCoef);
        }
      }
    }

    if (e > 0.0) {
      const float f = static_cast<float>(1.0 + e);
      wetL *= f;
      wetR *= f;
    }

    // Output stage.
    const double tone = clamp(toneSmoother.step(), 0.0, 1.0);
    toneL.setTone(tone);
    toneR.setTone(tone);
    const float tL = toneL.process(wetL);
    const float tR = toneR.process(wetR);
    const float mid = (tL + tR) * 0.5f;
    float side = (tL - tR) * 0.5f;
    const float width = static_cast<float>(widthSmoother.step());
    side = sideLift.process(side, sideLiftAmount);
    side = gravity.process(side) * width;
    const double mix = clamp(mixSmoother.step(), 0.0, 1.0);
    if (mix != mixAngleFor) {
      const double theta = mix * dsp::kPi * 0.5;
      dryGain = std::cos(theta);
      wetGain = std::sin(theta);
      mixAngleFor = mix;
    }
    const double out = outputSmoother.step();
    const float og = static_cast<float>(out);
    outL[i] = static_cast<float>(((mid + side) * wetGain + xL * dryGain) * og);
    outR[i] = static_cast<float>(((mid - side) * wetGain + xR * dryGain) * og);
  }
}
