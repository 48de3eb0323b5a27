#include "engine/ReverbEngine.h"
#include "engine/SimdTypes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

using dsp::clamp;
using dsp::smoothstep;

namespace {

// Bits of 2^32: no real signal comes near it inside the engine (the driver passes at most
// 2^16, and no path gains 2^16); NaN and infinity lie beyond it.
constexpr int32_t kFaultLimitBits = 0x4F800000;

inline int32_t magnitudeBits(float x) {
  int32_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits & 0x7FFFFFFF;
}

// Both arrays within the limit: limit - |x| turns negative beyond it, so one OR of the
// differences tells, and the loop vectorises.
[[gnu::always_inline]] inline bool withinFaultLimit(const float* a, const float* b, int n) {
  int32_t over = 0;
  for (int i = 0; i < n; ++i)
    over |= (kFaultLimitBits - magnitudeBits(a[i])) | (kFaultLimitBits - magnitudeBits(b[i]));
  return over >= 0;
}

}  // namespace

ReverbEngine::ReverbEngine(int subBlockFrames)
    : subBlock(std::clamp(subBlockFrames, 1, kMaxSubBlock)) {
  static_assert(kMaxSubBlock <= ModeVoice::kMaxBlock, "a sub-block must fit a voice block");
  // Coefficients for the construction rate, so a stray call before prepare stays sane.
  preDelaySmoother.prepare(sampleRate_, 60.0);
  mixSmoother.prepare(sampleRate_, 20.0);
  widthSmoother.prepare(sampleRate_, 20.0);
  outputSmoother.prepare(sampleRate_, 20.0);
  toneSmoother.prepare(sampleRate_, 30.0);
  windSmoother.prepare(sampleRate_, 80.0);
  for (int k = 0; k < 8; ++k) {
    const bool right = (k & 1) != 0;
    (right ? horizonInR : horizonInL)[k] = 0.35f * dualHorizonSigns[k];
    (right ? horizonOutR : horizonOutL)[k] = dualHorizonSigns[k];
  }
  std::fill(unity, unity + kMaxSubBlock, 1.0f);
}

void ReverbEngine::prepare(double sr) {
  sampleRate_ = sr;
  // The input and output stages switch between these loops and sample-by-sample code as
  // smoothers come to rest, so they stay unfused: the output then does not depend on where
  // blocks start.
  path = simd::unfused(simd::preferredPath());

  const int required = std::max(8 + static_cast<int>(0.251 * sr), 4) + 8;
  const int length = dsp::nextPowerOfTwo(required);
  for (PreDelayRing* ring : {&preDelayL, &preDelayR}) {
    ring->buffer.assign(length, 0.0f);
    ring->length = length;
    ring->mask = length - 1;
    ring->writeIndex = 0;
  }

  dcCoefL = dcCoefR = 1.0 - 10.0 * dsp::kPi / sr;
  dcPoleL.setPole(dcCoefL);
  dcPoleR.setPole(dcCoefR);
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

void ReverbEngine::clearAfterFault() {
  for (PreDelayRing* ring : {&preDelayL, &preDelayR}) {
    std::fill(ring->buffer.begin(), ring->buffer.end(), 0.0f);
    ring->writeIndex = 0;
  }
  dcInPrevL = dcInPrevR = 0.0f;
  dcPoleL.clear();
  dcPoleR.clear();
  for (ModeVoice& v : voices) v.reset();
  windFollower.inPower = windFollower.outPower = windFollower.ratio = 0.0;
  dualHorizon.reset();
}

bool ReverbEngine::bothWithinFaultLimit(const float* a, const float* b, int n) const {
  bool within = true;
  simd::runLoops(path, [&]() __attribute__((always_inline)) {
    within = withinFaultLimit(a, b, n);
  });
  return within;
}

void ReverbEngine::dropFault(float* l, float* r, int n) {
  clearAfterFault();
  std::fill(l, l + n, 0.0f);
  std::fill(r, r + n, 0.0f);
}

void ReverbEngine::reset() {
  clearAfterFault();
  toneL.reset();
  toneR.reset();
  for (ModeVoice& v : voices) {
    v.state = ModeVoice::kIdle;
    v.gain = 0.0;
  }
  gravity.reset();
  flare.level = 0.0;
  flare.state = 0;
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
  v.start(mode, settings);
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

  for (int pos = 0; pos < n;) {
    const int len = trackFadesOut(std::min(subBlock, n - pos));
    const float* const dryL = inL + pos;
    const float* const dryR = inR + pos;

    // A smoother at rest would step to the value it holds, so it need not step at all.
    if (preDelaySmoother.atRest())
      inputStage<false>(dryL, dryR, len);
    else
      inputStage<true>(dryL, dryR, len);
    // Input far beyond any real signal (the driver never passes it on) shows in the DC
    // blocker's state, and any overflow in the loops in the wet sum: what holds it is
    // cleared within this sub-block instead of being carried.
    if (!withinFaultLimit(dcPoleL.y, dcPoleR.y, 4))
      dropFault(preL, preR, len);
    const bool flaring = flareStage(len);
    if (voiceStage(len, flaring && !frozenEclipse)) scheduleRequestedMode();
    if (dualHorizonActive) horizonStage(len);
    if (!bothWithinFaultLimit(wetL, wetR, len)) dropFault(wetL, wetR, len);
    if (windOn) windStage(len, frozenEclipse);
    if (flaring)
      for (int i = 0; i < len; ++i) {
        wetL[i] *= boost[i];
        wetR[i] *= boost[i];
      }

    const bool toneSettled = toneSmoother.atRest();
    const bool stereoSettled =
        widthSmoother.atRest() && mixSmoother.atRest() && outputSmoother.atRest();
    int tone = kToneMoving;
    if (toneSettled) {
      const double t = clamp(toneSmoother.current, 0.0, 1.0);
      toneL.setTone(t);
      toneR.setTone(t);
      // Unit gains: high + low in float rounds exactly as the double sum does.
      const bool unit = toneL.lowGain == 1.0 && toneL.highGain == 1.0 &&
                        toneR.lowGain == 1.0 && toneR.highGain == 1.0;
      tone = unit ? kToneTransparent : kToneSettled;
    }
    float* const oL = outL + pos;
    float* const oR = outR + pos;
    if (stereoSettled)
      outputStageFor<false>(tone, dryL, dryR, oL, oR, len, sideLiftAmount);
    else
      outputStageFor<true>(tone, dryL, dryR, oL, oR, len, sideLiftAmount);
    pos += len;
  }
}

template <bool kStereoMoving>
void ReverbEngine::outputStageFor(int tone, const float* dryL, const float* dryR, float* outL,
                                  float* outR, int n, float sideLiftAmount) {
  if (tone == kToneTransparent)
    outputStage<kToneTransparent, kStereoMoving>(dryL, dryR, outL, outR, n, sideLiftAmount);
  else if (tone == kToneSettled)
    outputStage<kToneSettled, kStereoMoving>(dryL, dryR, outL, outR, n, sideLiftAmount);
  else
    outputStage<kToneMoving, kStereoMoving>(dryL, dryR, outL, outR, n, sideLiftAmount);
}

int ReverbEngine::trackFadesOut(int n) {
  // The sample on which a fading voice reaches 0 ends the sub-block: the voice manager then
  // runs before the next sample, as it would between two samples. The gains found on the
  // way are the ones voiceStage() applies.
  for (int k = 0; k < 3; ++k) {
    const ModeVoice& v = voices[k];
    if (v.state != ModeVoice::kFadingOut) continue;
    double* const track = fadeGains[k];
    const double rate = v.fadeOutRate;
    double g = v.gain;
    fadeEndsAt[k] = -1;
    // Each rounded step of a gain within [0, 1] is off by less than 1e-16, so a gain above
    // n steps and that slack cannot reach 0 within them: those frames need no test.
    if (g > n * (rate + 1e-12)) {
      for (int i = 0; i < n; ++i) {
        g -= rate;
        track[i] = g;
      }
      continue;
    }
    for (int i = 0; i < n; ++i) {
      g -= rate;
      track[i] = g;
      if (g <= 0.0) {
        fadeEndsAt[k] = i;
        n = i + 1;
        break;
      }
    }
  }
  return n;
}

namespace {

// out[i] = a + (b - a) x frac with a = ring[(start + i) & mask], b the slot before it: a
// fixed delay, read over the stretches that do not wrap.
[[gnu::always_inline]] inline void readDelayed(const float* ring, int mask, int start, float frac,
                                               float* out, int n) {
  int p = start & mask;
  for (int i = 0; i < n;) {
    if (p == 0) {
      out[i] = ring[0] + (ring[mask] - ring[0]) * frac;
      ++i;
      p = 1;
      continue;
    }
    const int run = std::min(n - i, mask + 1 - p);
    const float* a = ring + p;
    const float* b = ring + p - 1;
    float* o = out + i;
    for (int j = 0; j < run; ++j) o[j] = a[j] + (b[j] - a[j]) * frac;
    i += run;
    p = (p + run) & mask;
  }
}

// ring[(start + i) & mask] = x[i].
void writeRing(float* ring, int mask, int start, const float* x, int n) {
  const int first = std::min(n, mask + 1 - start);
  std::copy(x, x + first, ring + start);
  std::copy(x + first, x + n, ring);
}

struct OutputGains {
  double lowL, highL, lowR, highR;
  float width;
  double wet, dry;
  float og;
};

// The tone tilt from the one-pole outputs z, mid/side, width, equal-power mix and output
// gain, with fixed gains. kUnit: both tilt gains are 1.
template <bool kUnit>
[[gnu::always_inline]] inline void finishOutput(const float* __restrict xL, const float* __restrict xR,
                  const float* __restrict zL, const float* __restrict zR,
                  const float* __restrict dryL, const float* __restrict dryR,
                  float* __restrict outL, float* __restrict outR, int n, const OutputGains g) {
  for (int i = 0; i < n; ++i) {
    float tL, tR;
    if constexpr (kUnit) {
      tL = (xL[i] - zL[i]) + zL[i];
      tR = (xR[i] - zR[i]) + zR[i];
    } else {
      tL = static_cast<float>((xL[i] - zL[i]) * g.highL + zL[i] * g.lowL);
      tR = static_cast<float>((xR[i] - zR[i]) * g.highR + zR[i] * g.lowR);
    }
    const float mid = (tL + tR) * 0.5f;
    const float side = (tL - tR) * 0.5f * g.width;
    outL[i] = static_cast<float>(((mid + side) * g.wet + dryL[i] * g.dry) * g.og);
    outR[i] = static_cast<float>(((mid - side) * g.wet + dryR[i] * g.dry) * g.og);
  }
}

}  // namespace

template <bool kGliding>
void ReverbEngine::inputStage(const float* inL, const float* inR, int n) {
  const int mask = preDelayL.mask;
  float* const ringL = preDelayL.buffer.data();
  float* const ringR = preDelayR.buffer.data();
  int w = preDelayL.writeIndex;
  double pd = preDelaySmoother.current;

  // The DC blocker over the sub-block: the input differences in one pass, then the
  // recursion; the raw inputs stay the dry signal.
  preL[0] = inL[0] - dcInPrevL;
  preR[0] = inR[0] - dcInPrevR;
  simd::runLoops(path, [=, this]() __attribute__((always_inline)) {
    for (int i = 1; i < n; ++i) {
      preL[i] = inL[i] - inL[i - 1];
      preR[i] = inR[i] - inR[i - 1];
    }
  });
  dsp::runFourStepPoles(dcPoleL, dcPoleR, preL, preR, n);
  dcInPrevL = inL[n - 1];
  dcInPrevR = inR[n - 1];

  // A fixed delay whose reads stay behind this sub-block's writes: the writes, then the
  // reads, each in one pass.
  const int fixedK = pd >= 1.0 ? static_cast<int>(pd) : 0;
  if (!kGliding && fixedK + n < preDelayL.length) {
    writeRing(ringL, mask, w, preL, n);
    writeRing(ringR, mask, w, preR, n);
    if (pd >= 1.0) {
      // Sample i writes slot w + i, then reads w + i - k and the slot before it.
      const float frac = static_cast<float>(pd - fixedK);
      simd::runLoops(path, [=, this]() __attribute__((always_inline)) {
        readDelayed(ringL, mask, w - fixedK, frac, preL, n);
        readDelayed(ringR, mask, w - fixedK, frac, preR, n);
      });
    }
    w = (w + n) & mask;
  } else {
    for (int i = 0; i < n; ++i) {
      if constexpr (kGliding) pd = preDelaySmoother.step();
      // Pre-delay, linear interpolation along the gliding length.
      const float yL = preL[i], yR = preR[i];
      ringL[w] = yL;
      ringR[w] = yR;
      w = (w + 1) & mask;
      float pl = yL, pr = yR;
      if (pd >= 1.0) {
        const int k = static_cast<int>(pd);
        const float frac = static_cast<float>(pd - k);
        const int ia = (w - 1 - k) & mask, ib = (w - 2 - k) & mask;
        pl = ringL[ia] + (ringL[ib] - ringL[ia]) * frac;
        pr = ringR[ia] + (ringR[ib] - ringR[ia]) * frac;
      }
      preL[i] = pl;
      preR[i] = pr;
    }
  }
  preDelayL.writeIndex = preDelayR.writeIndex = w;
}

bool ReverbEngine::flareStage(int n) {
  if (flare.state == 0) return false;  // only setSettings starts it
  for (int i = 0; i < n; ++i) {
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
    boost[i] = static_cast<float>(1.0 + e);  // exactly 1 once idle
  }
  return true;
}

namespace {

// out[i] = float(smoothstep(level[i])): the shaped fade of a level track. The fades keep
// every level within [0, 1] (they start there and step towards an end they are clamped to),
// so no clamp is needed.
[[gnu::always_inline]] inline void shapeLevels(const double* __restrict level,
                                               float* __restrict out, int n) {
  for (int i = 0; i < n; ++i) out[i] = static_cast<float>(smoothstep(level[i]));
}

}  // namespace

bool ReverbEngine::voiceStage(int n, bool boostInput) {
  // The wet sums start from zero: the first voice's frames are written as 0 + its output
  // (the same bits as adding it to a cleared sum), and what no voice wrote is cleared last.
  int written = 0;
  bool wentIdle = false;
  for (int index = 0; index < 3; ++index) {
    ModeVoice& v = voices[index];
    if (v.state == ModeVoice::kIdle) continue;
    // Fully faded in: both shaped levels are exactly 1.
    const bool steady = v.state == ModeVoice::kPlaying && v.gain >= 1.0 && v.send >= 1.0;
    int frames = n;
    const float* srcL = preL;
    const float* srcR = preR;
    if (steady) {
      if (boostInput) {
        for (int i = 0; i < n; ++i) {
          voiceInL[i] = preL[i] * boost[i];
          voiceInR[i] = preR[i] * boost[i];
        }
        srcL = voiceInL;
        srcR = voiceInR;
      }
    } else {
      // The ramps are sums carried from frame to frame, tracked alone; their shapes follow in
      // a loop that vectorises, and the input is scaled by the send's shape (parked in
      // voiceInL) or, once the send has reached its end, by that end's exact shape (0 or 1).
      float* const sendShape = voiceInL;
      double* const gains = fadeGains[index];
      const bool playing = v.state == ModeVoice::kPlaying;
      const bool sendHeld = playing ? v.send >= 1.0 : v.send <= 0.0;
      // The send steps on the frame a fading voice goes idle too.
      int sendSteps = n;
      if (playing) {
        double g = v.gain;
        for (int i = 0; i < n; ++i) {
          if (g < 1.0) g = std::min(1.0, g + fadeInStep);
          gains[i] = g;
        }
        v.gain = g;
        if (!sendHeld) {
          double s = v.send;
          for (int i = 0; i < n; ++i) {
            if (s < 1.0) s = std::min(1.0, s + sendDownStep);
            sendLevels[i] = s;
          }
          v.send = s;
        }
      } else {
        // trackFadesOut() has the gains; the sub-block ends on the idle frame at the latest.
        const int end = fadeEndsAt[index];
        if (end >= 0 && end < n) {
          frames = end;
          sendSteps = end + 1;
          v.gain = 0.0;
          v.state = ModeVoice::kIdle;
          wentIdle = true;
        } else {
          v.gain = gains[n - 1];
        }
        if (!sendHeld) {
          double s = v.send;
          for (int i = 0; i < sendSteps; ++i) {
            s = std::max(0.0, s - sendDownStep);
            sendLevels[i] = s;
          }
          v.send = s;
        }
      }
      simd::runLoops(path, [=, this]() __attribute__((always_inline)) {
        shapeLevels(gains, gainShape, frames);
        if (!sendHeld) shapeLevels(sendLevels, sendShape, frames);
      });
      if (sendHeld) {
        const float s = playing ? 1.0f : 0.0f;
        for (int i = 0; i < frames; ++i) {
          voiceInL[i] = preL[i] * s;
          voiceInR[i] = preR[i] * s;
        }
      } else {
        for (int i = 0; i < frames; ++i) {
          voiceInR[i] = preR[i] * sendShape[i];
          voiceInL[i] = preL[i] * sendShape[i];
        }
      }
      if (boostInput)
        for (int i = 0; i < frames; ++i) {
          voiceInL[i] *= boost[i];
          voiceInR[i] *= boost[i];
        }
      srcL = voiceInL;
      srcR = voiceInR;
    }
    if (frames <= 0) continue;
    v.processBlock(srcL, srcR, voiceOutL, voiceOutR, frames);
    const int sums = std::min(written, frames);
    simd::runLoops(path, [=, this]() __attribute__((always_inline)) {
      if (steady) {
        for (int i = 0; i < sums; ++i) {
          wetL[i] += voiceOutL[i];
          wetR[i] += voiceOutR[i];
        }
        for (int i = sums; i < frames; ++i) {
          wetL[i] = 0.0f + voiceOutL[i];
          wetR[i] = 0.0f + voiceOutR[i];
        }
      } else {
        for (int i = 0; i < sums; ++i) {
          wetL[i] += voiceOutL[i] * gainShape[i];
          wetR[i] += voiceOutR[i] * gainShape[i];
        }
        for (int i = sums; i < frames; ++i) {
          wetL[i] = 0.0f + voiceOutL[i] * gainShape[i];
          wetR[i] = 0.0f + voiceOutR[i] * gainShape[i];
        }
      }
    });
    written = std::max(written, frames);
  }
  std::fill(wetL + written, wetL + n, 0.0f);
  std::fill(wetR + written, wetR + n, 0.0f);
  return wentIdle;
}

void ReverbEngine::horizonStage(int n) {
  // The level glide does not depend on the audio, so the switch-off sample is known first;
  // that sample's return is still added.
  LevelGlide& lv = dualHorizonLevel;
  int frames = n;
  bool off = false;
  const double target = lv.target, coef = lv.coefficient;
  double level = lv.current;
  const bool atRest = target > 0.0 && (level - target) * coef + target == level;
  // level x 0.8 x 0.5 in one product: halving is exact, so x 0.4 rounds the same.
  if (atRest) {
    // The glide holds its value: one return gain for the sub-block.
  } else if (target > 0.0) {
    for (int i = 0; i < n; ++i) {
      level = (level - target) * coef + target;
      horizonGain[i] = static_cast<float>(level * 0.4);
    }
  } else {
    for (int i = 0; i < n; ++i) {
      level = (level - target) * coef + target;
      horizonGain[i] = static_cast<float>(level * 0.4);
      if (level < 1e-5) {
        frames = i + 1;
        off = true;
        break;
      }
    }
  }
  dualHorizon.processBlock(wetL, wetR, unity, horizonInL, horizonInR, horizonOutL, horizonOutR,
                           horizonL, horizonR, frames);
  if (atRest) {
    const float g = static_cast<float>(level * 0.4);
    for (int i = 0; i < frames; ++i) {
      wetL[i] += g * horizonL[i];
      wetR[i] += g * horizonR[i];
    }
  } else {
    for (int i = 0; i < frames; ++i) {
      wetL[i] += horizonGain[i] * horizonL[i];
      wetR[i] += horizonGain[i] * horizonR[i];
    }
  }
  lv.current = level;
  if (off) {
    dualHorizon.reset();
    lv.current = 0.0;
    dualHorizonActive = false;
  }
}

void ReverbEngine::windStage(int n, bool frozenEclipse) {
  // The share of the sound that is tail. Its single-precision squares stay finite for
  // samples within 2^32: the wet sum already is; delayed input beyond it (input that the DC
  // blocker's state did not show) is a fault like any other.
  if (!bothWithinFaultLimit(preL, preR, n)) dropFault(preL, preR, n);
  WindFollower& wf = windFollower;
  for (int i = 0; i < n; ++i) {
    windSmoother.step();
    const double pIn = (preL[i] * preL[i] + preR[i] * preR[i]) * 0.5;
    wf.inPower = (wf.inPower - pIn) * wf.inCoef + pIn;
    const double pOut = (wetL[i] * wetL[i] + wetR[i] * wetR[i]) * 0.5;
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
}

template <int kTone, bool kStereoMoving>
void ReverbEngine::outputStage(const float* dryL, const float* dryR, float* outL, float* outR,
                               int n, float sideLiftAmount) {
  // Filter states and settled gains in locals, so the loop keeps them in registers.
  const double bL = toneL.b, bR = toneR.b;
  double lowL = toneL.lowGain, highL = toneL.highGain;
  double lowR = toneR.lowGain, highR = toneR.highGain;
  const bool lift = sideLiftAmount > 0.0f;
  const bool shaped = !(gravity.fade <= 0.0 && gravity.amountTarget <= 0.0);
  float width = static_cast<float>(widthSmoother.current);
  float og = static_cast<float>(outputSmoother.current);
  if constexpr (!kStereoMoving) {
    const double mix = clamp(mixSmoother.current, 0.0, 1.0);
    if (mix != mixAngleFor) {
      const double theta = mix * dsp::kPi * 0.5;
      dryGain = std::cos(theta);
      wetGain = std::sin(theta);
      mixAngleFor = mix;
    }
  }
  double dry = dryGain, wet = wetGain;

  // The tone's one-pole takes the wet signal alone, whatever else moves: its input term and
  // its recursion run first, as passes of their own.
  float* const zL = voiceInL;
  float* const zR = voiceInR;
  simd::runLoops(path, [=, this]() __attribute__((always_inline)) {
    dsp::scaleToFloat(wetL, bL, zL, n);
    dsp::scaleToFloat(wetR, bR, zR, n);
  });
  dsp::runFourStepPoles(toneL.pole, toneR.pole, zL, zR, n);

  if (!kStereoMoving && !lift && !shaped && kTone != kToneMoving) {
    // Then the rest (tilt, mid/side, width, mix, output gain) in one pass.
    const OutputGains gains{lowL, highL, lowR, highR, width, wet, dry, og};
    simd::runLoops(path, [=, this]() __attribute__((always_inline)) {
      finishOutput<kTone == kToneTransparent>(wetL, wetR, zL, zR, dryL, dryR, outL, outR, n,
                                              gains);
    });
    return;
  }

  for (int i = 0; i < n; ++i) {
    if constexpr (kTone == kToneMoving) {
      const double t = clamp(toneSmoother.step(), 0.0, 1.0);
      toneL.setTone(t);
      toneR.setTone(t);
      lowL = toneL.lowGain;
      highL = toneL.highGain;
      lowR = toneR.lowGain;
      highR = toneR.highGain;
    }
    const float xL = wetL[i], xR = wetR[i];
    const float lowPartL = zL[i], lowPartR = zR[i];
    float tL, tR;
    if constexpr (kTone == kToneTransparent) {
      tL = (xL - lowPartL) + lowPartL;
      tR = (xR - lowPartR) + lowPartR;
    } else {
      tL = static_cast<float>((xL - lowPartL) * highL + lowPartL * lowL);
      tR = static_cast<float>((xR - lowPartR) * highR + lowPartR * lowR);
    }

    const float mid = (tL + tR) * 0.5f;
    float side = (tL - tR) * 0.5f;
    if constexpr (kStereoMoving) width = static_cast<float>(widthSmoother.step());
    if (lift) side = sideLift.process(side, sideLiftAmount);
    if (shaped) side = gravity.process(side);
    side *= width;

    if constexpr (kStereoMoving) {
      const double mix = clamp(mixSmoother.step(), 0.0, 1.0);
      if (mix != mixAngleFor) {
        const double theta = mix * dsp::kPi * 0.5;
        dryGain = std::cos(theta);
        wetGain = std::sin(theta);
        mixAngleFor = mix;
      }
      dry = dryGain;
      wet = wetGain;
      og = static_cast<float>(outputSmoother.step());
    }
    outL[i] = static_cast<float>(((mid + side) * wet + dryL[i] * dry) * og);
    outR[i] = static_cast<float>(((mid - side) * wet + dryR[i] * dry) * og);
  }
}
