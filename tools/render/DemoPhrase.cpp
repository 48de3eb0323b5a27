/*
 * Synthesizes a short stereo phrase: four plucked tones spread across the stereo field, then a
 * burst of noise. addPluck and addClick add into the same two buffers, so a tone may ring on under
 * the next sound. makeDemoPhrase scales the finished mix to a fixed peak and only then fades the
 * end. The noise starts from fixed seeds, so it does not change from call to call.
 */
#include "tools/render/DemoPhrase.h"

#include <algorithm>
#include <cmath>

#include "engine/DspCommon.h"

namespace {

struct Pluck {
  double startSeconds;
  double hz;
  double pan;          // -1 left .. 1 right
  double decaySeconds;  // time constant of the fundamental
};

// The notes of an A major chord: A3, E4, C sharp 5 and A4.
constexpr Pluck kPlucks[] = {
    {0.00, 220.00, -0.5, 0.90},
    {0.45, 329.63, 0.4, 0.70},
    {0.90, 554.37, -0.2, 0.55},
    {1.35, 440.00, 0.6, 0.80},
};
constexpr double kClickSeconds = 2.0;
constexpr int kHarmonics = 10;
constexpr double kPeak = 0.5;  // -6 dBFS

void addPluck(const Pluck& p, double sr, std::vector<float>& left, std::vector<float>& right) {
  const int64_t frames = static_cast<int64_t>(left.size());
  const int64_t start = static_cast<int64_t>(std::llround(p.startSeconds * sr));
  // A pluck that would start past the end is dropped, which also keeps the length below positive.
  if (start >= frames) return;
  // Maps pan to an angle from 0 to a quarter turn, so the squares of the two gains add up to 1 and
  // loudness stays even. A pan of -0.5 gives about 0.92 left and 0.38 right.
  const double angle = (p.pan + 1.0) * dsp::kPi * 0.25;
  const double gainL = std::cos(angle), gainR = std::sin(angle);
  // Audible for about nine time constants of the fundamental (-80 dB).
  const int64_t length = std::min<int64_t>(frames - start, static_cast<int64_t>(9.2 * p.decaySeconds * sr));
  std::vector<double> tone(static_cast<size_t>(length), 0.0);

  for (int h = 1; h <= kHarmonics; ++h) {
    const double hz = p.hz * h;
    // Stops short of half the sample rate, above which harmonics would alias. At 8000 Hz the limit
    // is 3600 Hz, so the 554.37 Hz pluck keeps six harmonics.
    if (hz >= 0.45 * sr) break;
    // Plucked a little off the end of the string: every harmonic present, the highest faintest.
    const double amp = std::fabs(std::sin(h * dsp::kPi * 0.27)) / h;
    // Higher harmonics die away sooner: the tenth decays 4.15 times as fast as the first, 0.22 s
    // against 0.90 s for the first pluck.
    const double tau = p.decaySeconds / (1.0 + 0.35 * (h - 1));
    const double decay = std::exp(-1.0 / (tau * sr));
    const double w = dsp::kTwoPi * hz / sr;
    // The sine comes from turning the point (c, s) by w per sample, which saves a sin call each
    // time. Both new values need the old c, hence nc.
    const double cw = std::cos(w), sw = std::sin(w);
    double c = 1.0, s = 0.0, env = amp;
    for (int64_t i = 0; i < length; ++i) {
      tone[static_cast<size_t>(i)] += s * env;
      const double nc = c * cw - s * sw;
      s = s * cw + c * sw;
      c = nc;
      env *= decay;
    }
  }
  // A 1.5 ms rise and a little pick noise in the first 3 ms.
  const int64_t rise = std::max<int64_t>(1, static_cast<int64_t>(0.0015 * sr));
  const int64_t pick = static_cast<int64_t>(0.003 * sr);
  // The pitch seeds the noise, 220 Hz giving 22000, so each pluck has its own.
  uint32_t seed = static_cast<uint32_t>(p.hz * 100.0);
  for (int64_t i = 0; i < length; ++i) {
    double x = tone[static_cast<size_t>(i)];
    if (i < pick) {
      seed = dsp::lcgNext(seed);
      x += (dsp::lcgUnit(seed) * 2.0 - 1.0) * 0.15 * (1.0 - static_cast<double>(i) / pick);
    }
    // rise is at least 1, so the division holds even at very low rates.
    if (i < rise) x *= dsp::smoothstep(static_cast<double>(i) / rise);
    left[static_cast<size_t>(start + i)] += static_cast<float>(x * gainL);
    right[static_cast<size_t>(start + i)] += static_cast<float>(x * gainR);
  }
}

void addClick(double sr, std::vector<float>& left, std::vector<float>& right) {
  const int64_t frames = static_cast<int64_t>(left.size());
  const int64_t start = static_cast<int64_t>(std::llround(kClickSeconds * sr));
  // Negative when the phrase ends before the click, as with 48000 frames at 48 kHz: 48000 - 96000.
  // The loop then does nothing.
  const int64_t length = std::min<int64_t>(frames - start, std::max<int64_t>(4, static_cast<int64_t>(0.002 * sr)));
  uint32_t seed = 0xC11C4u;
  const double tau = 0.0004 * sr;
  for (int64_t i = 0; i < length; ++i) {
    seed = dsp::lcgNext(seed);
    const double x = (dsp::lcgUnit(seed) * 2.0 - 1.0) * 0.9 * std::exp(-static_cast<double>(i) / tau);
    left[static_cast<size_t>(start + i)] += static_cast<float>(x);
    right[static_cast<size_t>(start + i)] += static_cast<float>(x);
  }
}

}  // namespace

std::vector<std::vector<float>> makeDemoPhrase(double sampleRate, int64_t frames) {
  // A negative count would turn into a huge size in the casts below.
  frames = std::max<int64_t>(0, frames);
  std::vector<float> left(static_cast<size_t>(frames), 0.0f), right(static_cast<size_t>(frames), 0.0f);
  for (const Pluck& p : kPlucks) addPluck(p, sampleRate, left, right);
  addClick(sampleRate, left, right);

  float peak = 0.0f;
  // One peak for both channels, so a common gain keeps the stereo balance.
  for (size_t i = 0; i < left.size(); ++i) peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
  // Silence, or an empty phrase, would otherwise divide by zero.
  if (peak > 0.0f) {
    const float g = static_cast<float>(kPeak / peak);
    for (size_t i = 0; i < left.size(); ++i) {
      left[i] *= g;
      right[i] *= g;
    }
  }
  // At most the whole phrase, for one shorter than 10 ms. The loop counts back from the last
  // sample.
  const int64_t fade = std::min<int64_t>(frames, static_cast<int64_t>(0.010 * sampleRate));
  for (int64_t i = 0; i < fade; ++i) {
    const float g = static_cast<float>(dsp::smoothstep(static_cast<double>(i) / fade));
    left[static_cast<size_t>(frames - 1 - i)] *= g;
    right[static_cast<size_t>(frames - 1 - i)] *= g;
  }
  return {std::move(left), std::move(right)};
}
