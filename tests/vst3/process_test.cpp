// process() as hosts call it: any block size, both sample sizes, odd buffer shapes, parameter
// queues in and out, silence flags, bypass and the mono arrangement.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "host_fakes.h"

namespace {

using namespace vst3test;

// These ids go both into queues, whose values are normalized from 0 to 1, and into setPlain, which
// takes a parameter's own units, such as 30 for a Decay of 30 s. Mixing the two up would set a
// very different sound.
constexpr ParamID kModeId = 0, kDecayId = 3, kMixId = 6, kSizeId = 2, kToneId = 4;

// Stops at the first NaN or infinity. An empty set of channels counts as finite, so the result
// means something only when the caller knows that samples were rendered.
template <typename Sample>
bool allFinite(const std::vector<std::vector<Sample>>& channels) {
  for (const auto& c : channels)
    for (Sample s : c)
      if (!std::isfinite(s)) return false;
  return true;
}

// The comparison is bit for bit: state that is updated once per block instead of once per frame
// shows up as a difference, however small.
TEST(Vst3Process, output_does_not_depend_on_the_host_block_size) {
  Instance reference;
  reference.start(48000.0, kSample32);
  const auto expected = reference.render<float>(20000, {4096});
  // Checked before the comparisons because an infinity equals itself, so two renders that blow up
  // alike would pass as equal, while a NaN differs even from itself and would look like a
  // block-size error.
  ASSERT_TRUE(allFinite(expected));

  // From single frames and an odd prime to mixed sizes and blocks well over 2048, so that block
  // edges fall at different places in the signal.
  const std::vector<std::vector<int>> patterns = {{1}, {37}, {512, 1, 1023}, {1024}, {2500, 7}};
  for (const auto& blocks : patterns) {
    Instance inst;
    inst.start(48000.0, kSample32);
    if (blocks[0] == 1) {
      // One frame at a time is slow; a prefix of it is enough.
      const auto got = inst.render<float>(3000, blocks);
      // std::equal walks the length of got, so 3000 frames are compared with the first 3000 of the
      // 20000 in expected.
      for (int c = 0; c < 2; ++c)
        EXPECT_TRUE(std::equal(got[c].begin(), got[c].end(), expected[c].begin())) << "block 1";
      continue;
    }
    EXPECT_EQ(inst.render<float>(20000, blocks), expected) << "first block " << blocks[0];
  }
}

// Single and double precision round differently inside the loops, so equality is not demanded
// here, only a largest difference below 1e-5.
TEST(Vst3Process, float_and_double_hosts_hear_the_same) {
  Instance a, b;
  a.start(48000.0, kSample32);
  b.start(48000.0, kSample64);
  // The test signal is the same in both precisions only where floats hold it exactly.
  const auto f = a.render<float>(8192, {1024});
  const auto d = b.render<double>(8192, {1024});
  double maxDiff = 0.0;
  // std::max(maxDiff, x) keeps maxDiff when x is NaN, since the comparison is then false. A NaN in
  // d would therefore go unnoticed here, which is why d gets its own finite check afterwards.
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < 8192; ++i) maxDiff = std::max(maxDiff, std::fabs(f[c][i] - d[c][i]));
  EXPECT_LT(maxDiff, 1e-5);
  EXPECT_TRUE(allFinite(d));
}

// Hosts flush parameters by calling process() without audio. The value must arrive although there
// is no frame to render and no buffer to look at.
TEST(Vst3Process, zero_frames_only_delivers_parameter_changes) {
  Instance inst;
  inst.start();
  ParamChanges changes;
  changes.add(kMixId, 0.8);
  // Zero-initialised: no buses, null buffer pointers and numSamples 0. Just the sample size and
  // the input queues are filled in.
  ProcessData d{};
  d.symbolicSampleSize = kSample32;
  d.inputParameterChanges = &changes;
  EXPECT_EQ(inst.processor->process(d), kResultOk);
  EXPECT_DOUBLE_EQ(inst.controller->getParamNormalized(kMixId), 0.8);

  // Buffers present but no frames: nothing is written.
  Bus<float> in(2, 8, 0.5f), out(2, 8, -7.0f);
  // This replaces the whole structure, so the earlier parameter queues are no longer attached. The
  // -7 in the output marks samples nobody has written.
  d = processData(&in, &out, 0);
  EXPECT_EQ(inst.processor->process(d), kResultOk);
  for (auto& c : out.channels)
    for (float s : c) EXPECT_EQ(s, -7.0f);

  // A negative count is an error and must not be taken for a flush or converted to a huge unsigned
  // length.
  d.numSamples = -5;
  EXPECT_NE(inst.processor->process(d), kResultOk);
  // The count is made valid again first, so that the unknown sample size is the one remaining
  // reason to refuse the call.
  d.numSamples = 8;
  d.symbolicSampleSize = 9;
  EXPECT_NE(inst.processor->process(d), kResultOk);
}

TEST(Vst3Process, missing_or_odd_buffers_are_survived) {
  // Each case damages the buffers of an otherwise good stereo block; present output channels
  // must come back finite and the call must succeed.
  enum Damage {
    kNoInputArray,
    kNoOutputArray,
    kNullInputChannels,
    kNullOutputChannels,
    kOneNullInputChannel,
    kOneNullOutputChannel,
    kZeroInputChannels,
    kZeroOutputChannels,
    kNoInputBus,
    kNoBuses,
    kMonoBuffersOnStereoBus,
    kEightChannelsOnStereoBus,
  };
  const struct {
    Damage damage;
    const char* name;
  } cases[] = {
      {kNoInputArray, "input array null"},
      {kNoOutputArray, "output array null"},
      {kNullInputChannels, "input channel pointer array null"},
      {kNullOutputChannels, "output channel pointer array null"},
      {kOneNullInputChannel, "right input channel null"},
      {kOneNullOutputChannel, "left output channel null"},
      {kZeroInputChannels, "input bus with 0 channels"},
      {kZeroOutputChannels, "output bus with 0 channels"},
      {kNoInputBus, "numInputs 0"},
      {kNoBuses, "numInputs and numOutputs 0"},
      {kMonoBuffersOnStereoBus, "one channel on each stereo bus"},
      {kEightChannelsOnStereoBus, "eight channels on each stereo bus"},
  };
  // Each pair of damage and sample size gets a fresh instance, so that no case inherits the tail
  // or state of the one before.
  for (const auto& c : cases) {
    for (int32 size : {kSample32, kSample64}) {
      Instance inst;
      inst.start(48000.0, size);
      // The argument's value is unused; its type alone picks float or double buffers, which must
      // match the sample size given to start().
      auto run = [&](auto zero) {
        using Sample = decltype(zero);
        const int channels = c.damage == kEightChannelsOnStereoBus ? 8 : 2;
        Bus<Sample> in(channels, 256, Sample(0.25)), out(channels, 256, Sample(-7));
        ProcessData d = processData(&in, &out, 256);
        // The damage is done after processData() has filled the structure. Changes to in and out
        // still reach the call because d points at their buffers instead of holding copies.
        switch (c.damage) {
          case kNoInputArray: d.inputs = nullptr; break;
          case kNoOutputArray: d.outputs = nullptr; break;
          case kNullInputChannels: in.setPointers(nullptr); break;
          case kNullOutputChannels: out.setPointers(nullptr); break;
          case kOneNullInputChannel: in.pointers[1] = nullptr; break;
          case kOneNullOutputChannel: out.pointers[0] = nullptr; break;
          case kZeroInputChannels: in.buffers.numChannels = 0; break;
          case kZeroOutputChannels: out.buffers.numChannels = 0; break;
          case kNoInputBus: d.numInputs = 0; break;
          case kNoBuses: d.numInputs = d.numOutputs = 0; break;
          case kMonoBuffersOnStereoBus: in.buffers.numChannels = out.buffers.numChannels = 1; break;
          case kEightChannelsOnStereoBus: break;
        }
        for (int block = 0; block < 3; ++block) EXPECT_EQ(inst.processor->process(d), kResultOk) << c.name;
        // Tells whether this case leaves an output to look at. Damaged inputs do not excuse the
        // output: with no input bus at all, both output channels must still be filled.
        const bool written = d.outputs && d.numOutputs > 0 && out.buffers.numChannels > 0 &&
                             c.damage != kNullOutputChannels;
        // The limit follows the damaged count: 1 for the mono buffers, 0 for a bus without
        // channels, and 2 for the eight-channel bus, whose other six are checked further down.
        for (int ch = 0; ch < std::min(2, out.buffers.numChannels); ++ch) {
          // With the left output null, the right one must still be written, so just the null
          // channel is skipped.
          if (!written || !out.pointers[ch]) continue;
          for (Sample s : out.channels[ch]) {
            ASSERT_TRUE(std::isfinite(s)) << c.name;
            // The buffer was filled with -7, a value the render of a constant 0.25 is not expected
            // to produce, so finding it means that the sample was skipped.
            ASSERT_NE(s, Sample(-7)) << c.name << ": channel " << ch << " left unwritten";
          }
        }
        // Channels beyond the bus's arrangement are not the plug-in's to write.
        for (int ch = 2; ch < channels; ++ch)
          for (Sample s : out.channels[ch]) ASSERT_EQ(s, Sample(-7)) << c.name;
      };
      if (size == kSample32) run(0.0f);
      else run(0.0);
    }
  }
}

// With one bus as both input and output, a sample written before the input at that place has been
// read would feed the effect its own output. The dry part of the mix is as exposed to this as the
// reverb.
TEST(Vst3Process, in_place_buffers_render_like_separate_ones) {
  Instance a, b;
  a.start(48000.0, kSample64);
  b.start(48000.0, kSample64);
  const auto separate = a.render<double>(3000, {3000});
  // Filled by hand with the signal that render() feeds to the other instance; the comparison
  // depends on both inputs being equal.
  Bus<double> io(2, 3000);
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < 3000; ++i) io.channels[c][i] = testSample(c, i);
  ProcessData d = processData(&io, &io, 3000);
  ASSERT_EQ(b.processor->process(d), kResultOk);
  EXPECT_EQ(io.channels, separate);
}

TEST(Vst3Process, input_queues_take_effect_before_the_block_they_arrive_with) {
  // Mix moved in the first block, by a queue or beforehand by the controller, must sound the
  // same; left out, the first block sounds different.
  auto firstBlock = [](int how) {
    Instance inst;
    inst.start(48000.0, kSample32);
    ParamChanges changes;
    // The points are at frames 0 and 100, yet the whole block is rendered with 0.9. Were the queue
    // followed frame by frame, the first 100 frames would use 0.2 and differ from the controller's
    // version.
    if (how == 1) changes.add(kMixId, 0.2, 0).add(kMixId, 0.9, 100);  // the last point holds
    if (how == 2) inst.controller->setParamNormalized(kMixId, 0.9);
    Bus<float> in(2, 1024), out(2, 1024);
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < 1024; ++i) in.channels[c][i] = static_cast<float>(testSample(c, i));
    ProcessData d = processData(&in, &out, 1024, how == 1 ? &changes : nullptr);
    EXPECT_EQ(inst.processor->process(d), kResultOk);
    // With how at 0 nothing touches Mix, so 0.3 is its default.
    EXPECT_DOUBLE_EQ(inst.controller->getParamNormalized(kMixId), how ? 0.9 : 0.3);
    return out.channels;
  };
  const auto viaQueue = firstBlock(1);
  EXPECT_EQ(viaQueue, firstBlock(2));
  // Guards the equality above: if Mix had no effect on the first block, all three renders would
  // agree and prove nothing.
  EXPECT_NE(viaQueue, firstBlock(0));
}

TEST(Vst3Process, input_queue_values_are_clamped_and_bad_ones_ignored) {
  Instance inst;
  inst.start();
  ParamChanges changes;
  // All entries travel in one call, so a bad one must neither fail the call nor stop the entries
  // after it from being applied.
  changes.add(kMixId, 1.7)                                             // above the range
      .add(kSizeId, -0.5)                                              // below it
      .add(kToneId, std::numeric_limits<double>::quiet_NaN())          // not a number
      .add(kModeId, 0.3)                                               // stepped: lands on 0.5
      .add(kDecayId, 1.0)                                              // the tail follows
      .add(999, 0.5)                                                   // no such parameter
      .add(kNoParamId, 0.5);
  // Taking the last point of this queue would mean index -1, so the number of points has to be
  // looked at first.
  int32 emptyIndex = 0;
  changes.addParameterData(kToneId + 1, emptyIndex);  // a queue with no points
  ProcessData d{};
  d.symbolicSampleSize = kSample32;
  d.inputParameterChanges = &changes;
  ASSERT_EQ(inst.processor->process(d), kResultOk);
  EXPECT_EQ(inst.controller->getParamNormalized(kMixId), 1.0);
  EXPECT_EQ(inst.controller->getParamNormalized(kSizeId), 0.0);
  // NaN leaves the previous value, here the default 0.5. Clamping alone cannot be relied on for
  // this, because every ordered comparison with NaN is false.
  EXPECT_EQ(inst.controller->getParamNormalized(kToneId), 0.5);
  // Mode has three values, at 0, 0.5 and 1. Rounding to the nearest gives 0.3 * 2 = 0.6, then step
  // 1, then 1 / 2 = 0.5.
  EXPECT_EQ(inst.controller->getParamNormalized(kModeId), 0.5);
  // A normalized Decay of 1.0 is 30 s, so the tail is 30 + 0.65 + 1.5 + 0.25 = 32.4 s. It is
  // already up to date after a call without frames.
  EXPECT_EQ(inst.processor->getTailSamples(), static_cast<uint32>((30 + 0.65 + 1.5 + 0.25) * 48000));
}

// Values travel in two directions. Those from the host stop at the plug-in, while those from the
// editor go to the handler at once and to the output queues at the next process() call. Echoing
// the former could make a host record its own automation again.
TEST(Vst3Process, editor_edits_reach_the_host_once_and_host_changes_are_never_echoed) {
  Instance inst;
  ComponentHandler handler;
  inst.controller->setComponentHandler(&handler);
  inst.start();
  IPlug& plug = inst.object().plug();

  // The host sets values and automates: no gesture and no output change comes back.
  inst.controller->setParamNormalized(kSizeId, 0.25);
  ParamChanges automation;
  automation.add(kToneId, 0.75);
  ParamChanges out;
  Bus<float> in(2, 64), o(2, 64);
  // Input and output lists are both attached, so a value copied from one to the other would be
  // seen.
  ProcessData d = processData(&in, &o, 64, &automation, &out);
  ASSERT_EQ(inst.processor->process(d), kResultOk);
  EXPECT_TRUE(handler.calls.empty());
  EXPECT_TRUE(out.queues.empty());

  // An editor gesture: begin, perform with the stored value, end; then one output point.
  plug.BeginInformHostOfParamChange(kDecayId);
  plug.SendParameterValueFromUI(kDecayId, 0.6);
  plug.EndInformHostOfParamChange(kDecayId);
  // All three calls have arrived before any process() call: the handler is told directly, without
  // waiting for audio.
  ASSERT_EQ(handler.calls.size(), 3u);
  EXPECT_EQ(handler.calls[0].kind, 'B');
  EXPECT_EQ(handler.calls[1].kind, 'P');
  EXPECT_EQ(handler.calls[1].id, kDecayId);
  EXPECT_DOUBLE_EQ(handler.calls[1].value, 0.6);
  EXPECT_EQ(handler.calls[2].kind, 'E');

  // The same out list can be used again because the block before left it empty.
  d = processData(&in, &o, 64, nullptr, &out);
  ASSERT_EQ(inst.processor->process(d), kResultOk);
  ASSERT_EQ(out.queues.size(), 1u);
  EXPECT_EQ(out.queues[0]->id, kDecayId);
  ASSERT_EQ(out.queues[0]->points.size(), 1u);
  // An edit from the editor has no position within the block, so it is reported at frame 0.
  EXPECT_EQ(out.queues[0]->points[0].first, 0);
  EXPECT_DOUBLE_EQ(out.queues[0]->points[0].second, 0.6);

  // A new list is needed, since out still holds the point already reported.
  ParamChanges next;
  d = processData(&in, &o, 64, nullptr, &next);
  ASSERT_EQ(inst.processor->process(d), kResultOk);
  EXPECT_TRUE(next.queues.empty()) << "reported once";

  // A flush (no frames) also carries edits; without an output list nothing breaks.
  plug.SendParameterValueFromUI(kMixId, 0.1);
  // This flush has no output list, so the edit to 0.1 has nowhere to go. The call must still
  // succeed.
  ProcessData flush{};
  flush.symbolicSampleSize = kSample32;
  ASSERT_EQ(inst.processor->process(flush), kResultOk);
  plug.SendParameterValueFromUI(kMixId, 0.2);
  ParamChanges flushed;
  flush.outputParameterChanges = &flushed;
  ASSERT_EQ(inst.processor->process(flush), kResultOk);
  // One queue, starting with 0.2: the earlier 0.1 must not turn up as a stale first point once a
  // list is available.
  ASSERT_EQ(flushed.queues.size(), 1u);
  EXPECT_DOUBLE_EQ(flushed.queues[0]->points[0].second, 0.2);
  // The handler is declared after the instance and so is destroyed before it. Detaching it here
  // keeps the controller from holding a pointer to a dead object.
  inst.controller->setComponentHandler(nullptr);
  // Back at the count of one, so each reference taken by the controller has been released again.
  EXPECT_EQ(handler.refs, 1u);
}

// Bit n of silenceFlags stands for channel n, so 0x3 means that both channels of a stereo bus are
// silent. The same ProcessData serves every call because it refers to the buses, whose flags and
// samples are changed in between.
TEST(Vst3Process, silence_flags_mark_exactly_the_silent_output_channels) {
  Instance inst;
  inst.start(48000.0, kSample32);
  // The output starts at 1, so the zeros expected below have to be written by the plug-in.
  Bus<float> in(2, 512), out(2, 512, 1.0f);

  // Silent input into a cleared reverb: silent output, and the host is told so.
  in.buffers.silenceFlags = 0x3;
  out.buffers.silenceFlags = 0;
  ProcessData d = processData(&in, &out, 512);
  ASSERT_EQ(inst.processor->process(d), kResultOk);
  for (auto& c : out.channels)
    for (float s : c) ASSERT_EQ(s, 0.0f);
  EXPECT_EQ(out.buffers.silenceFlags, 0x3u);

  // Sound in: flags a host left set from an earlier block are cleared.
  in.channels[0][0] = in.channels[1][0] = 1.0f;
  in.buffers.silenceFlags = 0;
  // All 64 bits are set, and the result must be 0 as a whole: bits beyond the two channels have to
  // be cleared too.
  out.buffers.silenceFlags = ~uint64_t(0);
  ASSERT_EQ(inst.processor->process(d), kResultOk);
  EXPECT_EQ(out.buffers.silenceFlags, 0u);

  // The tail rings on into the next silent input block: not silent.
  in.channels[0][0] = in.channels[1][0] = 0.0f;
  in.buffers.silenceFlags = 0x3;
  out.buffers.silenceFlags = 0x3;
  // Three blocks of 512 frames are 32 ms at 48 kHz. Just the flags after the last one are checked,
  // when the input has been silent for all that time.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(inst.processor->process(d), kResultOk);
  EXPECT_EQ(out.buffers.silenceFlags, 0u);
}

TEST(Vst3Process, silent_input_through_a_fresh_instance_is_exactly_silent_and_flagged) {
  // The loops' anti-denormal offset must not reach the host as a never-ending whisper.
  const struct {
    const char* name;
    std::vector<std::pair<ParamID, double>> plain;
  } cases[] = {
      {"defaults", {}},
      {"Cloudy, Bloom 100", {{kModeId, 0}, {8, 100}}},
      {"Eclipse, Decay 30 s", {{kModeId, 2}, {kDecayId, 30}}},
      {"Full Sun, Dual Horizon, Gravity and Wind", {{kModeId, 1}, {22, 60}, {17, 80}, {14, 70}}},
  };
  for (const auto& c : cases)
    for (int32 size : {kSample32, kSample64}) {
      Instance inst;
      // Values are set before start(), so the very first block already runs with the case's sound.
      for (auto [id, v] : c.plain) inst.setPlain(id, v);
      inst.start(48000.0, size, 480);
      auto run = [&](auto zero) {
        using Sample = decltype(zero);
        for (int block = 0; block < 300; ++block) {  // 3 s
          // New buffers for every block: the output is 1 again each time, so silence must be
          // written anew and cannot be left over from the block before.
          Bus<Sample> in(2, 480), out(2, 480, Sample(1));
          in.buffers.silenceFlags = 0x3;
          out.buffers.silenceFlags = 0;
          ProcessData d = processData(&in, &out, 480);
          // ASSERT returns from the lambda alone. A failure ends this combination of case and
          // sample size, and the loops carry on with the next.
          ASSERT_EQ(inst.processor->process(d), kResultOk);
          // Compared with 0 and no tolerance: a residue of 1e-20 would be inaudible but would keep
          // a host from treating the channel as silent.
          for (auto& ch : out.channels)
            for (Sample s : ch) ASSERT_EQ(s, Sample(0)) << c.name << ", block " << block;
          ASSERT_EQ(out.buffers.silenceFlags, 0x3u) << c.name << ", block " << block;
        }
      };
      if (size == kSample32) run(0.0f);
      else run(0.0);
    }
}

TEST(Vst3Process, absurd_input_samples_are_processed_as_silence) {
  // Far beyond any real signal (squared or summed in a loop they leave single precision):
  // the render must be the one with 0 in their place, finite and decaying as usual.
  const double values[] = {1e20, 1e30, 3.4e38, -3.4e38};
  // At 48 kHz the render lasts 0.5 s and the burst starts after 0.1 s, leaving most of the render
  // to show lasting damage to the loops.
  const int kFrames = 24000, kBurstAt = 4800, kRun = 64;
  for (int mode = 0; mode < 3; ++mode)
    for (int32 size : {kSample32, kSample64}) {
      auto render = [&](double value, int length) {
        Instance inst;
        // Wind, Gravity, Dual Horizon and Freeze on; Wind Time short so the follower works.
        const std::pair<ParamID, double> sound[] = {
            {kModeId, double(mode)}, {13, 1}, {14, 100}, {15, 0.5}, {17, 80}, {22, 60}};
        for (auto [id, v] : sound) inst.setPlain(id, v);
        inst.start(48000.0, size, 512);
        // Collected as double for both sample sizes. Every float converts to double without
        // change, so comparing the results remains exact.
        std::vector<std::vector<double>> out(2, std::vector<double>(kFrames));
        for (int pos = 0; pos < kFrames; pos += 480) {
          auto block = [&](auto zero) {
            using Sample = decltype(zero);
            Bus<Sample> in(2, 480), o(2, 480);
            for (int c = 0; c < 2; ++c)
              for (int i = 0; i < 480; ++i) {
                // The position in the whole render, not in the block. Left gets the bad value at
                // even k and right at odd k; a length of 1 thus hits a single left sample at 4800,
                // and a length of 64 hits 32 samples in each channel.
                const int k = pos + i;
                const bool bad = k >= kBurstAt && k < kBurstAt + length && (k + c) % 2 == 0;
                // The burst sits inside the test signal, which stops at frame 9600. After that the
                // input is 0 and the output is all tail.
                in.channels[c][i] = static_cast<Sample>(
                    bad ? value : k < kBurstAt + 4800 ? testSample(c, k) : 0.0);
              }
            ProcessData d = processData(&in, &o, 480);
            EXPECT_EQ(inst.processor->process(d), kResultOk);
            for (int c = 0; c < 2; ++c)
              for (int i = 0; i < 480; ++i) out[c][pos + i] = o.channels[c][i];
          };
          if (size == kSample32) block(0.0f);
          else block(0.0);
        }
        return out;
      };
      for (int length : {1, kRun}) {
        // Rendered once per length, because the zeros that replace the burst must sit in the same
        // places as the bad samples they are compared with.
        const auto clean = render(0.0, length);
        for (double value : values) {
          const auto got = render(value, length);
          ASSERT_TRUE(allFinite(got)) << "mode " << mode << ", " << value << " x " << length;
          // Equality instead of a tolerance: limiting the bad samples to some large finite level
          // would not pass, they must count as 0.
          EXPECT_EQ(got, clean) << "mode " << mode << ", size " << size << ", " << value << " x "
                                << length;
        }
      }
    }
}

TEST(Vst3Process, bypass_fades_to_the_dry_input_and_back) {
  // One instance is bypassed while a twin keeps processing: during the fade the output must
  // move steadily from the twin's (processed) sound to the dry input, then be the input.
  Instance inst, twin;
  // Double precision keeps rounding small against the 1e-9 allowed in the fade measurements.
  inst.start(48000.0, kSample64);
  twin.start(48000.0, kSample64);
  // Both instances get the same input from the same start, so the twin's output later stands for
  // what the bypassed one would have produced.
  inst.render<double>(4800, {480});  // a tail is ringing
  twin.render<double>(4800, {480});

  // Every call feeds the same 960 frames and returns input and output. The two instances stay
  // comparable only while they are given the same number of blocks.
  auto block = [](Instance& i, ParamChanges* changes) {
    Bus<double> in(2, 960), out(2, 960);
    for (int c = 0; c < 2; ++c)
      for (int k = 0; k < 960; ++k) in.channels[c][k] = testSample(c, k);
    ProcessData d = processData(&in, &out, 960, changes);
    EXPECT_EQ(i.processor->process(d), kResultOk);
    return std::make_pair(in.channels, out.channels);
  };
  // The share of dry input in each output sample, where the two sounds differ clearly.
  auto dryShare = [](const auto& out, const auto& dry, const auto& wet, int c, int k) {
    // Solves out = wet + share * (dry - wet) for the share. With wet 0.1, dry 0.5 and out 0.2 it
    // is 0.1 / 0.4 = 0.25. Where dry and wet lie within 0.02 of each other the quotient would be
    // mostly rounding error, so -1 marks the sample as unusable.
    const double span = dry[c][k] - wet[c][k];
    return std::fabs(span) > 0.02 ? (out[c][k] - wet[c][k]) / span : -1.0;
  };

  ParamChanges on;
  on.add(kBypassParamId, 1.0);
  auto [dry, out] = block(inst, &on);
  auto wet = block(twin, nullptr).second;
  EXPECT_EQ(inst.controller->getParamNormalized(kBypassParamId), 1.0);
  // Each channel starts again from a share of 0, so the rise is checked separately for left and
  // right.
  for (int c = 0; c < 2; ++c) {
    double last = 0.0;
    int measured = 0;
    for (int k = 0; k < 480; ++k) {  // 10 ms at 48 kHz
      const double share = dryShare(out, dry, wet, c, k);
      if (share < 0.0) continue;
      EXPECT_GE(share, last - 1e-9) << c << " " << k;
      EXPECT_LE(share, 1.0 + 1e-9);
      last = share;
      ++measured;
    }
    // Without this the checks above could pass on nothing, if dry and wet were too close at nearly
    // all of the 480 frames.
    EXPECT_GT(measured, 100);
    for (int k = 480; k < 960; ++k) ASSERT_EQ(out[c][k], dry[c][k]) << c << " " << k;
  }
  auto [dry2, out2] = block(inst, nullptr);
  // The result is dropped, but the call is needed: it moves the twin's tail on by the block the
  // bypassed instance has just received.
  block(twin, nullptr);
  EXPECT_EQ(out2, dry2);

  // And back: processed sound again after the fade, from a tail that kept running.
  ParamChanges off;
  off.add(kBypassParamId, 0.0);
  auto [dry3, out3] = block(inst, &off);
  auto wet3 = block(twin, nullptr).second;
  EXPECT_EQ(inst.controller->getParamNormalized(kBypassParamId), 0.0);
  EXPECT_EQ(out3[0][0], dry3[0][0]) << "the way back starts from the dry input";
  // Equality with the twin shows that the bypassed instance went on feeding its reverb. Had it
  // paused, its tail would lack the two bypassed blocks.
  for (int c = 0; c < 2; ++c)
    for (int k = 480; k < 960; ++k) ASSERT_EQ(out3[c][k], wet3[c][k]) << c << " " << k;
}

TEST(Vst3Process, a_mono_instance_hears_what_a_stereo_one_fed_twice_gives_as_an_average) {
  Instance mono, stereo;
  // One variable describes both the input and the output arrangement. It has to be set before
  // start(), since arrangements are refused while active.
  SpeakerArrangement m = speaker::kMono;
  ASSERT_EQ(mono.processor->setBusArrangements(&m, 1, &m, 1), kResultTrue);
  mono.start(48000.0, kSample32);
  stereo.start(48000.0, kSample32);
  for (int block = 0; block < 4; ++block) {
    Bus<float> in1(1, 1024), out1(1, 1024), in2(2, 1024), out2(2, 1024);
    // Both stereo channels carry the mono signal. The offset block * 1024 continues it from block
    // to block, so the tail builds up over 4096 frames.
    for (int i = 0; i < 1024; ++i)
      in1.channels[0][i] = in2.channels[0][i] = in2.channels[1][i] =
          static_cast<float>(testSample(0, block * 1024 + i));
    ProcessData d1 = processData(&in1, &out1, 1024), d2 = processData(&in2, &out2, 1024);
    ASSERT_EQ(mono.processor->process(d1), kResultOk);
    ASSERT_EQ(stereo.processor->process(d2), kResultOk);
    // The halves are averaged in float, as the mono output must be. The sum is the same in either
    // order, and halving adds no rounding outside the subnormal range, so equality can be asked
    // for.
    for (int i = 0; i < 1024; ++i)
      ASSERT_EQ(out1.channels[0][i], (out2.channels[1][i] + out2.channels[0][i]) * 0.5f) << i;
  }
}

TEST(Vst3Process, rates_from_8_to_768_khz_give_finite_sound_and_others_are_refused) {
  // Both limits are included: 8000 and 768000 pass, while 4000 and 768001 do not. The huge rates
  // are there because buffer lengths grow with the rate.
  const struct {
    double rate;
    bool accepted;
  } cases[] = {{1.0, false},      {10.0, false},     {4000.0, false},    {8000.0, true},
               {22050.0, true},   {192000.0, true},  {384000.0, true},   {768000.0, true},
               {768001.0, false}, {1536000.0, false}, {2.1e9, false}};
  for (const auto& c : cases) {
    Instance inst;
    ProcessSetup setup{kRealtime, kSample32, 2048, c.rate};
    // Compared as a yes or no, so the particular error code for a refused rate is left open.
    EXPECT_EQ(inst.processor->setupProcessing(setup) == kResultOk, c.accepted) << c.rate;
    if (!c.accepted) continue;
    ASSERT_EQ(inst.component->setActive(true), kResultOk);
    EXPECT_TRUE(allFinite(inst.render<float>(4096, {2048}))) << c.rate;
  }
}

}  // namespace
