// Buses, arrangements, sample sizes, processing set-up, activation, latency and tail length
// through the component and audio-processor interfaces.
#include <gtest/gtest.h>

#include <limits>

#include "host_fakes.h"

namespace {

using namespace vst3test;

constexpr SpeakerArrangement kMono = speaker::kMono;
constexpr SpeakerArrangement kStereo = speaker::kStereo;
// One channel, like mono, but a different speaker: an arrangement has to be recognised by its
// value, not by counting channels.
constexpr SpeakerArrangement kCentre = 0x4;       // a centre speaker is not mono
constexpr SpeakerArrangement kFiveOne = 0x3F;     // L R C LFE Ls Rs

TEST(Vst3Buses, one_main_audio_bus_each_way_and_no_event_buses) {
  Instance inst;
  const struct {
    MediaType type;
    BusDirection dir;
    int32 count;
  } counts[] = {{kAudio, kInput, 1}, {kAudio, kOutput, 1}, {kEvent, kInput, 0}, {kEvent, kOutput, 0}};
  // Event buses are answered with a count of 0, not an error, so a host can ask about every
  // combination.
  for (const auto& c : counts)
    EXPECT_EQ(inst.component->getBusCount(c.type, c.dir), c.count) << c.type << "/" << c.dir;

  for (BusDirection dir : {kInput, kOutput}) {
    BusInfo bus{};
    ASSERT_EQ(inst.component->getBusInfo(kAudio, dir, 0, bus), kResultOk);
    EXPECT_EQ(bus.mediaType, kAudio);
    EXPECT_EQ(bus.direction, dir);
    EXPECT_EQ(bus.channelCount, 2);
    EXPECT_EQ(text(bus.name), dir == kInput ? "Input" : "Output");
    EXPECT_EQ(bus.busType, kMain);
    // The flag is masked out, so other bits may be set without failing the test.
    EXPECT_EQ(bus.flags & kDefaultActive, kDefaultActive);
    EXPECT_EQ(inst.component->activateBus(kAudio, dir, 0, true), kResultOk);
  }

  BusInfo bus{};
  // An index one past the end, a negative index, an event bus that does not exist, a direction
  // that is neither input nor output, and an unknown media type.
  const struct {
    MediaType type;
    BusDirection dir;
    int32 index;
  } bad[] = {{kAudio, kInput, 1}, {kAudio, kOutput, -1}, {kEvent, kInput, 0}, {kAudio, 2, 0},
             {7, kInput, 0}};
  for (const auto& b : bad) {
    EXPECT_EQ(inst.component->getBusInfo(b.type, b.dir, b.index, bus), kInvalidArgument);
    EXPECT_EQ(inst.component->activateBus(b.type, b.dir, b.index, true), kInvalidArgument);
  }
  // This call has no media type, so just the index and the direction can be wrong.
  SpeakerArrangement arr = 0;
  EXPECT_EQ(inst.processor->getBusArrangement(kInput, 1, arr), kInvalidArgument);
  EXPECT_EQ(inst.processor->getBusArrangement(2, 0, arr), kInvalidArgument);
}

TEST(Vst3Buses, mono_and_stereo_pairs_are_adopted_and_everything_else_refused) {
  // A refusal must change neither side. For mono to stereo the input alone would be acceptable,
  // yet it may not switch to mono while the output stays stereo.
  const struct {
    const char* name;
    std::vector<SpeakerArrangement> ins, outs;
    tresult expected;
    SpeakerArrangement after;  // starting from stereo
  } cases[] = {
      {"stereo to stereo", {kStereo}, {kStereo}, kResultTrue, kStereo},
      {"mono to mono", {kMono}, {kMono}, kResultTrue, kMono},
      {"mono to stereo", {kMono}, {kStereo}, kResultFalse, kStereo},
      {"stereo to mono", {kStereo}, {kMono}, kResultFalse, kStereo},
      {"centre speaker is not mono", {kCentre}, {kCentre}, kResultFalse, kStereo},
      {"5.1", {kFiveOne}, {kFiveOne}, kResultFalse, kStereo},
      {"empty", {0}, {0}, kResultFalse, kStereo},
      {"a second input bus", {kStereo, kStereo}, {kStereo}, kResultFalse, kStereo},
      {"no buses", {}, {}, kResultFalse, kStereo},
  };
  for (const auto& c : cases) {
    // New for every case, because an adopted mono arrangement would otherwise carry over and
    // falsify the expected stereo.
    Instance inst;
    // Copies, since the call takes pointers to non-const arrangements and the table is const.
    auto ins = c.ins, outs = c.outs;
    // An empty vector's data() may or may not be null, so null is passed explicitly: the case
    // without buses then tests a count of 0 together with null arrays.
    EXPECT_EQ(inst.processor->setBusArrangements(ins.empty() ? nullptr : ins.data(),
                                                 static_cast<int32>(ins.size()),
                                                 outs.empty() ? nullptr : outs.data(),
                                                 static_cast<int32>(outs.size())),
              c.expected)
        << c.name;
    // What the host reads back agrees everywhere.
    for (BusDirection dir : {kInput, kOutput}) {
      SpeakerArrangement arr = 0;
      ASSERT_EQ(inst.processor->getBusArrangement(dir, 0, arr), kResultOk);
      EXPECT_EQ(arr, c.after) << c.name;
      // The channel count comes from the component and the arrangement from the processor; both
      // must describe the same state after a refusal as well as after a change.
      BusInfo bus{};
      inst.component->getBusInfo(kAudio, dir, 0, bus);
      EXPECT_EQ(bus.channelCount, c.after == kMono ? 1 : 2) << c.name;
    }
  }
}

TEST(Vst3Buses, arrangements_are_fixed_while_active) {
  Instance inst;
  inst.start();
  SpeakerArrangement mono = kMono;
  EXPECT_EQ(inst.processor->setBusArrangements(&mono, 1, &mono, 1), kResultFalse);
  SpeakerArrangement arr = 0;
  inst.processor->getBusArrangement(kOutput, 0, arr);
  EXPECT_EQ(arr, kStereo);
  // Deactivating is enough to unlock the arrangement; the same request that was refused above now
  // succeeds.
  ASSERT_EQ(inst.component->setActive(false), kResultOk);
  EXPECT_EQ(inst.processor->setBusArrangements(&mono, 1, &mono, 1), kResultTrue);
}

TEST(Vst3Setup, both_sample_sizes_and_sane_rates_are_accepted) {
  Instance inst;
  EXPECT_EQ(inst.processor->canProcessSampleSize(kSample32), kResultTrue);
  EXPECT_EQ(inst.processor->canProcessSampleSize(kSample64), kResultTrue);
  EXPECT_EQ(inst.processor->canProcessSampleSize(2), kResultFalse);
  EXPECT_EQ(inst.processor->getLatencySamples(), 0u);

  // NaN needs its own case because a test such as rate <= 0 is false for it, and infinity because
  // it passes any lower limit.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double rate;
    int32 size;
    tresult expected;
    uint32 tail;  // after activation; defaults hold (Decay 1.8 s + 0.65 + Flare Release 1.5 + 0.25)
  } cases[] = {
      {48000.0, kSample32, kResultOk, 201600},   {48000.0, kSample64, kResultOk, 201600},
      {44100.0, kSample32, kResultOk, 185220},   {96000.0, kSample64, kResultOk, 403200},
      {0.0, kSample32, kInvalidArgument, 0},     {-48000.0, kSample32, kInvalidArgument, 0},
      {nan, kSample32, kInvalidArgument, 0},     {inf, kSample64, kInvalidArgument, 0},
      {48000.0, 2, kInvalidArgument, 0},
  };
  for (const auto& c : cases) {
    Instance fresh;
    // The rate of 32000 appears in none of the cases, so its tail of 4.2 * 32000 = 134400 shows
    // without doubt that the first set-up is still in force.
    ProcessSetup good{kRealtime, kSample32, 512, 32000.0};
    ASSERT_EQ(fresh.processor->setupProcessing(good), kResultOk);
    ProcessSetup setup{kRealtime, c.size, 512, c.rate};
    EXPECT_EQ(fresh.processor->setupProcessing(setup), c.expected) << c.rate << " " << c.size;
    // Activation has to succeed after a refused set-up too, using the earlier one.
    ASSERT_EQ(fresh.component->setActive(true), kResultOk);
    // A refused set-up leaves the previous one in force.
    EXPECT_EQ(fresh.processor->getTailSamples(), c.expected == kResultOk ? c.tail : 134400u)
        << c.rate;
    EXPECT_EQ(fresh.processor->getLatencySamples(), 0u);
  }
}

TEST(Vst3Setup, set_up_is_refused_while_active) {
  Instance inst;
  inst.start(48000.0);
  ProcessSetup other{kRealtime, kSample64, 256, 96000.0};
  EXPECT_NE(inst.processor->setupProcessing(other), kResultOk);
  // At 96 kHz the tail would be 403200, so this value shows that the refused rate did not slip in.
  EXPECT_EQ(inst.processor->getTailSamples(), 201600u);
}

TEST(Vst3Setup, every_activation_starts_the_sound_afresh) {
  Instance inst;
  inst.start(48000.0);
  // The yardstick for the renders below. They can equal it only if they begin from the same
  // cleared state, as any remaining tail would add to the output.
  const auto first = inst.render<float>(6000, {512});

  // Repeated calls in either direction are harmless; a new activation clears the tail.
  EXPECT_EQ(inst.component->setActive(true), kResultOk);
  EXPECT_EQ(inst.processor->setProcessing(true), kResultOk);
  // Processing goes off before deactivation. The second setActive(false) in each round is the
  // repeated call, and several rounds would expose state that builds up.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(inst.processor->setProcessing(false), kResultOk);
    EXPECT_EQ(inst.component->setActive(false), kResultOk);
    EXPECT_EQ(inst.component->setActive(false), kResultOk);
    EXPECT_EQ(inst.component->setActive(true), kResultOk);
  }
  EXPECT_EQ(inst.processor->setProcessing(true), kResultOk);
  EXPECT_EQ(inst.render<float>(6000, {512}), first);

  // Switching processing off and on also clears it (hosts do this around an export).
  EXPECT_EQ(inst.processor->setProcessing(false), kResultOk);
  // The instance stays active throughout, so the clearing must come from this switch and not from
  // an activation.
  EXPECT_EQ(inst.processor->setProcessing(true), kResultOk);
  EXPECT_EQ(inst.render<float>(6000, {512}), first);
}

TEST(Vst3Setup, a_new_rate_takes_effect_at_the_next_activation) {
  Instance inst;
  inst.start(48000.0);
  inst.render<double>(2048, {1024});
  // The order matters: set-up is refused while active, so the instance is stopped and deactivated
  // first, then set up, then activated.
  ASSERT_EQ(inst.processor->setProcessing(false), kResultOk);
  ASSERT_EQ(inst.component->setActive(false), kResultOk);
  ProcessSetup setup{kRealtime, kSample64, 1024, 96000.0};
  ASSERT_EQ(inst.processor->setupProcessing(setup), kResultOk);
  ASSERT_EQ(inst.component->setActive(true), kResultOk);
  EXPECT_EQ(inst.processor->getTailSamples(), 403200u);

  // A new instance started at 96 kHz is the reference. The reused one matches it only if no tail
  // and no length computed for 48 kHz has survived.
  Instance fresh;
  fresh.start(96000.0, kSample64);
  EXPECT_EQ(inst.render<double>(4096, {1024}), fresh.render<double>(4096, {1024}));
}

TEST(Vst3Setup, tail_follows_the_parameters_that_set_it) {
  const struct {
    const char* name;
    std::vector<std::pair<ParamID, double>> plain;
    uint32 tail;  // at 48 kHz
  } cases[] = {
      {"defaults", {}, 201600},
      {"frozen Eclipse", {{0, 2}, {13, 1}}, 2892000},
      {"frozen but not Eclipse", {{0, 1}, {13, 1}}, 201600},
      {"Dual Horizon capped at 120 s", {{3, 30}, {22, 50}, {23, 8}}, 5772000},
      {"sound-only parameters", {{1, 250}, {2, 100}, {20, 4000}}, 201600},
      {"shortest", {{3, 0.2}, {21, 50}}, 55200},
  };
  for (const auto& c : cases) {
    Instance inst;
    inst.start(48000.0);
    // Set after start() and with no process() call in between, so the tail must follow a parameter
    // at once instead of waiting for the next block or activation.
    for (auto [id, v] : c.plain) inst.setPlain(id, v);
    EXPECT_EQ(inst.processor->getTailSamples(), c.tail) << c.name;
  }
}

}  // namespace
