// The plug-in class through the framework: block processing, tail length, change tracking,
// state restore and snapshot recall.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "core/ControlTags.h"
#include "core/Corvane.h"
#include "fakes.h"

namespace {

using Buffers = std::vector<std::vector<double>>;

// A test signal that is not symmetric between channels.
Buffers testSignal(int channels, int frames) {
  Buffers b(channels, std::vector<double>(frames));
  // Channel c runs at c + 1 times the base rate with an offset of 0.01 * c. The first samples are
  // about 0.005 on channel 0 and 0.02 on channel 1, so swapped or doubled channels change the
  // result.
  for (int c = 0; c < channels; ++c)
    for (int i = 0; i < frames; ++i) b[c][i] = 0.5 * std::sin(0.01 * (i + 1) * (c + 1)) + 0.01 * c;
  return b;
}

// Holds one plug-in wired to a recording host. The helpers take the different routes by which a
// value can arrive: set() only stores it, automate() adds the host's notification, and editInUI()
// goes through a full edit gesture. Tests pick the route on purpose, because the side effects
// differ.
struct Plugin {
  Corvane plug;
  FakeHost host;

  // Host, initialisation, sample rate, then reset: the reset computes the tail from the sample
  // rate, so the rate has to be in place first. Passing reset = false lets a test look at the
  // plug-in before that step.
  explicit Plugin(double sampleRate = 48000.0, bool reset = true) {
    plug.SetHostCallback(&host);
    plug.OnHostInitialized();
    plug.SetSampleRate(sampleRate);
    if (reset) plug.ResetFromHost();
  }

  // Renders `frames` of `in` (nIn channels) to nOut output channels in host blocks of
  // `block` frames.
  Buffers render(const Buffers& in, int nIn, int nOut, int frames, int block) {
    // Filled with -7 so that a sample left unwritten cannot pass for silence.
    Buffers out(nOut, std::vector<double>(frames, -7.0));
    for (int off = 0; off < frames; off += block) {
      // The last block takes what is left: 1500 frames in blocks of 512 run as 512, 512 and 476.
      const int n = std::min(block, frames - off);
      // Slots beyond nIn or nOut stay null, so a mono render hands over a null second channel.
      const double* ins[2] = {};
      double* outs[2] = {};
      for (int c = 0; c < nIn; ++c) ins[c] = in[c].data() + off;
      for (int c = 0; c < nOut; ++c) outs[c] = out[c].data() + off;
      plug.SetChannelConnections(nIn, nOut);
      plug.ProcessBlock(ins, outs, n);
    }
    return out;
  }

  // Calls no change hook itself, so tests can build a starting state, such as Freeze on outside
  // Eclipse, that an edit in the editor would not leave standing.
  void set(int idx, double plain) { plug.GetParam(idx)->Set(plain); }
  // A host automation point: stored, then the index-only notification.
  void automate(int idx, double plain) {
    set(idx, plain);
    plug.OnParamChange(idx);
  }
  // Takes a plain value and sends it normalized between begin and end. Whatever the plug-in does
  // in response to the value reaches the host before the closing end, which the gesture strings
  // below rely on.
  void editInUI(int idx, double plain) {
    const double n = plug.GetParam(idx)->ToNormalized(plain);
    plug.BeginInformHostOfParamChange(idx);
    plug.SendParameterValueFromUI(idx, n);
    plug.EndInformHostOfParamChange(idx);
  }
};

// ---- block processing

TEST(CorvaneProcess, is_silent_until_the_first_reset) {
  // The output must be exactly 0 and not the -7 fill, so the block has to be written as silence
  // rather than skipped.
  Plugin p(48000.0, /*reset=*/false);
  const Buffers in = testSignal(2, 300);
  const Buffers out = p.render(in, 2, 2, 300, 300);
  for (const auto& ch : out)
    for (double v : ch) ASSERT_EQ(v, 0.0);
}

TEST(CorvaneProcess, zero_or_negative_frame_counts_touch_nothing) {
  Plugin p;
  for (int frames : {0, -1, -4096}) {
    std::vector<double> l(8, 3.0), r(8, 3.0);
    // Input and output share the same arrays, as in a host that processes in place.
    const double* ins[2] = {l.data(), r.data()};
    double* outs[2] = {l.data(), r.data()};
    p.plug.ProcessBlock(ins, outs, frames);
    for (double v : l) ASSERT_EQ(v, 3.0) << frames;
  }
}

TEST(CorvaneProcess, a_long_block_renders_like_host_blocks_of_one_chunk_each) {
  // 2500 frames go through the engine as 1024, 1024 and 452.
  const Buffers in = testSignal(2, 2500);
  // Two fresh instances, here and in the tests below: the engine carries its state from block to
  // block, so reusing one would compare different histories. Exact equality also requires that
  // equal input gives equal output in separate instances.
  Plugin whole, pieces;
  const Buffers a = whole.render(in, 2, 2, 2500, 2500);
  Buffers b(2, std::vector<double>(2500));
  // These sizes mirror the internal split of a long block, so a change of chunk length has to be
  // made here as well.
  const int sizes[] = {1024, 1024, 452};
  int off = 0;
  for (int n : sizes) {
    Buffers part(2, std::vector<double>(n));
    for (int c = 0; c < 2; ++c) std::copy_n(in[c].begin() + off, n, part[c].begin());
    // The same instance renders all three parts, so its state runs on from one to the next as it
    // does inside the single long block.
    const Buffers o = pieces.render(part, 2, 2, n, n);
    for (int c = 0; c < 2; ++c) std::copy(o[c].begin(), o[c].end(), b[c].begin() + off);
    off += n;
  }
  EXPECT_EQ(a, b);
}

TEST(CorvaneProcess, mono_input_with_two_outputs_feeds_both_engine_inputs) {
  const Buffers mono = testSignal(1, 1500);
  const Buffers dual = {mono[0], mono[0]};
  Plugin a, b;
  EXPECT_EQ(a.render(mono, 1, 2, 1500, 512), b.render(dual, 2, 2, 1500, 512));
}

TEST(CorvaneProcess, one_output_receives_the_average_of_the_engine_outputs) {
  const Buffers in = testSignal(2, 1500);
  Plugin stereo, mono;
  const Buffers lr = stereo.render(in, 2, 2, 1500, 700);
  const Buffers m = mono.render(in, 2, 1, 1500, 700);
  for (int i = 0; i < 1500; ++i) {
    // Summed and halved in float, then widened. An average taken in double could round differently
    // and fail the exact comparison.
    const float expected = (static_cast<float>(lr[1][i]) + static_cast<float>(lr[0][i])) * 0.5f;
    ASSERT_EQ(m[0][i], static_cast<double>(expected)) << i;
  }
}

TEST(CorvaneProcess, unrepresentable_and_non_finite_inputs_are_processed_as_zero) {
  Buffers bad = testSignal(2, 600), clean = bad;
  // 1e39 is finite as a double but beyond the float range of about 3.4e38, so it would turn into
  // infinity when narrowed. The plain isfinite case and the overflow case are therefore both
  // covered.
  const double poison[] = {1e39, -1e39, std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity()};
  for (int k = 0; k < 4; ++k)
    for (int c = 0; c < 2; ++c) {
      // The four values land on frames 100, 137, 174 and 211 of both channels.
      bad[c][100 + 37 * k] = poison[k];
      clean[c][100 + 37 * k] = 0.0;
    }
  Plugin a, b;
  const Buffers outBad = a.render(bad, 2, 2, 600, 600);
  // The clean run has zeros at the same frames, so equality proves replacement by zero, not by a
  // clamped or held value. A NaN left in the output would fail too, as it equals nothing.
  EXPECT_EQ(outBad, b.render(clean, 2, 2, 600, 600));
  for (const auto& ch : outBad)
    for (double v : ch) ASSERT_TRUE(std::isfinite(v));
}

TEST(CorvaneProcess, float_and_double_host_buffers_render_the_same) {
  const Buffers in = testSignal(2, 900);
  Plugin a, b;
  const Buffers d = a.render(in, 2, 2, 900, 900);
  std::vector<float> l(900), r(900), ol(900), orr(900);
  for (int i = 0; i < 900; ++i) {
    l[i] = static_cast<float>(in[0][i]);
    r[i] = static_cast<float>(in[1][i]);
  }
  const float* ins[2] = {l.data(), r.data()};
  float* outs[2] = {ol.data(), orr.data()};
  b.plug.SetChannelConnections(2, 2);
  b.plug.ProcessBlock(ins, outs, 900);
  for (int i = 0; i < 900; ++i) {
    // Widening a float to double is exact, so no tolerance is needed.
    ASSERT_EQ(static_cast<double>(ol[i]), d[0][i]);
    ASSERT_EQ(static_cast<double>(orr[i]), d[1][i]);
  }
}

TEST(CorvaneProcess, missing_buffers_are_skipped) {
  Plugin p;
  std::vector<double> l(64, 0.25), o(64, 5.0);
  // Only the first output exists; the null second one must be passed over while the first is still
  // written.
  double* outs[2] = {o.data(), nullptr};
  p.plug.SetChannelConnections(0, 2);
  p.plug.ProcessBlock(nullptr, outs, 64);  // no input: the engine hears silence
  for (double v : o) ASSERT_TRUE(std::isfinite(v));
  p.plug.SetChannelConnections(2, 2);
  const double* ins[2] = {l.data(), l.data()};
  p.plug.ProcessBlock(ins, nullptr, 64);  // no output array: nothing to write
  // Here the array is present but its entries are null, a separate case from the missing array
  // above. Both calls pass simply by returning.
  double* none[2] = {nullptr, nullptr};
  p.plug.ProcessBlock(ins, none, 64);
  SUCCEED();
}

// ---- tail length

TEST(CorvaneTail, follows_the_parameters_that_set_it) {
  // Expected tails are in frames at the case's own sample rate. The defaults give 1.8 + 0.65 + 1.5
  // + 0.25 = 4.2 s, which is 201600 frames at 48 kHz and 403200 at 96 kHz.
  struct Case {
    const char* what;
    std::vector<std::pair<int, double>> values;
    double sampleRate;
    int64_t tail;
  };
  // Frozen Eclipse gives 60.25 s, or 2892000 frames, whatever the long Decay and Flare release
  // are. The capped case ends at 120.25 s, so the 0.25 s comes on top of the cap. Dual Horizon at
  // 10 triples the 1.8 s share, for 7.8 s in all.
  const Case cases[] = {
      {"defaults", {}, 48000.0, 201600},
      {"frozen Eclipse", {{kMode, 2}, {kFreeze, 1}, {kDecay, 30}, {kFlareRelease, 10000}}, 48000.0,
       2892000},
      {"Freeze outside Eclipse counts as not frozen", {{kMode, 1}, {kFreeze, 1}}, 48000.0, 201600},
      {"capped at 120 s", {{kDecay, 30}, {kDualHorizon, 50}, {kHorizonRatio, 8}}, 48000.0,
       static_cast<int64_t>(120.25 * 48000.0)},
      {"Dual Horizon lengthens", {{kDualHorizon, 10}}, 44100.0,
       static_cast<int64_t>((1.8 * 3 + 0.65 + 1.5 + 0.25) * 44100.0)},
      {"defaults at 96 kHz", {}, 96000.0, 403200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Plugin p(c.sampleRate);
    // The reset in the constructor has already computed the default tail, so each automated value
    // must bring it up to date by itself.
    for (auto [idx, v] : c.values) p.automate(idx, v);
    EXPECT_EQ(p.plug.GetTailSize(), c.tail);
  }
}

TEST(CorvaneTail, reset_computes_it_and_sound_only_parameters_leave_it_alone) {
  Plugin p(48000.0, /*reset=*/false);
  // Zeroed so that the value read after the reset can only come from the reset.
  p.plug.SetTailSize(0);
  p.plug.ResetFromHost();
  EXPECT_EQ(p.plug.GetTailSize(), 201600);

  p.plug.SetTailSize(12345);  // a marker: only a tail parameter may overwrite it
  p.automate(kPreDelay, 250);
  p.automate(kSize, 100);
  p.automate(kFlareRise, 4000);
  // The edit route is tried as well as automation, since both could reach the tail.
  p.editInUI(kSize, 10);
  EXPECT_EQ(p.plug.GetTailSize(), 12345);
  p.automate(kDecay, 10);
  // The default sum with Decay at 10 in place of 1.8, which makes 12.4 s.
  EXPECT_EQ(p.plug.GetTailSize(), static_cast<int64_t>((10 + 0.65 + 1.5 + 0.25) * 48000.0));
}

// ---- sound name and editor hints

TEST(CorvaneSoundName, reads_custom_after_host_initialisation_and_a_recall_shows_its_name) {
  // A bare instance, because the Plugin helper already runs the host initialisation whose effect
  // is checked here.
  Corvane fresh;
  EXPECT_EQ(fresh.GetSoundName(), "CURRENT SOUND");
  fresh.OnHostInitialized();
  EXPECT_EQ(fresh.GetSoundName(), "CUSTOM SOUND");

  Plugin p;
  ParamSnapshot s = defaultSnapshot();
  s[kDecay] = 4.0;
  p.plug.ApplySnapshot(s, "GLASS CATHEDRAL");
  EXPECT_EQ(p.plug.GetSoundName(), "GLASS CATHEDRAL");
  EXPECT_DOUBLE_EQ(p.plug.GetParam(kDecay)->Value(), 4.0);
  // A single edit by the user ends the match with the recalled sound, so its name gives way to the
  // custom one.
  p.editInUI(kTone, 20);
  EXPECT_EQ(p.plug.GetSoundName(), "CUSTOM SOUND");
}

TEST(CorvaneEditorHints, tone_redraws_the_browser_and_size_also_the_decay_display) {
  Plugin p;
  FakeEditor ui;
  // Parameter -1 ties the control to no parameter, so the counts come from redraw requests
  // addressed by tag.
  FakeControl* presets = ui.add(kCtrlTagPresets, -1);
  FakeControl* display = ui.add(kCtrlTagDisplay, -1);
  p.plug.SetUI(&ui);

  p.editInUI(kTone, 70);
  EXPECT_EQ(presets->dirtyCount, 1);
  EXPECT_EQ(display->dirtyCount, 0);
  p.editInUI(kSize, 70);
  // Counts add up over both edits: the browser goes from 1 to 2, the decay display from 0 to 1.
  EXPECT_EQ(presets->dirtyCount, 2);
  EXPECT_EQ(display->dirtyCount, 1);
  EXPECT_EQ(presets->triggeredCount + display->triggeredCount, 0);  // redraw only
  p.plug.SetUI(nullptr);
  p.editInUI(kSize, 60);  // no editor: nothing to mark, nothing breaks
}

TEST(CorvaneEditorHints, mode_sets_which_controls_show) {
  Plugin p;
  FakeEditor ui;
  for (int tag : {kCtrlTagBloom, kCtrlTagDrift, kCtrlTagRadiance, kCtrlTagDefinition,
                  kCtrlTagOrbit, kCtrlTagFreeze, kCtrlTagEclipseVeil, kCtrlTagReplace})
    ui.add(tag, -1);
  p.plug.SetUI(&ui);
  struct Case {
    int mode;
    bool drawerOpen;
    std::vector<int> shown;
  };
  const Case cases[] = {
      {0, false, {kCtrlTagBloom, kCtrlTagDrift}},
      {1, true, {kCtrlTagRadiance, kCtrlTagDefinition, kCtrlTagEclipseVeil}},
      {2, true, {kCtrlTagOrbit, kCtrlTagFreeze}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // Set before the edit because the mode change reads it when it decides what to show. The veil
    // control appears in mode 1 with the drawer open.
    p.plug.mDrawerOpen = c.drawerOpen;
    p.editInUI(kMode, c.mode);
    for (auto& control : ui.controls) {
      // Replace is greyed rather than hidden, so it is checked by its muted flag after the loop:
      // muted in every mode but Eclipse, which is 2.
      if (control->tag == kCtrlTagReplace) continue;
      const bool shown = std::find(c.shown.begin(), c.shown.end(), control->tag) != c.shown.end();
      EXPECT_EQ(control->hidden, !shown) << "tag " << control->tag;
    }
    EXPECT_EQ(ui.tagged(kCtrlTagReplace)->muted, c.mode != 2);
  }
}

// ---- the Freeze rule

TEST(CorvaneFreezeRule, leaving_eclipse_in_the_editor_lets_go_of_freeze_inside_the_mode_edit) {
  Plugin p;
  FakeEditor ui;
  FakeControl* freeze = ui.add(kCtrlTagFreeze, kFreeze);
  p.plug.SetUI(&ui);
  // Stored without hooks, so that the frozen Eclipse state is in place and the edit below is the
  // sole cause of what is recorded.
  p.set(kMode, 2);
  p.set(kFreeze, 1);
  p.host.events.clear();

  p.editInUI(kMode, 1);
  EXPECT_EQ(p.plug.GetParam(kFreeze)->Value(), 0.0);
  // Index 0 is Mode and 13 is Freeze. The whole Freeze gesture sits between Mode's value and
  // Mode's end, so the host gets both changes within one edit.
  EXPECT_EQ(p.host.gestures(), "B0 P0 B13 P13 E13 E0");
  // Event 3 is P13, after B0, P0 and B13; its value 0 is Freeze going off.
  EXPECT_EQ(p.host.events[3].value, 0.0);
  // The knob is told once; without this it would go on showing Freeze as on.
  ASSERT_EQ(freeze->valuesFromDelegate.size(), 1u);
  EXPECT_EQ(freeze->valuesFromDelegate[0], 0.0);
}

TEST(CorvaneFreezeRule, other_sources_never_switch_freeze_off) {
  // Host automation through the editor-side hook ("Host"), a state restore ("Preset") and a
  // recall's second pass ("Editor Delegate").
  for (EParamSource source : {kHost, kPresetRecall, kDelegate, kReset}) {
    SCOPED_TRACE(ParamSourceName(source));
    Plugin p;
    // Freeze on outside Eclipse is the very state that a mode edit in the editor would clear, so a
    // rule applied to the wrong source shows up at once.
    p.set(kMode, 1);
    p.set(kFreeze, 1);
    p.host.events.clear();
    p.plug.OnParamChange(kMode);
    p.plug.OnParamChangeUI(kMode, source);
    EXPECT_EQ(p.plug.GetParam(kFreeze)->Value(), 1.0);
    // The host must also hear nothing: an edit sent back here would answer its own automation or
    // restore with a new change.
    EXPECT_TRUE(p.host.events.empty());
  }
  Plugin p;  // staying in Eclipse keeps it too
  p.set(kMode, 2);
  p.set(kFreeze, 1);
  p.editInUI(kMode, 2);
  EXPECT_EQ(p.plug.GetParam(kFreeze)->Value(), 1.0);
}

// ---- snapshots

TEST(CorvaneSnapshot, apply_sends_every_value_as_a_host_edit_in_index_order) {
  Plugin p;
  FakeEditor ui;
  FakeControl* decayKnob = ui.add(-1, kDecay);
  p.plug.SetUI(&ui);
  ParamSnapshot s = defaultSnapshot();
  s[kDecay] = 12.0;
  s[kMode] = 7;       // out of range: constrained to Eclipse
  s[kSize] = -50;     // clamped to 0
  p.host.events.clear();
  p.plug.ApplySnapshot(s, "X");

  std::string expected;
  // Builds "B0 P0 E0 B1 P1 E1 ..." for all parameters. No gesture is nested because the snapshot's
  // mode ends up as Eclipse, so the Freeze rule has nothing to do.
  for (int i = 0; i < kNumParams; ++i)
    expected += (i ? " B" : "B") + std::to_string(i) + " P" + std::to_string(i) + " E" + std::to_string(i);
  EXPECT_EQ(p.host.gestures(), expected);
  EXPECT_EQ(p.plug.GetParam(kMode)->Value(), 2.0);
  EXPECT_EQ(p.plug.GetParam(kSize)->Value(), 0.0);
  // The value travels to the host in normalized form and back, so a tiny rounding error is
  // allowed.
  EXPECT_NEAR(p.plug.GetParam(kDecay)->Value(), 12.0, 1e-9);
  EXPECT_EQ(p.plug.GetSnapshot()[kDecay], p.plug.GetParam(kDecay)->Value());
  ASSERT_EQ(decayKnob->valuesFromDelegate.size(), 1u);
  EXPECT_DOUBLE_EQ(decayKnob->valuesFromDelegate[0], p.plug.GetParam(kDecay)->GetNormalized());
  // One redraw of the whole editor for the recall, not one per parameter.
  EXPECT_EQ(ui.allDirtyCount, 1);
  EXPECT_FALSE(p.plug.mApplyingSnapshot);
}

// Values go out in index order, so Mode at 0 leaves Eclipse while the old Freeze is still on. That
// releases Freeze inside Mode's gesture, and the snapshot's own Freeze value arrives later at 13.
// Sending Freeze before Mode would lose it.
TEST(CorvaneSnapshot, recalling_a_non_eclipse_sound_over_a_frozen_one_nests_the_freeze_edit) {
  Plugin p;
  p.set(kMode, 2);
  p.set(kFreeze, 1);
  ParamSnapshot s = defaultSnapshot();
  s[kMode] = 0;
  s[kFreeze] = 1;  // reached at index 13 and set back on
  p.host.events.clear();
  p.plug.ApplySnapshot(s, "FROZEN CLOUD");

  const std::string g = p.host.gestures();
  EXPECT_EQ(g.substr(0, std::string("B0 P0 B13 P13 E13 E0 B1").size()), "B0 P0 B13 P13 E13 E0 B1");
  EXPECT_EQ(p.host.events[3].value, 0.0);
  // The second Freeze gesture, in its regular place between 12 and 14 and no longer nested.
  EXPECT_NE(g.find("E12 B13 P13 E13 B14"), std::string::npos);
  // Still on after the recall has finished, so its later pass over the parameters must not apply
  // the Freeze rule again.
  EXPECT_EQ(p.plug.GetParam(kFreeze)->Value(), 1.0);
  EXPECT_EQ(p.plug.GetSoundName(), "FROZEN CLOUD");
}

// ---- state

TEST(CorvaneState, round_trip_is_196_little_endian_bytes) {
  // The chunk is 24 doubles of 8 bytes, placed by parameter index, and a 4-byte bypass flag: 192 +
  // 4 = 196. Projects saved by hosts hold these bytes, so reordering parameters would make old
  // values land on the wrong ones.
  Plugin a;
  a.set(kMode, 2);
  a.set(kOutput, -24);
  a.set(kHorizonRatio, 7.25);
  a.plug.SetBypassed(true);
  IByteChunk chunk;
  ASSERT_TRUE(a.plug.SaveHostState(chunk));
  ASSERT_EQ(chunk.Size(), 196);
  // Written out as bytes, lowest first, so that a layout that merely agrees with itself on saving
  // and loading is not enough to pass.
  const uint8_t mode2[8] = {0, 0, 0, 0, 0, 0, 0, 0x40};      // 2.0
  const uint8_t minus24[8] = {0, 0, 0, 0, 0, 0, 0x38, 0xC0};  // -24.0
  EXPECT_EQ(std::memcmp(chunk.GetData() + 0, mode2, 8), 0);
  EXPECT_EQ(std::memcmp(chunk.GetData() + 8 * kOutput, minus24, 8), 0);
  const uint8_t on[4] = {1, 0, 0, 0};
  EXPECT_EQ(std::memcmp(chunk.GetData() + 192, on, 4), 0);

  Plugin b;
  ASSERT_TRUE(b.plug.RestoreHostState(chunk));
  EXPECT_EQ(b.plug.GetSnapshot(), a.plug.GetSnapshot());
  EXPECT_TRUE(b.plug.GetBypassed());
}

TEST(CorvaneState, restore_forces_flare_off_names_the_sound_custom_and_recomputes_the_tail) {
  Plugin a;
  // Flare is saved as on, so the off value after the restore comes from the restore and not from
  // the chunk.
  a.set(kFlare, 1);
  a.set(kMode, 2);
  a.set(kFreeze, 1);
  IByteChunk chunk;
  a.plug.SaveHostState(chunk);

  Plugin b;
  ParamSnapshot named = defaultSnapshot();
  // Gives the target another name first; otherwise it would already be the custom one.
  b.plug.ApplySnapshot(named, "NAMED");
  ASSERT_TRUE(b.plug.RestoreHostState(chunk));
  EXPECT_EQ(b.plug.GetParam(kFlare)->Value(), 0.0);
  EXPECT_EQ(b.plug.GetParam(kFreeze)->Value(), 1.0);  // a restore never applies the Freeze rule
  EXPECT_EQ(b.plug.GetSoundName(), "CUSTOM SOUND");
  // 60.25 s at 48 kHz, the frozen Eclipse tail. The target stood at its default tail before, so
  // the restore must have recomputed it after Mode and Freeze were in.
  EXPECT_EQ(b.plug.GetTailSize(), 2892000);
}

TEST(CorvaneState, a_fourteen_value_state_restores_the_rest_at_defaults) {
  Plugin a;
  a.set(kDecay, 9);
  a.set(kFreeze, 1);
  IByteChunk old;
  // 14 doubles make 112 bytes, ending with Freeze at index 13 and carrying no bypass flag.
  for (int i = 0; i < 14; ++i) old.PutDouble(a.plug.GetParam(i)->Value());
  ASSERT_EQ(old.Size(), 112);

  Plugin b;
  // The later parameters start at their maximum, so one that is merely left alone differs from its
  // default wherever the two are not the same.
  for (int i = kOzariWind; i < kNumParams; ++i) b.set(i, kParamDefs[i].max);
  b.plug.SetBypassed(true);
  ASSERT_TRUE(b.plug.RestoreHostState(old));
  for (int i = 0; i < 14; ++i) EXPECT_EQ(b.plug.GetParam(i)->Value(), a.plug.GetParam(i)->Value());
  for (int i = kOzariWind; i < kNumParams; ++i)
    EXPECT_EQ(b.plug.GetParam(i)->Value(), kParamDefs[i].defaultValue) << kParamDefs[i].name;
  EXPECT_TRUE(b.plug.GetBypassed());  // no flag in the chunk: bypass stays as it was
}

TEST(CorvaneState, bad_chunks_change_nothing_or_only_what_they_hold) {
  Plugin p;
  p.set(kDecay, 5);
  p.set(kWindTime, 9);
  const ParamSnapshot before = p.plug.GetSnapshot();

  // Seven bytes are one short of a single double, so there is no whole value to take and the
  // restore reports failure like the empty chunk.
  IByteChunk empty, sevenBytes;
  sevenBytes.PutBytes("\x01\x02\x03\x04\x05\x06\x07", 7);
  EXPECT_FALSE(p.plug.RestoreHostState(empty));
  EXPECT_FALSE(p.plug.RestoreHostState(sevenBytes));
  EXPECT_EQ(p.plug.GetSnapshot(), before);

  // Non-finite or out-of-range values are constrained, never stored raw.
  IByteChunk wild;
  // The three values fall on Mode, Pre-Delay and Size. 1e300 stops at the upper limit of 250,
  // minus infinity at the lower limit of 0, and NaN leaves Mode at 1.
  wild.PutDouble(std::numeric_limits<double>::quiet_NaN());
  wild.PutDouble(1e300);
  wild.PutDouble(-std::numeric_limits<double>::infinity());
  EXPECT_TRUE(p.plug.RestoreHostState(wild));
  EXPECT_EQ(p.plug.GetParam(kMode)->Value(), 1.0);
  EXPECT_EQ(p.plug.GetParam(kPreDelay)->Value(), 250.0);
  EXPECT_EQ(p.plug.GetParam(kSize)->Value(), 0.0);
  // Decay lies beyond the three values held and keeps the 5 set above, unlike the later parameters
  // in the fourteen-value case, which go to their defaults.
  EXPECT_EQ(p.plug.GetParam(kDecay)->Value(), 5.0);
}

// ---- idle

TEST(CorvaneIdle, sends_the_flare_state_to_the_flare_key_on_every_tick) {
  Plugin p;
  FakeEditor ui;
  FakeControl* key = ui.add(kCtrlTagFlareKey, kFlare);
  p.plug.GetTimer().Tick();  // no editor yet: nothing to send to
  p.plug.SetUI(&ui);
  p.plug.GetTimer().Tick();
  p.plug.GetTimer().Tick();
  // Two messages for the two ticks with an editor attached: the earlier tick is not made up for,
  // and an unchanged state is sent again.
  ASSERT_EQ(key->messages.size(), 2u);
  EXPECT_EQ(key->messageTags[0], kMsgTagFlareActive);
  EXPECT_EQ(key->messages[0], std::vector<unsigned char>{0});
  EXPECT_EQ(p.plug.GetTimer().IntervalMs(), 20);
}

TEST(CorvaneConfig, registers_the_table_and_the_editor_limits) {
  // No host, sample rate or reset here: the table, limits and flags must be right from
  // construction alone.
  Corvane p;
  ASSERT_EQ(p.NParams(), kNumParams);
  for (int i = 0; i < kNumParams; ++i) {
    EXPECT_STREQ(p.GetParam(i)->GetName(), kParamDefs[i].name);
    EXPECT_EQ(p.GetParam(i)->Value(), kParamDefs[i].defaultValue);
  }
  EXPECT_EQ(p.GetParam(kMode)->GetDisplay(1.0), "Full Sun");
  EXPECT_EQ(p.GetParam(kFlare)->GetDisplay(0.0), "off");
  EXPECT_EQ(p.GetMinWidth(), 750);
  EXPECT_EQ(p.GetMaxWidth(), 2000);
  EXPECT_EQ(p.GetMinHeight(), 412);
  EXPECT_EQ(p.GetMaxHeight(), 1100);
  EXPECT_STREQ(p.GetChannelIOStr(), "1-1 2-2");
  EXPECT_EQ(p.GetLatency(), 0);
  EXPECT_FALSE(p.mDrawerOpen);
  EXPECT_TRUE(p.mSunMotion);
  EXPECT_FALSE(p.IsFlareActive());
}

}  // namespace
