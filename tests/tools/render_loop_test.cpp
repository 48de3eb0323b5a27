/*
 * Renders short signals held in memory through renderBlocks and checks how the input and its tail
 * are cut into blocks, when parameter changes take effect and what stops a render. Most tests use
 * a recording processor whose output is a known function of its input, so the captured samples
 * show exactly which frames went where. Two tests run the real driver instead and compare whole
 * renders with each other. Sources, sinks and processors carry state from block to block, so each
 * render gets new ones.
 */
#include "tools/render/RenderLoop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/BlockDriver.h"
#include "engine/DspCommon.h"

namespace {

// Stands in for the driver: records every call, outputs L unchanged and R negated.
class RecordingProcessor final : public BlockProcessor {
 public:
  // One process() call. The start is the frame position counted by the recorder itself, and the
  // right channel stays empty for mono input.
  struct Call {
    int64_t start;
    int frames;
    int nIn;
    ParamSnapshot values;
    std::vector<float> left, right;
  };

  void reset(double sampleRate, const ParamSnapshot& values) override {
    ++resets;
    resetRate = sampleRate;
    resetValues = values;
    // True only if no block had been processed when the latest reset arrived.
    resetBeforeProcess = calls.empty();
  }
  void process(const float* const* in, int nIn, float* const* out, int nOut, int n,
               const ParamSnapshot& values) override {
    // Copies the samples and parameter values, because the tests read them after the render, when
    // the buffers behind these pointers may hold other data.
    Call c{position, n, nIn, values, {in[0], in[0] + n}, {}};
    if (nIn > 1) c.right.assign(in[1], in[1] + n);
    EXPECT_EQ(nOut, 2);
    for (int i = 0; i < n; ++i) {
      out[0][i] = in[0][i];
      // Negating the right channel tells it apart from the left in the output; with mono input it
      // is the negated left channel.
      out[1][i] = -(nIn > 1 ? in[1][i] : in[0][i]);
    }
    position += n;
    calls.push_back(std::move(c));
  }

  int resets = 0;
  double resetRate = 0.0;
  ParamSnapshot resetValues{};
  bool resetBeforeProcess = false;
  int64_t position = 0;
  std::vector<Call> calls;
};

// A ramp, so every frame is recognisable.
std::vector<std::vector<float>> ramp(int channels, int frames) {
  // Frame i of channel c holds 1 + i + 100000 * c. Starting at 1 keeps input distinct from
  // silence, and the channels share no values below 100000 frames. Numbers of this size are exact
  // in a float, so tests can compare with ==.
  std::vector<std::vector<float>> ch(channels, std::vector<float>(frames));
  for (int c = 0; c < channels; ++c)
    for (int i = 0; i < frames; ++i) ch[c][i] = static_cast<float>(1 + i + 100000 * c);
  return ch;
}

class FailingSource final : public BlockSource {
 public:
  int channels() const override { return 1; }
  double sampleRate() const override { return 48000.0; }
  int64_t frames() const override { return 10000; }
  // Three reads succeed and the fourth fails with -1 and a message, well before the 10000 frames
  // it announces are delivered.
  int read(float* const* ch, int n, std::string& error) override {
    if (++reads > 3) {
      error = "disk gone.";
      return -1;
    }
    std::fill_n(ch[0], n, 0.25f);
    return n;
  }
  int reads = 0;
};

// Claims more frames than it holds, as a truncated file header can.
class ShortSource final : public BlockSource {
 public:
  int channels() const override { return 1; }
  double sampleRate() const override { return 1000.0; }
  int64_t frames() const override { return 5000; }
  // Reads come from the 450 frames really held, so the data runs out long before the announced
  // 5000.
  int read(float* const* ch, int n, std::string& error) override { return inner.read(ch, n, error); }
  MemorySource inner{ramp(1, 450), 1000.0};
};

// Leaves the initial parameter values as RenderPlan sets them; a test that needs others changes
// the plan afterwards.
RenderPlan plan(int block, int64_t tail, std::vector<ParamChange> changes = {}) {
  RenderPlan p;
  p.blockSize = block;
  p.tailFrames = tail;
  p.changes = std::move(changes);
  return p;
}

}  // namespace

TEST(RenderLoop, host_blocks_have_the_requested_size_and_the_tail_is_appended) {
  struct Case {
    int inputFrames, block;
    int64_t tail;
    std::vector<int> expectedBlocks;
  };
  // The tail does not start a new block. With 1000 frames, a tail of 250 and blocks of 300, the
  // fourth block holds the last 100 input frames and 200 silent ones, and the last is cut to 50.
  // With no input and no tail, the render succeeds without a single block.
  const std::vector<Case> cases = {
      {1000, 300, 250, {300, 300, 300, 300, 50}},
      {1000, 500, 0, {500, 500}},
      {1000, 1000, 1, {1000, 1}},
      {7, 2500, 0, {7}},
      {0, 512, 600, {512, 88}},
      {0, 512, 0, {}},
      {3, 1, 2, {1, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.inputFrames << " frames, block " << c.block << ", tail "
                                    << c.tail);
    MemorySource source(ramp(2, c.inputFrames), 48000.0);
    CaptureSink sink;
    RecordingProcessor proc;
    RenderReport report;
    ASSERT_TRUE(renderBlocks(source, sink, proc, plan(c.block, c.tail), report)) << report.error;
    std::vector<int> blocks;
    for (const auto& call : proc.calls) blocks.push_back(call.frames);
    EXPECT_EQ(blocks, c.expectedBlocks);
    EXPECT_EQ(report.frames, c.inputFrames + c.tail);
    EXPECT_EQ(report.inputFrames, c.inputFrames);
    EXPECT_EQ(sink.channels[0].size(), static_cast<size_t>(c.inputFrames + c.tail));
    // The input reaches the processor in order, then silence.
    for (size_t i = 0; i < sink.channels[0].size(); ++i) {
      const float expected = i < static_cast<size_t>(c.inputFrames) ? static_cast<float>(1 + i) : 0.0f;
      ASSERT_EQ(sink.channels[0][i], expected) << i;
      // The recorder turns silence into -0.0 on the right, which still compares equal to 0.0.
      ASSERT_EQ(sink.channels[1][i], i < static_cast<size_t>(c.inputFrames) ? -(expected + 100000.0f) : 0.0f);
    }
  }
}

TEST(RenderLoop, resets_once_with_the_initial_values_before_the_first_block) {
  MemorySource source(ramp(2, 100), 44100.0);
  CaptureSink sink;
  RecordingProcessor proc;
  RenderPlan p = plan(64, 0);
  // Differs from the default of 1.8, so the test can tell the plan's values from the defaults,
  // both at the reset and in the blocks.
  p.initial[kDecay] = 7.5;
  RenderReport report;
  ASSERT_TRUE(renderBlocks(source, sink, proc, p, report));
  EXPECT_EQ(proc.resets, 1);
  EXPECT_TRUE(proc.resetBeforeProcess);
  EXPECT_EQ(proc.resetRate, 44100.0);
  EXPECT_EQ(proc.resetValues[kDecay], 7.5);
  for (const auto& call : proc.calls) EXPECT_EQ(call.values[kDecay], 7.5);
}

TEST(RenderLoop, mono_input_reaches_the_driver_as_one_channel) {
  MemorySource source(ramp(1, 300), 48000.0);
  CaptureSink sink;
  RecordingProcessor proc;
  RenderReport report;
  ASSERT_TRUE(renderBlocks(source, sink, proc, plan(128, 0), report));
  ASSERT_FALSE(proc.calls.empty());
  for (const auto& call : proc.calls) EXPECT_EQ(call.nIn, 1);
  // The second block starts at frame 128, where the ramp holds 129. This shows that the input
  // moves on between blocks.
  EXPECT_EQ(proc.calls[1].left[0], 129.0f);
}

TEST(RenderLoop, mono_input_feeds_both_engine_inputs_through_the_real_driver) {
  // Whatever the engine does, a mono input must render exactly like the same signal on both
  // channels of a stereo input.
  const int frames = 6000;
  std::vector<float> x(frames);
  // A fixed seed gives the same noise in each run.
  uint32_t seed = 42u;
  for (float& s : x) {
    seed = dsp::lcgNext(seed);
    s = static_cast<float>(dsp::lcgUnit(seed) - 0.5);
  }
  MemorySource mono({x}, 48000.0), stereo({x, x}, 48000.0);
  CaptureSink monoOut, stereoOut;
  // Separate drivers, so the first render leaves nothing behind that could colour the second.
  DriverProcessor a, b;
  RenderReport ra, rb;
  ASSERT_TRUE(renderBlocks(mono, monoOut, a, plan(512, 2000), ra));
  ASSERT_TRUE(renderBlocks(stereo, stereoOut, b, plan(512, 2000), rb));
  EXPECT_EQ(monoOut.channels, stereoOut.channels);
  EXPECT_EQ(ra.nonFinite, 0);
}

TEST(RenderLoop, change_applies_from_the_first_block_starting_at_or_after_its_time) {
  // 1000 Hz and blocks of 100 frames: block k starts at k / 10 s.
  struct Case {
    double seconds;
    int64_t firstBlockWithChange;
  };
  // At 1000 Hz, 0.25 s is frame 250, so the change waits for the block at 300. A change at exactly
  // 0.3 s takes that block, while 300.1 frames is already past its start and waits for 400. The
  // last two fall in the tail, where changes still apply.
  const Case cases[] = {{0.0, 0}, {0.25, 300}, {0.3, 300}, {0.2999, 300}, {0.3001, 400},
                        {1.15, 1200}, {1.19, 1200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    MemorySource source(ramp(2, 1000), 1000.0);
    CaptureSink sink;
    RecordingProcessor proc;
    RenderReport report;
    ASSERT_TRUE(renderBlocks(source, sink, proc, plan(100, 300, {{c.seconds, kWidth, 0.0}}), report));
    EXPECT_EQ(report.changesApplied, 1u);
    for (const auto& call : proc.calls)
      EXPECT_EQ(call.values[kWidth], call.start >= c.firstBlockWithChange ? 0.0 : 100.0)
          << "block at " << call.start;
  }
}

TEST(RenderLoop, changes_apply_in_order_and_late_ones_are_reported_unapplied) {
  MemorySource source(ramp(2, 400), 1000.0);
  CaptureSink sink;
  RecordingProcessor proc;
  RenderReport report;
  // Frame 450 lies inside the block at 400, so Mode changes only in the block at 500, after the
  // 400 input frames have ended.
  const std::vector<ParamChange> changes = {
      {0.1, kDecay, 4.0}, {0.1, kDecay, 5.0}, {0.45, kMode, 2.0}, {9.0, kMix, 0.0}};
  ASSERT_TRUE(renderBlocks(source, sink, proc, plan(100, 200, changes), report));
  // Both Decay changes count as applied, although the first is replaced before any block uses it.
  EXPECT_EQ(report.changesApplied, 3u);  // the one at 9 s lies beyond the 0.6 s render
  ASSERT_EQ(proc.calls.size(), 6u);
  EXPECT_EQ(proc.calls[0].values[kDecay], 1.8);
  EXPECT_EQ(proc.calls[1].values[kDecay], 5.0);  // equal times: the later wins
  EXPECT_EQ(proc.calls[4].values[kMode], 1.0);
  EXPECT_EQ(proc.calls[5].values[kMode], 2.0);  // in the tail
  EXPECT_EQ(proc.calls[5].values[kMix], 30.0);
}

TEST(RenderLoop, change_time_rounding_lands_on_the_intended_frame) {
  // 0.7 and 0.1 have no exact binary form, so simply cutting off or rounding up the product could
  // miss by one frame. A time truly between two frames goes to the later one, as 1.5 frames gives
  // 2 below.
  EXPECT_EQ(changeFrame(0.7, 48000.0), 33600);
  EXPECT_EQ(changeFrame(0.1, 44100.0), 4410);
  EXPECT_EQ(changeFrame(0.0, 96000.0), 0);
  EXPECT_EQ(changeFrame(1.0 / 48000.0, 48000.0), 1);
  EXPECT_EQ(changeFrame(1.5 / 48000.0, 48000.0), 2);
}

// The tail follows the last frame actually read: 450 + 120 = 570 frames, not the announced 5000
// plus the tail.
TEST(RenderLoop, input_ending_early_still_gets_its_full_tail) {
  ShortSource source;
  CaptureSink sink;
  RecordingProcessor proc;
  RenderReport report;
  ASSERT_TRUE(renderBlocks(source, sink, proc, plan(100, 120), report));
  EXPECT_EQ(report.inputFrames, 450);
  EXPECT_EQ(report.frames, 570);
}

TEST(RenderLoop, read_failure_and_cancel_stop_the_render_with_a_reason) {
  {
    FailingSource source;
    CaptureSink sink;
    RecordingProcessor proc;
    RenderReport report;
    EXPECT_FALSE(renderBlocks(source, sink, proc, plan(512, 1000), report));
    EXPECT_EQ(report.error, "disk gone.");
    // Only the three blocks completed before the failed read are counted.
    EXPECT_EQ(report.frames, 3 * 512);
  }
  {
    MemorySource source(ramp(2, 10000), 48000.0);
    CaptureSink sink;
    RecordingProcessor proc;
    RenderReport report;
    // This is the type a signal handler may write to, so the render can be stopped from one; here
    // the progress callback plays that part.
    volatile std::sig_atomic_t cancel = 0;
    int blocks = 0;
    const auto stopAfterTwo = [&](int64_t, int64_t) {
      if (++blocks == 2) cancel = 1;
    };
    EXPECT_FALSE(renderBlocks(source, sink, proc, plan(100, 0), report, stopAfterTwo, &cancel));
    EXPECT_EQ(report.error, "interrupted.");
    // The flag is set while progress for the second block is reported and must be noticed before a
    // third block is processed.
    EXPECT_EQ(proc.calls.size(), 2u);
  }
}

TEST(RenderLoop, progress_reaches_the_total) {
  MemorySource source(ramp(2, 1000), 48000.0);
  CaptureSink sink;
  RecordingProcessor proc;
  RenderReport report;
  int64_t lastDone = 0, lastTotal = 0;
  // Progress must grow with each call, and the total includes the tail: 1000 + 500 frames.
  ASSERT_TRUE(renderBlocks(source, sink, proc, plan(300, 500), report, [&](int64_t d, int64_t t) {
    EXPECT_GT(d, lastDone);
    lastDone = d;
    lastTotal = t;
  }));
  EXPECT_EQ(lastDone, 1500);
  EXPECT_EQ(lastTotal, 1500);
}

TEST(RenderLoop, peak_is_the_largest_output_magnitude) {
  // The largest magnitude is a negative sample in the first block. The second block peaks at 0.5,
  // so the maximum has to be carried across blocks and taken without sign.
  std::vector<std::vector<float>> ch = {{0.1f, -0.7f, 0.2f}, {0.3f, 0.0f, 0.5f}};
  MemorySource source(ch, 48000.0);
  CaptureSink sink;
  RecordingProcessor proc;
  RenderReport report;
  ASSERT_TRUE(renderBlocks(source, sink, proc, plan(2, 0), report));
  EXPECT_FLOAT_EQ(static_cast<float>(report.peak), 0.7f);
  EXPECT_EQ(report.nonFinite, 0);
}

TEST(RenderLoop, output_that_is_not_finite_stops_the_render_before_it_is_written) {
  for (float bad : {std::nanf(""), INFINITY, -INFINITY}) {
    std::vector<std::vector<float>> ch(1, std::vector<float>(480, 0.25f));
    // Frame 250 lies in the third block of 100. The two before it are written, which gives 200
    // frames, and the message names the exact frame rather than the start of its block.
    ch[0][250] = bad;  // the recorder passes it through
    MemorySource source(ch, 48000.0);
    CaptureSink sink;
    RecordingProcessor proc;
    RenderReport report;
    EXPECT_FALSE(renderBlocks(source, sink, proc, plan(100, 0), report));
    EXPECT_EQ(report.error, "the output was not finite at 0.005 s (frame 250).") << bad;
    EXPECT_EQ(sink.channels[0].size(), 200u) << "the faulty block is not written";
    EXPECT_EQ(report.frames, 200);
  }
}

TEST(RenderLoop, output_does_not_depend_on_host_block_size_when_nothing_moves) {
  // 1 s of noise through the real driver at defaults, split into different host blocks.
  const int frames = 48000;
  std::vector<float> l(frames), r(frames);
  uint32_t seed = 7u;
  for (int i = 0; i < frames; ++i) {
    // The generator advances once per channel, so left and right carry different noise and a swap
    // or mix-up would show.
    seed = dsp::lcgNext(seed);
    l[i] = static_cast<float>(dsp::lcgUnit(seed) - 0.5);
    seed = dsp::lcgNext(seed);
    r[i] = static_cast<float>(dsp::lcgUnit(seed) - 0.5);
  }
  std::vector<std::vector<float>> reference;
  // The first size gives the reference. The others include single frames, an odd size that does
  // not divide the signal length, and a large block.
  for (const int block : {512, 1, 37, 1024, 2500}) {
    SCOPED_TRACE(block);
    MemorySource source({l, r}, 48000.0);
    CaptureSink sink;
    DriverProcessor driver;
    RenderReport report;
    ASSERT_TRUE(renderBlocks(source, sink, driver, plan(block, 4800), report));
    if (reference.empty())
      reference = sink.channels;
    else
      EXPECT_EQ(sink.channels, reference);
  }
}

TEST(RenderLoop, tail_length_follows_the_plugin_or_the_option) {
  RenderOptions o;
  const ParamSnapshot defaults = defaultSnapshot();
  // 4.2 s at 48000 Hz gives 201600 frames.
  EXPECT_EQ(planTailFrames(o, defaults, 48000.0), 201600);  // (1.8 + 0.65 + 1.5 + 0.25) s
  ParamSnapshot frozen = defaults;
  frozen[kMode] = 2;
  frozen[kFreeze] = 1;
  EXPECT_EQ(planTailFrames(o, frozen, 48000.0), tailLengthSamples(frozen, 48000.0));
  // With the automatic tail off, the given seconds are used whatever the settings are, and zero
  // means no tail at all.
  o.tailAuto = false;
  o.tailSeconds = 0.0;
  EXPECT_EQ(planTailFrames(o, defaults, 48000.0), 0);
  o.tailSeconds = 1.5;
  EXPECT_EQ(planTailFrames(o, defaults, 44100.0), 66150);
  // The 1.5 s from above is still set, so this shows that an impulse source overrides the option.
  o.source = RenderSource::kImpulse;  // the impulse length already holds the response
  EXPECT_EQ(planTailFrames(o, defaults, 44100.0), 0);
}
