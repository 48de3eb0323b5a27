/*
 * Renders one reverb voice in stereo. The input passes through a pair of diffusers into the
 * 16-line late network, and reaches the early reflections undiffused; both are then levelled,
 * coloured by mode and mixed. Cloudy puts a cloud stage before the diffusers, Full Sun adds
 * low-passed warmth to the late sound, and Eclipse moves its stereo width. prepare comes first,
 * since delays and coefficients depend on the sample rate; start then installs a mode and its
 * settings. The per-sample and block routes advance the same state.
 */
#include "engine/ModeVoice.h"
#include "engine/SimdTypes.h"

#include <algorithm>
#include <cmath>

namespace {

// Fixed character of one mode. configureMode copies or applies these values, and applySettings
// then scales several of them by the user's settings.
struct ModePreset {
  float erBaseLevel;
  float outputTrim;
  double sizeMultiplier;
  double orbitRateHz;
  double diffuserMs[4];
  float diffusion;
  double dampRefSeconds;
  double dampFloor;
  double bassMultiplier;
  double depthBaseMs;
  double rateBaseHz;
  double erDecayMs;
};

// Indexed directly by the clamped mode, so row order must follow the mode numbers. The largest
// diffuserMs entry also bounds the allocation in prepare.
constexpr ModePreset kModePresets[3] = {
    // Cloudy
    {0.25f, 1.61f, 1.0, 0.0, {13.5, 19.3, 27.1, 35.7}, 0.72f, 0.75, 0.28, 1.3, 1.3, 0.25, 28.0},
    // Full Sun
    {0.7f, 1.26f, 0.85, 0.0, {7.3, 10.9, 15.1, 21.3}, 0.62f, 1.85, 0.48, 1.15, 0.55, 0.45, 55.0},
    // Eclipse
    {0.2f, 1.73f, 1.2, 0.08, {17.1, 24.7, 33.3, 43.9}, 0.75f, 0.35, 0.17, 1.5, 2.2, 0.15, 35.0},
};

inline int bit(int k, int b) { return (k >> b) & 1; }

}  // namespace

// b = 1 - a gives a one-pole recursion unity gain at DC, and callers multiply the input by b
// themselves. For 600 Hz at 48 kHz, a is about 0.924 and b about 0.076. The cutoff is held just
// below Nyquist.
void OnePoleLowpass::prepare(double sr, double hz) {
  sampleRate = sr;
  cutoff = std::min(0.49 * sr, hz);
  a = sr > 0.0 ? std::exp(-dsp::kTwoPi * cutoff / sr) : 0.0;
  b = 1.0 - a;
  pole.setPole(a);
  pole.clear();
}

void ModeVoice::prepare(double sr) {
  sampleRate = sr;
  early.prepare(sr);
  late.prepare(sr);
  // Each pattern has eight plus and eight minus signs, and every two patterns agree on exactly
  // eight lines, so left and right stay uncorrelated across the lines. For k = 6 (binary 0110) the
  // input signs are -1 and -1, the output signs +1 and +1.
  for (int k = 0; k < 16; ++k) {
    inWeightsL[k] = (bit(k, 0) ^ bit(k, 1)) ? -1.0f : 1.0f;
    inWeightsR[k] = (bit(k, 0) ^ bit(k, 2)) ? -1.0f : 1.0f;
    outWeightsL[k] = (bit(k, 1) ^ bit(k, 2)) ? -1.0f : 1.0f;
    outWeightsR[k] = (bit(k, 0) ^ bit(k, 3)) ? -1.0f : 1.0f;
  }
  // 0.25 is 1/sqrt(16), so each set of sixteen weights has unit energy.
  inScale = 0.25f;
  outScale = 0.25f;
  // Glide with a 30 ms time constant; without a valid rate the coefficient of 1 jumps straight to
  // the target.
  lateInputCoef = sr > 0.0 ? 1.0 - std::exp(-1.0 / (0.03 * sr)) : 1.0;
  warmthL.prepare(sr, 600.0);
  warmthR.prepare(sr, 600.0);
  // Must exceed the longest preset delay, right channel included: 43.9 ms becomes 46.356 ms there,
  // or 2225 samples at 48 kHz against 2408 allocated.
  const int maxDelay = 8 + static_cast<int>(0.05 * sr);
  diffuserL.allocate(maxDelay);
  diffuserR.allocate(maxDelay);
  cloud.build(sr);
  configureMode(mode);
  reset();
}

// Clears the signal state but keeps mode and settings.
void ModeVoice::reset() {
  diffuserL.reset();
  diffuserR.reset();
  early.clear();
  late.reset();
  warmthL.pole.clear();
  warmthR.pole.clear();
  cloud.reset();
  lateInputGain = lateInputGainTarget;
  orbitPhase = 0.0;
}

void ModeVoice::configureMode(int m) {
  mode = std::clamp(m, 0, 2);
  lateBaseLevel = 1.0f;
  const ModePreset& p = kModePresets[mode];
  erBaseLevel = p.erBaseLevel;
  outputTrim = p.outputTrim;
  sizeMultiplier = p.sizeMultiplier;
  orbitRateHz = p.orbitRateHz;

  for (int k = 0; k < 4; ++k) {
    diffuserDelaysL[k] = std::max(1, static_cast<int>(p.diffuserMs[k] * 0.001 * sampleRate));
    // The right delays are 4% and 0.7 ms longer, so the channels do not diffuse alike: 10.9 ms
    // gives 523 samples left and 577 right at 48 kHz. The floor of 1 prevents a zero delay.
    diffuserDelaysR[k] =
        std::max(1, static_cast<int>((p.diffuserMs[k] * 1.04 + 0.7) * 0.001 * sampleRate));
  }
  diffuserL.setDelays(diffuserDelaysL, p.diffusion);
  diffuserR.setDelays(diffuserDelaysR, p.diffusion);
  diffusion = p.diffusion;

  late.setDamping(dsp::clamp(p.dampRefSeconds, 0.05, 20.0), dsp::clamp(p.dampFloor, 0.01, 1.0),
                  dsp::clamp(p.bassMultiplier, 1.0, 2.0));
  // The running depth and rate until applySettings installs the mode's own.
  late.setModulation(dsp::clamp(depthBaseMs, 0.0, 8.0), std::max(rateBaseHz, 0.0));
  early.setDecay(dsp::clamp(p.erDecayMs, 5.0, 400.0));

  // Stored only after setModulation above, which still reads the previous values.
  depthBaseMs = p.depthBaseMs;
  rateBaseHz = p.rateBaseHz;
  orbitIncrement = sampleRate > 0.0 ? orbitRateHz / sampleRate : 0.0;
}

// Needs configureMode first: it reads the mode, its multipliers and the diffuser delays.
void ModeVoice::applySettings(const EngineSettings& s) {
  const double size = s.size;
  // Maps size 0, 0.5 and 1 to 0.3, 0.9375 and 2.0. Only the late network also takes the mode's
  // multiplier, so Eclipse reaches 2.4.
  const double sizeScale = (size * size * 0.5 + size * 0.5) * 1.7 + 0.3;
  const double lateScale = sizeScale * sizeMultiplier;
  late.setDelayScale(lateScale);
  early.setTimeScale(sizeScale);
  late.setDecay(dsp::clamp(s.decaySeconds, 0.05, 120.0));

  // Bigger and longer spaces would otherwise sound louder; this keeps them level.
  const double t = dsp::clamp(s.decaySeconds, 0.2, 30.0);
  // p rises with the delay scale and q falls with the decay. At scale 1 and 2.5 s both are 1; at
  // scale 2 and 30 s they are about 1.33 and 0.69, giving 0.92.
  const double p = std::pow(std::max(0.05, lateScale), t * 0.42 / (t + 0.35));
  const double q = std::pow(2.5 / t, 0.15);
  lateInputGainTarget = dsp::clamp(q, 0.6, 1.5) * dsp::clamp(p, 0.5, 2.0);

  switch (mode) {
    case kCloudy:
      cloud.setBloom(s.bloom);
      lateLevel = lateBaseLevel;
      // The factor 4 cancels the preset's 0.25, so bloom 0 to 1 lowers the reflections from 0.192
      // to 0.032.
      erLevel = static_cast<float>(0.3 - 0.25 * s.bloom) * erBaseLevel * 4.0f * 0.64f;
      late.setModulation(dsp::clamp((s.drift * 1.3 + 0.3) * depthBaseMs, 0.0, 8.0),
                         std::max(0.0, (s.drift * 0.8 + 0.6) * rateBaseHz));
      warmth = 0.0;
      orbitDepth = 0.0;
      // Freeze and replace live in the late network, so the other modes must switch them off or
      // Eclipse's values would persist.
      late.setFreeze(false);
      late.setReplace(0.0);
      break;
    case kFullSun:
      erLevel = static_cast<float>(s.definition * 0.75 + 0.35) * 0.64f;
      lateLevel = static_cast<float>(1.05 - s.definition * 0.3) * lateBaseLevel;
      // Replaces the preset's diffusion, which serves as the upper limit on the diffuser gain
      // below.
      diffusion = static_cast<float>(0.68 - s.definition * 0.18);
      orbitDepth = 0.0;
      warmth = s.radiance * 0.6;
      late.setModulation(dsp::clamp(depthBaseMs, 0.0, 8.0), std::max(0.0, rateBaseHz));
      late.setFreeze(false);
      late.setReplace(0.0);
      break;
    default:  // Eclipse
      erLevel = erBaseLevel * 0.64f;
      lateLevel = lateBaseLevel;
      orbitDepth = s.orbit * 0.5;
      late.setModulation(dsp::clamp((s.orbit * 1.2 + 0.4) * depthBaseMs, 0.0, 8.0),
                         std::max(0.0, rateBaseHz));
      late.setFreeze(s.freeze);
      late.setReplace(dsp::clamp(s.replace, 0.0, 1.0));
      warmth = 0.0;
      break;
  }

  // Diffusers lose 60 dB over half the decay time at their longest delay.
  const int longest = std::max(diffuserDelaysL[3], diffuserDelaysR[3]);
  // Eclipse at 48 kHz with a 2 s decay: 2225 samples lose 2.78 dB, so g is about 0.726, just under
  // its 0.75 limit. The limit is applied after the 0.3 floor and therefore wins.
  double g = std::pow(10.0, -(longest / sampleRate * 60.0 / (std::max(0.2, s.decaySeconds) * 0.5)) / 20.0);
  g = std::max(g, 0.3);
  g = std::min(g, static_cast<double>(diffusion));
  const float gf = std::clamp(static_cast<float>(g), -0.95f, 0.95f);
  diffuserL.setGain(gf);
  diffuserR.setGain(gf);
}

// The order matters: applySettings depends on the configured mode, and the snaps must follow it so
// the voice starts at its new targets instead of gliding from old ones. reset has copied the old
// gain target, hence the second assignment.
void ModeVoice::start(int newMode, const EngineSettings& s) {
  configureMode(newMode);
  reset();
  applySettings(s);
  late.snap();
  early.snapTaps();
  lateInputGain = lateInputGainTarget;
  if (mode == kCloudy) cloud.startAt();
}

void ModeVoice::processChunkControl(int numFrames) {
  if (mode == kCloudy && numFrames > 0) cloud.startRamp(numFrames);
}

void ModeVoice::process(float inL, float inR, float& outL, float& outR) {
  float e = inL, d = inR;
  if (mode == kCloudy) cloud.process(inL, inR, e, d);
  const float dL = diffuserL.process(e);
  const float dR = diffuserR.process(d);

  float erL, erR;
  early.process(inL, inR, erL, erR);

  lateInputGain += (lateInputGainTarget - lateInputGain) * lateInputCoef;
  const float k = static_cast<float>(lateInputGain) * inScale;
  float lateIn[16], y[16];
  for (int j = 0; j < 16; ++j) lateIn[j] = (dR * inWeightsR[j] + dL * inWeightsL[j]) * k;
  late.process(lateIn, y);

  // Four partial sums per channel, so the pick-up runs four lines at a time.
  float accL[4] = {}, accR[4] = {};
  // Float sums depend on grouping, so reordering these additions would change the output bits.
  for (int j = 0; j < 16; j += 4)
    for (int k = 0; k < 4; ++k) {
      accL[k] += y[j + k] * outWeightsL[j + k];
      accR[k] += y[j + k] * outWeightsR[j + k];
    }
  float lateL = outScale * ((accL[0] + accL[1]) + (accL[2] + accL[3]));
  float lateR = outScale * ((accR[0] + accR[1]) + (accR[2] + accR[3]));

  if (mode == kFullSun && warmth > 1e-4) {
    const float w = static_cast<float>(warmth);
    // Adds the low-passed copy on top of the dry late sound, so full radiance lifts the lowest
    // frequencies by up to 1.6 times.
    const float zL = warmthL.pole.step(static_cast<float>(lateL * warmthL.b));
    const float zR = warmthR.pole.step(static_cast<float>(lateR * warmthR.b));
    lateL += zL * w;
    lateR += zR * w;
  } else if (mode == kEclipse && orbitDepth > 1e-4) {
    orbitPhase += orbitIncrement;
    if (orbitPhase >= 1.0) orbitPhase -= 1.0;
    // The block code's sine, built for the same path, so both give the same bits.
    const double phase = orbitPhase;
    const float depthValue = static_cast<float>(orbitDepth);
    float o;
    simd::runLoops(late.path, [&]() __attribute__((always_inline)) {
      dsp::orbitSines(&phase, depthValue, &o, 1);
    });
    // Narrows the middle as the sides widen: o = 0.5 scales mid by 0.85 and side by 1.5, while o =
    // 0 returns the original channels.
    const float mid = (lateL + lateR) * 0.5f * (1.0f - 0.3f * o);
    const float side = (lateL - lateR) * 0.5f * (1.0f + o);
    lateL = mid + side;
    lateR = mid - side;
  }

  // windDuck lowers the reflections only; the late sound is unaffected.
  const float er = windDuck * erLevel;
  outL = (lateL * lateLevel + er * erL) * outputTrim;
  outR = (lateR * lateLevel + er * erR) * outputTrim;
}

void ModeVoice::processBlock(const float* inL, const float* inR, float* outL, float* outR,
                             int numFrames) {
  // runBlock works in member scratch buffers, so longer calls are cut into pieces of at most
  // kMaxBlock frames. State carries across the cuts, and a count of zero does nothing.
  for (int done = 0; done < numFrames; done += kMaxBlock) {
    const int n = std::min(kMaxBlock, numFrames - done);
    runBlock(inL + done, inR + done, outL + done, outR + done, n);
  }
}

// The per-sample glide of process(), as float gains k for the late input. Once a step no
// longer moves the glide it never will again, so the rest is one constant.
void ModeVoice::fillLateInputGains(int n) {
  const double target = lateInputGainTarget, coef = lateInputCoef;
  const float scale = inScale;
  double g = lateInputGain;
  int i = 0;
  for (; i < n; ++i) {
    const double next = g + (target - g) * coef;
    // Equality comes when the step rounds away in double precision, which may be slightly short of
    // the target; comparing with the target could miss it.
    if (next == g) break;
    g = next;
    blockLateGain[i] = static_cast<float>(g) * scale;
  }
  if (i < n) std::fill(blockLateGain + i, blockLateGain + n, static_cast<float>(g) * scale);
  lateInputGain = g;
}

void ModeVoice::runBlock(const float* inL, const float* inR, float* outL, float* outR, int n) {
  float* const dL = blockDiffusedL;
  float* const dR = blockDiffusedR;
  if (mode == kCloudy) {
    // The cloud writes into the scratch buffers and the diffusers then work in place; the other
    // modes diffuse straight from the input.
    cloud.processBlock(inL, inR, dL, dR, n);
    diffuserL.processBlock(dL, n);
    diffuserR.processBlock(dR, n);
  } else {
    diffuserL.processBlock(inL, dL, n);
    diffuserR.processBlock(inR, dR, n);
  }

  // The reflections go straight into the outputs; the inputs are not read after this.
  early.processBlock(inL, inR, outL, outR, n);

  fillLateInputGains(n);
  float* const lateL = blockLateL;
  float* const lateR = blockLateR;
  // Last use of the diffused input: from here dL and dR are free, and the warmth and orbit stages
  // reuse them.
  late.processBlock(dL, dR, blockLateGain, inWeightsL, inWeightsR, outWeightsL, outWeightsR, lateL,
                    lateR, n);
  const float os = outScale;
  const simd::Path path = late.path;
  // These tests must match those in process, or the two routes would differ near the threshold.
  const bool warm = mode == kFullSun && warmth > 1e-4;
  const bool orbiting = mode == kEclipse && orbitDepth > 1e-4;
  // Without warmth or Orbit the pick-up scale joins the last loop (the same products).
  if (warm || orbiting)
    simd::runLoops(path, [=]() __attribute__((always_inline)) {
      for (int i = 0; i < n; ++i) {
        lateL[i] *= os;
        lateR[i] *= os;
      }
    });

  if (warm) {
    const float w = static_cast<float>(warmth);
    const double bL = warmthL.b, bR = warmthR.b;
    // The low-pass inputs first (they vectorise), then the recursion alone.
    simd::runLoops(path, [=]() __attribute__((always_inline)) {
      dsp::scaleToFloat(lateL, bL, dL, n);
      dsp::scaleToFloat(lateR, bR, dR, n);
    });
    // Filters in place: dL and dR hold the scaled inputs before this call and the low-passed
    // signal after it.
    dsp::runFourStepPoles(warmthL.pole, warmthR.pole, dL, dR, n);
    simd::runLoops(path, [=]() __attribute__((always_inline)) {
      for (int i = 0; i < n; ++i) {
        lateL[i] += dL[i] * w;
        lateR[i] += dR[i] * w;
      }
    });
  } else if (orbiting) {
    double phase = orbitPhase;
    double* const phases = blockOrbitPhase;
    const double increment = orbitIncrement;
    // A rounded step of a phase below 1 is off by less than 1e-16, so a phase that stays
    // below 1 by n steps and that slack cannot wrap within them: those frames need no test.
    if (phase + n * (increment + 1e-12) < 1.0) {
      for (int i = 0; i < n; ++i) {
        phase += increment;
        phases[i] = phase;
      }
    } else {
      for (int i = 0; i < n; ++i) {
        phase += increment;
        if (phase >= 1.0) phase -= 1.0;
        phases[i] = phase;
      }
    }
    orbitPhase = phase;
    const float depthValue = static_cast<float>(orbitDepth);
    simd::runLoops(path, [=]() __attribute__((always_inline)) {
      dsp::orbitSines(phases, depthValue, dL, n);
    });
    simd::runLoops(path, [=]() __attribute__((always_inline)) {
      for (int i = 0; i < n; ++i) {
        const float o = dL[i];
        const float mid = (lateL[i] + lateR[i]) * 0.5f * (1.0f - 0.3f * o);
        const float side = (lateL[i] - lateR[i]) * 0.5f * (1.0f + o);
        lateL[i] = mid + side;
        lateR[i] = mid - side;
      }
    });
  }

  const float er = windDuck * erLevel;
  const float ll = lateLevel, trim = outputTrim;
  // The pick-up scale still to apply: a factor of exactly 1 leaves the products as they are.
  const float scale = (warm || orbiting) ? 1.0f : os;
  simd::runLoops(path, [=]() __attribute__((always_inline)) {
    for (int i = 0; i < n; ++i) {
      // outL and outR still hold the reflections here, so each is read before the mix overwrites
      // it. The brackets keep the multiplication order of process.
      outL[i] = ((lateL[i] * scale) * ll + er * outL[i]) * trim;
      outR[i] = ((lateR[i] * scale) * ll + er * outR[i]) * trim;
    }
  });
}
