// Mode voices: presets, the per-mode parameter rules and the crossfading voice manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/DspCommon.h"
#include "engine/ModeVoice.h"
#include "engine/ReverbEngine.h"
#include "engine/PathsHere.h"

namespace {

// The preset rows below hold delays counted at 48 samples per millisecond, so another rate here
// would invalidate them.
constexpr double kRate = 48000.0;

// Returns left and right interleaved, so index 2i is left and 2i + 1 is right. The seed is fixed,
// so each call feeds the same 2000 samples of noise (about 42 ms) followed by silence, and two
// renders can be compared exactly.
std::vector<float> renderVoice(ModeVoice& v, int n) {
  std::vector<float> out(2 * n);
  uint32_t s = 99;
  for (int i = 0; i < n; ++i) {
    s = dsp::lcgNext(s);
    const float x = i < 2000 ? static_cast<float>(dsp::lcgUnit(s) - 0.5) : 0.0f;
    v.process(x, -x, out[2 * i], out[2 * i + 1]);
  }
  return out;
}

// A voice started in `mode` the way the engine starts one.
std::unique_ptr<ModeVoice> startedVoice(int mode, const EngineSettings& s) {
  auto v = std::make_unique<ModeVoice>();
  v->prepare(kRate);
  v->start(mode, s);
  return v;
}

// Builds a new voice on each call, so no state carries over and two outputs differ only through
// mode, settings or length.
std::vector<float> voiceOutput(int mode, const EngineSettings& s, int n = 12000) {
  auto v = startedVoice(mode, s);
  // The control step comes before the audio and is told the same frame count that is then
  // rendered.
  v->processChunkControl(n);
  return renderVoice(*v, n);
}

TEST(ModeVoice, weight_vectors_follow_the_line_bits) {
  ModeVoice v;
  v.prepare(kRate);
  // k = 3: b0 = b1 = 1 -> L in +, R in -, L out -, R out -.
  EXPECT_EQ(v.inWeightsL[3], 1.0f);
  EXPECT_EQ(v.inWeightsR[3], -1.0f);
  EXPECT_EQ(v.outWeightsL[3], -1.0f);
  EXPECT_EQ(v.outWeightsR[3], -1.0f);
  for (const float* w : {v.inWeightsL, v.inWeightsR, v.outWeightsL, v.outWeightsR}) {
    float sum = 0.0f;
    for (int k = 0; k < 16; ++k) sum += w[k];
    EXPECT_EQ(sum, 0.0f);  // balanced: no line pair shares the same vector
  }
}

TEST(ModeVoice, mode_presets) {
  struct Row {
    int mode;
    float erBase, trim;
    double sizeMul, orbitRate;
    int firstDiffuserL, firstDiffuserR;
    double depthMs, rateHz;
  };
  const Row rows[] = {
      {kCloudy, 0.25f, 1.61f, 1.0, 0.0, 648, 707, 1.3, 0.25},
      {kFullSun, 0.7f, 1.26f, 0.85, 0.0, 350, 398, 0.55, 0.45},
      {kEclipse, 0.2f, 1.73f, 1.2, 0.08, 820, 887, 2.2, 0.15},
  };
  for (const Row& r : rows) {
    ModeVoice v;
    v.prepare(kRate);
    // Only the preset is loaded here; the voice is never started, so the values checked are the
    // mode's own, before any settings are applied.
    v.configureMode(r.mode);
    SCOPED_TRACE(r.mode);
    EXPECT_EQ(v.erBaseLevel, r.erBase);
    EXPECT_EQ(v.outputTrim, r.trim);
    EXPECT_EQ(v.lateBaseLevel, 1.0f);
    EXPECT_EQ(v.sizeMultiplier, r.sizeMul);
    EXPECT_EQ(v.orbitRateHz, r.orbitRate);
    // For example, a base of 13.5 ms gives exactly 648 on the left; on the right 13.5 * 1.04 + 0.7
    // = 14.74 ms gives 707.52, cut to 707.
    EXPECT_EQ(v.diffuserDelaysL[0], r.firstDiffuserL);  // trunc(ms * 48)
    EXPECT_EQ(v.diffuserDelaysR[0], r.firstDiffuserR);  // trunc((ms * 1.04 + 0.7) * 48)
    EXPECT_EQ(v.depthBaseMs, r.depthMs);
    EXPECT_EQ(v.rateBaseHz, r.rateHz);
  }
}

TEST(ModeVoice, full_sun_size_zero_scales_the_late_lines) {
  EngineSettings s;
  s.size = 0.0;
  // The check reads the target delay, which is in place after the start, so no audio has to run
  // for a glide to arrive.
  auto v = startedVoice(kFullSun, s);
  // 0.3 x 0.85 = 0.255 of the base lengths.
  EXPECT_NEAR(v->late.targetDelay[0], 0.255 * v->late.baseDelaySeconds[0] * kRate, 1e-9);
}

TEST(ModeVoice, loudness_compensation_and_diffuser_coefficient) {
  EngineSettings s;  // Size 0.5, Decay 1.8 s
  auto v = startedVoice(kFullSun, s);
  // The late network's size factor: 0.9375 at Size 0.5, times Full Sun's multiplier 0.85, is about
  // 0.797.
  const double lateScale = 0.9375 * 0.85;
  // Smaller sizes lower the gain through p, here about 0.923, while q, about 1.051, raises it for
  // decays shorter than 2.5 s. Their product, the expected gain, is about 0.970.
  const double p = std::pow(lateScale, 1.8 * 0.42 / (1.8 + 0.35));
  const double q = std::pow(2.5 / 1.8, 0.15);
  EXPECT_NEAR(v->lateInputGainTarget, q * p, 1e-12);
  // Full Sun, Definition 50 %: the ceiling is 0.68 - 0.09 = 0.59; short decays go lower,
  // but never below 0.3.
  const int longest = std::max(v->diffuserDelaysL[3], v->diffuserDelaysR[3]);
  for (double decay : {0.2, 0.3, 0.5, 1.8, 30.0}) {
    s.decaySeconds = decay;
    v->applySettings(s);
    // The gain at which one pass through the delay loses its share of 60 dB over half the decay
    // time. With decay 0.2 s that is 60 dB in 0.1 s, so a 10 ms delay would lose 6 dB and give
    // about 0.5.
    const double g = std::pow(10.0, -(longest / kRate * 60.0 / (decay * 0.5)) / 20.0);
    const float expected = static_cast<float>(std::min(std::max(g, 0.3), double(0.59f)));
    // One gain, worked out from the longer of the two last delays, is expected in all sections of
    // both chains.
    for (const AllpassChain4* d : {&v->diffuserL, &v->diffuserR})
      for (const Allpass& a : d->sections) EXPECT_EQ(a.gain, expected) << decay;
  }
}

// A parameter a mode ignores changes nothing in that mode's output, bit for bit; one it
// uses does change it.
TEST(ModeVoice, each_mode_uses_only_its_own_controls) {
  struct Row {
    int mode;
    // A pointer to member lets a table row name the setting to change; s.*field below then writes
    // it on a copy of the defaults.
    double EngineSettings::*field;
    double value;
    bool used;
  };
  const Row rows[] = {
      {kCloudy, &EngineSettings::definition, 0.9, false}, {kCloudy, &EngineSettings::radiance, 0.8, false},
      {kCloudy, &EngineSettings::orbit, 0.9, false},      {kCloudy, &EngineSettings::replace, 0.7, false},
      {kCloudy, &EngineSettings::bloom, 0.9, true},       {kCloudy, &EngineSettings::drift, 0.9, true},
      {kFullSun, &EngineSettings::bloom, 0.9, false},     {kFullSun, &EngineSettings::drift, 0.9, false},
      {kFullSun, &EngineSettings::orbit, 0.9, false},     {kFullSun, &EngineSettings::replace, 0.7, false},
      {kFullSun, &EngineSettings::definition, 0.9, true}, {kFullSun, &EngineSettings::radiance, 0.8, true},
      {kEclipse, &EngineSettings::bloom, 0.9, false},     {kEclipse, &EngineSettings::drift, 0.9, false},
      {kEclipse, &EngineSettings::definition, 0.9, false}, {kEclipse, &EngineSettings::radiance, 0.8, false},
      {kEclipse, &EngineSettings::orbit, 0.9, true},
  };
  for (int mode = 0; mode < 3; ++mode) {
    const EngineSettings base;
    // One default render per mode serves as the reference for all its rows. The comparison is
    // exact, which works because the noise and the starting state repeat.
    const std::vector<float> reference = voiceOutput(mode, base);
    for (const Row& r : rows) {
      if (r.mode != mode) continue;
      EngineSettings s = base;
      s.*r.field = r.value;
      const bool same = voiceOutput(mode, s) == reference;
      EXPECT_EQ(same, !r.used) << "mode " << mode << " field value " << r.value;
    }
    // Freeze acts only in Eclipse.
    EngineSettings frozen = base;
    frozen.freeze = true;
    EXPECT_EQ(voiceOutput(mode, frozen) == reference, mode != kEclipse) << "freeze, mode " << mode;
  }
}

// Block processing against sample by sample in every mode, across the changes that start
// glides, ramps and per-mode colouring mid-stream: chunks of odd sizes (some longer than one
// block), settings between chunks, in-place buffers.
TEST(ModeVoice, block_processing_matches_sample_by_sample_exactly) {
  for (simd::Path path : unfusedPathsHere()) {
    // Declared before the voices are started, so both are prepared and run on the same path until
    // the end of this pass.
    const ForcedPath forced(path);
    SCOPED_TRACE(simd::pathName(path));
    // The value is written just before the given chunk and stays in force until a later change to
    // the same field.
    struct Change {
      int chunk;
      double EngineSettings::*field;
      double value;
    };
    struct Row {
      int mode;
      const char* what;
      std::vector<Change> changes;
      bool freezeAt3;
    };
    const Row rows[] = {
        {kCloudy, "Bloom ramps up, down to a wire and back; Size glide",
         {{1, &EngineSettings::bloom, 1.0}, {3, &EngineSettings::size, 0.9},
          {5, &EngineSettings::bloom, 0.001}, {7, &EngineSettings::bloom, 0.6}},
         false},
        {kFullSun, "Radiance warmth; Size glide; Definition",
         {{0, &EngineSettings::radiance, 0.8}, {2, &EngineSettings::size, 0.1},
          {4, &EngineSettings::definition, 0.9}, {6, &EngineSettings::radiance, 0.0}},
         false},
        {kEclipse, "Orbit; Freeze with Replace; Size glide",
         {{0, &EngineSettings::orbit, 0.9}, {2, &EngineSettings::replace, 0.5},
          {4, &EngineSettings::size, 1.0}, {6, &EngineSettings::orbit, 0.0}},
         true},
    };
    // Chunks 0 to 5 (3529 samples) carry noise and the rest play the tail. Chunks 0 to 2 cover
    // 1032 samples; at 0.08 Hz, the 0.002 of a turn left from phase 0.998 takes 1200, which falls
    // inside chunk 3.
    const int sizes[] = {1, 1024, 7, 2100, 64, 333, 1500, 1024, 17, 4096};
    for (const Row& row : rows) {
      SCOPED_TRACE(row.what);
      EngineSettings s;
      s.decaySeconds = 2.5;
      auto bySample = startedVoice(row.mode, s);
      auto byBlock = startedVoice(row.mode, s);
      // The Orbit phase turns over within the longest block (chunk 3).
      bySample->orbitPhase = byBlock->orbitPhase = 0.998;
      // Set once per row and not per chunk, so the noise runs on across chunk borders.
      uint32_t seed = 7;
      for (int chunk = 0; chunk < 10; ++chunk) {
        for (const Change& c : row.changes)
          if (c.chunk == chunk) s.*c.field = c.value;
        // Freeze is held for chunks 3 to 7 and released at chunk 8, so both edges fall between
        // chunks.
        if (row.freezeAt3) s.freeze = chunk >= 3 && chunk < 8;
        const int n = sizes[chunk];
        // Both voices must get the same settings and the same control step before either renders,
        // or they would differ for reasons other than the entry point.
        for (ModeVoice* v : {bySample.get(), byBlock.get()}) {
          v->applySettings(s);
          v->processChunkControl(n);
        }
        std::vector<float> l(n), r(n);
        for (int k = 0; k < n; ++k) {
          seed = dsp::lcgNext(seed);
          l[k] = chunk < 6 ? static_cast<float>(dsp::lcgUnit(seed) - 0.5) : 0.0f;
          r[k] = -0.5f * l[k];
        }
        std::vector<float> expectL(n), expectR(n);
        // The per-sample voice has to run first: the block call below writes its output over l and
        // r, which are the input of both.
        for (int k = 0; k < n; ++k) bySample->process(l[k], r[k], expectL[k], expectR[k]);
        byBlock->processBlock(l.data(), r.data(), l.data(), r.data(), n);
        // Stops at the first chunk that differs, since later chunks would only repeat the
        // consequences.
        ASSERT_EQ(l, expectL) << "chunk " << chunk;
        ASSERT_EQ(r, expectR) << "chunk " << chunk;
      }
      // Compares state as well as sound, to catch a difference that has not yet reached the
      // output.
      EXPECT_EQ(byBlock->lateInputGain, bySample->lateInputGain);
      EXPECT_EQ(byBlock->orbitPhase, bySample->orbitPhase);
      for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(byBlock->warmthL.pole.y[k], bySample->warmthL.pole.y[k]);
        EXPECT_EQ(byBlock->warmthL.pole.x[k], bySample->warmthL.pole.x[k]);
      }
      // The two paths stay interchangeable afterwards.
      float l1, r1, l2, r2;
      // From here both voices go through process(), so the one driven by blocks so far must carry
      // on from the state its last block left.
      for (int k = 0; k < 2000; ++k) {
        const float x = k < 100 ? 0.3f : 0.0f;
        bySample->process(x, x, l1, r1);
        byBlock->process(x, x, l2, r2);
        ASSERT_EQ(l1, l2) << k;
        ASSERT_EQ(r1, r2) << k;
      }
    }
  }
}

// Rings that skip their clear when nothing has written them: a start after any run must
// leave the voice exactly as a fresh one, whichever entry point wrote them.
TEST(ModeVoice, a_start_after_any_run_clears_every_ring_and_renders_as_a_fresh_start) {
  struct Case {
    const char* name;
    int runMode;    // the mode of the voice before the start under test
    int perSample;  // frames through process()
    int block;      // frames through processBlock()
    int starts;
  };
  const Case cases[] = {
      {"nothing run, two starts", kCloudy, 0, 0, 2},
      {"one sample through process()", kCloudy, 1, 0, 1},
      {"one frame through processBlock()", kCloudy, 0, 1, 1},
      {"a second of Cloudy blocks, then two starts", kCloudy, 0, 48000, 2},
      {"a second of Full Sun samples", kFullSun, 48000, 0, 1},
      {"an empty block", kEclipse, 0, 0, 1},
      {"both entry points in Eclipse", kEclipse, 300, 700, 1},
  };
  // Compares by value, so a negative zero also counts as cleared.
  auto allZero = [](const std::vector<float>& ring) {
    return std::all_of(ring.begin(), ring.end(), [](float v) { return v == 0.0f; });
  };
  // Renders 48 blocks of 500 in place, noise for the first 8 and silence after. The right channel
  // is appended to the left, so one comparison covers both.
  auto render = [](ModeVoice& v) {
    const int n = 24000;
    std::vector<float> l(n), r(n);
    uint32_t seed = 3;
    for (int k = 0; k < n; ++k) {
      seed = dsp::lcgNext(seed);
      l[k] = k < 4000 ? static_cast<float>(dsp::lcgUnit(seed) - 0.5) : 0.0f;
      r[k] = 0.5f * l[k];
    }
    for (int pos = 0; pos < n; pos += 500) {
      v.processChunkControl(500);
      v.processBlock(l.data() + pos, r.data() + pos, l.data() + pos, r.data() + pos, 500);
    }
    l.insert(l.end(), r.begin(), r.end());
    return l;
  };
  EngineSettings s;
  s.bloom = 0.9;
  for (simd::Path path : pathsHere()) {
    const ForcedPath forced(path);
    for (int mode : {kCloudy, kEclipse}) {
      // The reference belongs to one path and one start mode, and is shared by all the cases
      // below.
      const auto expected = render(*startedVoice(mode, s));
      for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << simd::pathName(path) << ", start in mode " << mode
                                          << " after " << c.name);
        auto v = startedVoice(c.runMode, s);
        // At least one frame is announced even when the case runs nothing; 300 + 700 gives 1000.
        v->processChunkControl(std::max(1, c.perSample + c.block));
        float l, r;
        for (int k = 0; k < c.perSample; ++k) v->process(0.3f, -0.2f, l, r);
        // Keeps one element when the block is empty, so data() still points at real storage.
        std::vector<float> x(std::max(c.block, 1), 0.25f);
        // One buffer serves as both inputs and both outputs: what comes out is not looked at, only
        // what the run leaves in the rings.
        v->processBlock(x.data(), x.data(), x.data(), x.data(), c.block);
        for (int k = 0; k < c.starts; ++k) v->start(mode, s);
        // The rings have to be checked before the render at the end, which writes them again.
        for (const AllpassChain4* d : {&v->diffuserL, &v->diffuserR})
          for (const Allpass& a : d->sections) EXPECT_TRUE(allZero(a.ring));
        EXPECT_TRUE(allZero(v->early.ringL) && allZero(v->early.ringR));
        EXPECT_TRUE(allZero(v->cloud.ringL) && allZero(v->cloud.ringR));
        EXPECT_TRUE(render(*v) == expected);
      }
    }
  }
}

// --- the voice manager, through the engine ---------------------------------------------

class VoiceManager : public ::testing::Test {
 protected:
  // Also called from within tests to rebuild the engine after changing settings, which must
  // therefore be set beforehand.
  void SetUp() override {
    engine = std::make_unique<ReverbEngine>();
    engine->prepare(kRate);
    engine->resetToSettings(settings);
  }
  void run(int frames) {
    std::vector<float> in(frames, 0.01f), outL(frames), outR(frames);
    engine->processChunk(in.data(), in.data(), outL.data(), outR.data(), frames);
  }
  void switchTo(int mode) {
    settings.mode = mode;
    engine->setSettings(settings);
  }
  int busyVoices() const {
    int n = 0;
    for (int i = 0; i < 3; ++i) n += engine->voice(i).isBusy();
    return n;
  }
  // Samples until voice i goes idle.
  int samplesUntilIdle(int i, int limit) {
    // Advances in chunks of one sample so the count is exact. The limit ends the loop if the voice
    // never goes idle, and is then the value returned.
    int n = 0;
    while (engine->voice(i).isBusy() && n < limit) {
      run(1);
      ++n;
    }
    return n;
  }
  EngineSettings settings;
  std::unique_ptr<ReverbEngine> engine;
};

TEST_F(VoiceManager, after_reset_one_voice_plays_at_full_gain) {
  EXPECT_EQ(engine->currentVoiceIndex(), 0);
  EXPECT_EQ(engine->voice(0).gain, 1.0);
  EXPECT_EQ(engine->voice(0).playingMode, kFullSun);
  EXPECT_EQ(busyVoices(), 1);
}

TEST_F(VoiceManager, fade_out_time_follows_the_decay) {
  struct Row {
    double decay;
    double fadeSeconds;
  };
  for (const Row& r : {Row{1.0, 0.3}, Row{2.5, 0.5}, Row{10.0, 0.6}}) {
    // The previous row left the mode at Eclipse. Without this the new engine would start there,
    // and the switch below would change nothing and begin no fade.
    settings = EngineSettings{};
    settings.decaySeconds = r.decay;
    SetUp();
    switchTo(kEclipse);
    EXPECT_EQ(engine->voice(0).state, ModeVoice::kFadingOut);
    EXPECT_EQ(engine->currentVoiceIndex(), 1);
    const int n = samplesUntilIdle(0, 96000);
    // The rows expect 14400, 24000 and 28800 samples, each within 2 and well under the 96000
    // limit.
    EXPECT_NEAR(n, r.fadeSeconds * kRate, 2) << "decay " << r.decay;
  }
}

TEST_F(VoiceManager, frozen_eclipse_always_fades_over_0_6_s) {
  settings.mode = kEclipse;
  settings.freeze = true;
  // Unfrozen, this decay would fade over 0.3 s as in the test above, so the 0.6 s expected here
  // shows that the freeze decides.
  settings.decaySeconds = 1.0;
  SetUp();
  run(24000);  // let the freeze settle above one half
  ASSERT_TRUE(engine->voice(0).isFrozenEclipse());
  switchTo(kCloudy);
  EXPECT_NEAR(samplesUntilIdle(0, 96000), 0.6 * kRate, 2);
}

TEST_F(VoiceManager, a_fourth_quick_change_forces_the_oldest_fading_voice_out) {
  // 1920 samples. Two such waits take 80 ms, too short for the first voice to finish fading, so
  // all three slots are still busy at the third change.
  const int fadeIn = static_cast<int>(0.04 * kRate);
  switchTo(kEclipse);
  run(fadeIn);
  switchTo(kCloudy);
  run(fadeIn);
  EXPECT_EQ(busyVoices(), 3);
  EXPECT_EQ(engine->currentVoiceIndex(), 2);
  switchTo(kFullSun);  // all three busy: voice 0 (oldest fading) is hurried out
  EXPECT_TRUE(engine->voice(0).forced);
  // The requested mode is only waiting at this point; the current voice stays the same until a
  // slot falls silent.
  EXPECT_EQ(engine->currentVoiceIndex(), 2);
  int n = 0;
  // The serial tells when the slot changes hands. Waiting for it to go idle would not do, because
  // the new voice starts in the same slot at once.
  while (engine->voice(0).serial == 1 && n < 96000) {
    run(1);
    ++n;
  }
  EXPECT_LE(n, static_cast<int>(0.01 * kRate) + 1);
  // The moment it fell silent the requested mode started in its place.
  EXPECT_EQ(engine->currentVoiceIndex(), 0);
  EXPECT_EQ(engine->voice(0).playingMode, kFullSun);
  EXPECT_EQ(engine->voice(0).state, ModeVoice::kPlaying);
  // Serials count the starts: 1 to 3 went to the first three voices, so the delayed one gets 4.
  EXPECT_EQ(engine->voice(0).serial, 4);
}

TEST_F(VoiceManager, returning_to_a_fading_mode_starts_a_fresh_voice) {
  switchTo(kEclipse);
  run(100);
  switchTo(kFullSun);
  EXPECT_EQ(engine->currentVoiceIndex(), 2);
  EXPECT_EQ(engine->voice(0).state, ModeVoice::kFadingOut);  // keeps fading
  EXPECT_EQ(engine->voice(2).playingMode, kFullSun);
  // No audio has run since the switch, so the fade-in has not yet left zero.
  EXPECT_EQ(engine->voice(2).gain, 0.0);
}

TEST_F(VoiceManager, new_voice_fades_in_over_40_ms) {
  switchTo(kCloudy);
  // Stops at 1918 of 1920 samples, then 3 more reach 1921, leaving a little room for rounding on
  // either side of the end of the fade.
  run(static_cast<int>(0.04 * kRate) - 2);
  EXPECT_LT(engine->voice(1).gain, 1.0);
  run(3);
  EXPECT_EQ(engine->voice(1).gain, 1.0);
  EXPECT_EQ(engine->voice(1).send, 1.0);
}

}  // namespace
