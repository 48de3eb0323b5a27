/*
 * Checks the reverberation time figures against synthetic signals whose decay is known from a
 * formula. decayingNoise and decayingSine build those signals, and the measurement tests expect
 * the known time back, mostly within one percent. Further tests look at the two parts on their
 * own, the energy decay curve and the octave band-pass. The noise comes from fixed seeds, so each
 * run sees the same samples.
 */
#include "tools/render/Rt60.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/DspCommon.h"

namespace {

// White noise whose level falls by 60 dB every `rt60` seconds: the ideal diffuse tail.
std::vector<float> decayingNoise(double rt60, double seconds, double sampleRate, uint32_t seed) {
  const auto frames = static_cast<size_t>(seconds * sampleRate);
  std::vector<float> out(frames);
  // A fall of 60 dB is an amplitude factor of 0.001, spread here over rt60 * sampleRate equal
  // steps. For 1 s at 48000 Hz, 48000 multiplications bring the level from 1 to 0.001.
  const double perSample = std::pow(10.0, -3.0 / (rt60 * sampleRate));
  double env = 1.0;
  for (size_t i = 0; i < frames; ++i) {
    seed = dsp::lcgNext(seed);
    out[i] = static_cast<float>((dsp::lcgUnit(seed) * 2.0 - 1.0) * env);
    env *= perSample;
  }
  return out;
}

// Uses the same decay law as the noise, computed from the time directly: after rt60 seconds the
// amplitude is a thousandth of its start.
std::vector<float> decayingSine(double hz, double amplitude, double rt60, double seconds,
                                double sampleRate) {
  const auto frames = static_cast<size_t>(seconds * sampleRate);
  std::vector<float> out(frames);
  for (size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / sampleRate;
    out[i] = static_cast<float>(amplitude * std::pow(10.0, -3.0 * t / rt60) *
                                std::sin(dsp::kTwoPi * hz * t));
  }
  return out;
}

double toDb(double magnitude) { return 20.0 * std::log10(magnitude); }

}  // namespace

TEST(Rt60Measurement, known_exponential_decay_is_measured_within_one_percent) {
  for (const double rate : {44100.0, 48000.0, 96000.0}) {
    for (const double rt60 : {0.3, 1.8, 4.0, 12.0}) {
      SCOPED_TRACE(testing::Message() << rate << " Hz, RT60 " << rt60 << " s");
      // Broadband: a diffuse noise tail. In the octave: a ringing partial, whose curve is free
      // of the fluctuation a few hundred hertz of noise bandwidth leaves in a single response.
      const std::vector<std::vector<float>> noise = {
          decayingNoise(rt60, 1.2 * rt60, rate, 12345u),
          decayingNoise(rt60, 1.2 * rt60, rate, 987654u)};
      EXPECT_NEAR(rt60::measureBroadband(noise, rate), rt60, 0.01 * rt60);
      // All three pitches lie inside the octave from 707 to 1414 Hz, so the figure must not depend
      // on where in the band the partial sits.
      for (const double hz : {800.0, 1000.0, 1300.0}) {
        SCOPED_TRACE(hz);
        const std::vector<std::vector<float>> partial = {decayingSine(hz, 0.5, rt60, rt60, rate)};
        EXPECT_NEAR(rt60::measureOctave1k(partial, rate), rt60, 0.01 * rt60);
      }
    }
  }
}

TEST(Rt60Measurement, octave_band_of_a_noise_tail_is_unbiased) {
  // Single band-limited responses scatter by a few percent; their mean must not.
  const double rate = 48000.0;
  for (const double rt60 : {0.5, 1.8, 4.0}) {
    SCOPED_TRACE(rt60);
    double sum = 0.0;
    const int responses = 8;
    // Each response has its own pair of seeds, so the eight results scatter independently and
    // their mean shows a lasting bias.
    for (int k = 0; k < responses; ++k)
      sum += rt60::measureOctave1k({decayingNoise(rt60, 1.2 * rt60, rate, 1000u + 17u * k),
                                    decayingNoise(rt60, 1.2 * rt60, rate, 5000u + 31u * k)},
                                   rate);
    EXPECT_NEAR(sum / responses, rt60, 0.01 * rt60);
  }
}

TEST(Rt60Measurement, a_render_shorter_than_the_decay_is_compensated_for_its_cut_off_end) {
  // Cut at 0.7 RT60 (-42 dB): the plain Schroeder curve would plunge at the end.
  const double rate = 48000.0;
  for (const double rt60 : {0.5, 3.0}) {
    SCOPED_TRACE(rt60);
    // At 0.7 of the decay time the level has fallen by 0.7 * 60 = 42 dB, just 7 dB past the -35 dB
    // that a measurement needs.
    const std::vector<std::vector<float>> noise = {decayingNoise(rt60, 0.7 * rt60, rate, 4242u)};
    EXPECT_NEAR(rt60::measureBroadband(noise, rate), rt60, 0.01 * rt60);
    const std::vector<std::vector<float>> partial = {decayingSine(1000.0, 1.0, rt60, 0.7 * rt60, rate)};
    EXPECT_NEAR(rt60::measureOctave1k(partial, rate), rt60, 0.01 * rt60);
  }
}

TEST(Rt60Measurement, octave_figure_follows_the_1k_band_not_the_loudest_band) {
  // A 1 kHz partial ringing for 2 s under a much louder 6 kHz partial that dies in 0.3 s.
  const double rate = 48000.0;
  std::vector<float> mono = decayingSine(1000.0, 0.1, 2.0, 2.5, rate);
  // The bright partial starts 30 times, or about 29.5 dB, louder but falls by 200 dB per second
  // against 30, so the quiet one takes over after roughly 0.17 s.
  const std::vector<float> bright = decayingSine(6000.0, 3.0, 0.3, 2.5, rate);
  for (size_t i = 0; i < mono.size(); ++i) mono[i] += bright[i];
  const rt60::Figures f = rt60::measure({mono}, rate);
  EXPECT_NEAR(f.octave1k, 2.0, 0.02);
  EXPECT_LT(f.broadband, 1.5);  // the bright start dominates the broadband curve
}

TEST(Rt60Measurement, response_that_never_falls_35_db_is_not_measurable) {
  const double rate = 48000.0;
  struct Case {
    const char* what;
    std::vector<float> signal;
  };
  // The steady noise has a decay time of a billion seconds, so its level stays practically flat.
  // The cut-off one covers 1 s of a 3 s decay, or 20 dB. The last row is one channel without
  // samples.
  const std::vector<Case> cases = {
      {"silence", std::vector<float>(48000, 0.0f)},
      {"steady noise", decayingNoise(1e9, 1.0, rate, 7u)},
      {"cut off after 20 dB", decayingNoise(3.0, 1.0, rate, 7u)},
      {"empty", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const rt60::Figures f = rt60::measure({c.signal}, rate);
    // NaN stands for "not measurable". It compares unequal even to itself, so it has to be tested
    // with isnan.
    EXPECT_TRUE(std::isnan(f.broadband));
    EXPECT_TRUE(std::isnan(f.octave1k));
  }
}

TEST(Rt60Measurement, onset_delay_does_not_change_the_figure) {
  // Pre-delay shifts the whole response; the fit starts at the -5 dB point.
  const double rate = 48000.0;
  // 0.25 s of silence, 12000 samples, goes in front of the tail.
  std::vector<float> late(static_cast<size_t>(0.25 * rate), 0.0f);
  const std::vector<float> tail = decayingNoise(1.8, 2.2, rate, 99u);
  late.insert(late.end(), tail.begin(), tail.end());
  EXPECT_NEAR(rt60::measureBroadband({late}, rate), 1.8, 0.018);
}

TEST(EnergyDecayCurve, integrates_backwards_from_zero_db) {
  // The energies 1, 1 and 0 summed from the end give 2, 1 and 0. Relative to the total that is 0
  // dB, 10 * log10(1/2) = -3.01 dB and minus infinity. The silent second channel does not change
  // the curve.
  const std::vector<double> edc = rt60::energyDecayCurveDb({{1.0, 1.0, 0.0}, {0.0, 0.0, 0.0}});
  ASSERT_EQ(edc.size(), 3u);
  EXPECT_DOUBLE_EQ(edc[0], 0.0);
  EXPECT_NEAR(edc[1], -3.0103, 1e-4);
  EXPECT_TRUE(std::isinf(edc[2]) && edc[2] < 0.0);
}

TEST(OctaveBandPass, passes_the_octave_and_rejects_two_octaves_away) {
  struct Case {
    double hz;
    double minDb, maxDb;
  };
  const Case cases[] = {
      {999.8, -0.01, 0.01},   // geometric centre of 707..1414
      {707.0, -3.03, -2.99},  // Butterworth edges
      {1414.0, -3.03, -2.99},
      {250.0, -200.0, -25.0},
      {4000.0, -200.0, -25.0},
  };
  for (const double rate : {44100.0, 48000.0, 96000.0}) {
    const rt60::ButterworthBandPass band(rate, rt60::kOctaveLowHz, rt60::kOctaveHighHz);
    // Each section is of second order, so two of them make the fourth-order filter.
    EXPECT_EQ(band.numSections(), 2);  // fourth order
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << rate << " Hz rate, " << c.hz << " Hz");
      const double db = toDb(band.magnitudeAt(c.hz));
      EXPECT_GE(db, c.minDb);
      EXPECT_LE(db, c.maxDb);
    }
  }
}

TEST(OctaveBandPass, running_the_filter_gives_its_designed_gain) {
  const double rate = 48000.0;
  for (const double hz : {500.0, 707.0, 1000.0, 1414.0, 3000.0}) {
    SCOPED_TRACE(hz);
    // The filter keeps state between samples, so each frequency starts with a new one.
    rt60::ButterworthBandPass band(rate, rt60::kOctaveLowHz, rt60::kOctaveHighHz);
    double peak = 0.0;
    for (int i = 0; i < 48000; ++i) {
      const double y = band.process(std::sin(dsp::kTwoPi * hz * i / rate));
      // The first half second is skipped because the filter's start-up transient would distort the
      // peak.
      if (i >= 24000) peak = std::max(peak, std::fabs(y));  // after settling
    }
    EXPECT_NEAR(peak, band.magnitudeAt(hz), 1e-3);
  }
}

TEST(OctaveBandPass, odd_prototype_orders_design_too) {
  // A third-order prototype gives a sixth-order band-pass, hence three sections. An odd order has
  // one real pole besides the conjugate pairs, a case the default design does not reach. The edges
  // stay at -3 dB, but 250 Hz must now be below -40 dB instead of -25.
  const rt60::ButterworthBandPass band(48000.0, 707.0, 1414.0, 3);
  EXPECT_EQ(band.numSections(), 3);
  EXPECT_NEAR(toDb(band.magnitudeAt(707.0)), -3.01, 0.03);
  EXPECT_NEAR(toDb(band.magnitudeAt(1414.0)), -3.01, 0.03);
  EXPECT_LT(toDb(band.magnitudeAt(250.0)), -40.0);
}
