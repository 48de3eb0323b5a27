// The life cycle created -> initialised -> set up -> active -> processing and back: every call
// from every state, repeated terminate/initialize on one object, and the host that
// initialises and terminates once per interface.
#include <gtest/gtest.h>

#include <string>

#include "host_fakes.h"
#include "tools/host/Lifecycle.h"

namespace {

using namespace vst3test;
namespace lifecycle = host::lifecycle;

TEST(Vst3Lifecycle, every_call_from_every_state_answers_as_the_sequence_allows) {
  for (const lifecycle::Step& step : lifecycle::steps())
    for (int32 size : {kSample32, kSample64}) {
      // Every step gets a new instance, so what one call leaves behind cannot change the answer to
      // the next. It is not initialised here, because created is itself one of the states to start
      // from.
      Instance inst(/*init=*/false);
      EXPECT_EQ(lifecycle::walk({inst.component, inst.processor}, step, size), "")
          << lifecycle::name(step.call) << " when " << lifecycle::name(step.from)
          << (size == kSample32 ? ", 32-bit" : ", 64-bit");
    }
}

// Plain values of a sound far from the defaults (indices as the parameter table).
void setSound(Instance& inst) {
  // Plain values, not normalised ones: mode 2 is the last of three, decay is 6.5 seconds, and the
  // other three are percentages. setPlain converts each through the controller.
  const std::pair<ParamID, double> sound[] = {{0, 2}, {3, 6.5}, {6, 70}, {14, 40}, {22, 50}};
  for (auto [id, v] : sound) inst.setPlain(id, v);
  inst.controller->setParamNormalized(kBypassParamId, 1.0);
}

// What a host sees of a freshly initialised instance: parameters, state and sound.
struct Snapshot {
  std::vector<double> values;
  std::vector<uint8_t> state;
  std::vector<std::string> titles;
  // Only the vector of the sample size in use is filled; the other stays empty and so compares
  // equal between snapshots of the same size.
  std::vector<std::vector<float>> sound32;
  std::vector<std::vector<double>> sound64;
};

// Expects an initialised, inactive instance and leaves it processing, so a caller that goes on
// using it must stop and deactivate it.
Snapshot look(Instance& inst, int32 size) {
  Snapshot s;
  // Values and state are read before the start, so they show what initialising left and not what
  // rendering might change.
  s.values = inst.values();
  s.state = inst.state();
  for (int32 i = 0; i < inst.controller->getParameterCount(); ++i) {
    ParameterInfo info{};
    EXPECT_EQ(inst.controller->getParameterInfo(i, info), kResultOk);
    s.titles.push_back(text(info.title));
  }
  inst.start(48000.0, size, 1024);
  // Four blocks of 1024 frames, each the largest that the setup just above allows.
  if (size == kSample32) s.sound32 = inst.render<float>(4096, {1024});
  else s.sound64 = inst.render<double>(4096, {1024});
  return s;
}

// Everything is compared exactly, samples included: a reinitialised object must render the very
// same numbers, with no tolerance.
void expectSame(const Snapshot& a, const Snapshot& b, const std::string& where) {
  EXPECT_EQ(a.values, b.values) << where;
  EXPECT_EQ(a.state, b.state) << where;
  EXPECT_EQ(a.titles, b.titles) << where;
  EXPECT_EQ(a.sound32, b.sound32) << where;
  EXPECT_EQ(a.sound64, b.sound64) << where;
}

TEST(Vst3Lifecycle, terminate_then_initialize_gives_an_object_that_works_like_a_fresh_one) {
  Snapshot fresh[2];
  for (int32 size : {kSample32, kSample64}) {
    Instance reference;
    // The sample size doubles as the array index, which works because kSample32 is 0 and kSample64
    // is 1.
    fresh[size] = look(reference, size);
  }
  // Three rounds on one object, in both sample sizes and with a sound, an arrangement and a
  // handler set before each terminate.
  Instance inst;
  for (int round = 0; round < 3; ++round)
    for (int32 size : {kSample32, kSample64}) {
      const std::string where = "round " + std::to_string(round) + (size ? ", 64-bit" : ", 32-bit");
      setSound(inst);
      // Lives for one pass only, so terminate has to drop the reference before the pass ends.
      ComponentHandler handler;
      ASSERT_EQ(inst.controller->setComponentHandler(&handler), kResultOk);
      // The result is not checked because in the first pass the instance was never started; later
      // passes arrive here already stopped.
      inst.processor->setProcessing(false);
      ASSERT_EQ(inst.component->setActive(false), kResultOk);
      SpeakerArrangement mono = speaker::kMono;
      // Set while inactive and just before terminate. The snapshot below renders two channels
      // against a stereo reference, so a mono arrangement that survived would show.
      ASSERT_EQ(inst.processor->setBusArrangements(&mono, 1, &mono, 1), kResultTrue);

      ASSERT_EQ(inst.component->terminate(), kResultOk) << where;
      EXPECT_EQ(handler.refs, 1u) << where << ": terminate gives the handler back";
      ASSERT_EQ(inst.component->initialize(nullptr), kResultOk) << where;
      expectSame(look(inst, size), fresh[size], where);
      ASSERT_EQ(inst.processor->setProcessing(false), kResultOk);
      ASSERT_EQ(inst.component->setActive(false), kResultOk);
    }
}

TEST(Vst3Lifecycle, state_set_after_reinitialising_restores_the_sound) {
  Instance source;
  setSound(source);
  const auto saved = source.state();
  for (int32 size : {kSample32, kSample64}) {
    Instance reference, inst;
    inst.start(48000.0, size, 1024);
    // Gives this instance a rendering history that the reference lacks; any tail or position kept
    // through terminate would make the final comparison differ.
    inst.render<float>(1024, {1024});
    ASSERT_EQ(inst.processor->setProcessing(false), kResultOk);
    ASSERT_EQ(inst.component->setActive(false), kResultOk);
    ASSERT_EQ(inst.component->terminate(), kResultOk);
    ASSERT_EQ(inst.component->initialize(nullptr), kResultOk);
    for (Instance* i : {&reference, &inst}) {
      MemoryStream s(saved);
      ASSERT_EQ(i->component->setState(&s), kResultOk);
      EXPECT_EQ(i->state(), saved);
      // setSound switched bypass on. It is turned off in both instances so that the comparison
      // covers the processed sound, and only after the state check, which needs the restored
      // values unchanged.
      i->controller->setParamNormalized(kBypassParamId, 0.0);
      i->start(48000.0, size, 1024);
    }
    if (size == kSample32)
      EXPECT_EQ(inst.render<float>(4096, {512}), reference.render<float>(4096, {512}));
    else
      EXPECT_EQ(inst.render<double>(4096, {512}), reference.render<double>(4096, {512}));
  }
}

TEST(Vst3Lifecycle, initialising_and_terminating_through_both_interfaces_is_harmless) {
  Instance reference;
  reference.start(48000.0, kSample64, 1024);
  // Rendered once at the defaults; every round below must reproduce it exactly, so nothing may
  // build up from round to round.
  const auto expected = reference.render<double>(4096, {1024});

  Instance inst(/*init=*/false);
  // Shared by all the rounds, so a reference lost in any of them would leave the count above one
  // at its end.
  ComponentHandler handler;
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(inst.component->initialize(nullptr), kResultOk) << round;
    EXPECT_EQ(inst.controller->initialize(nullptr), kResultFalse) << round;
    ASSERT_EQ(inst.controller->setComponentHandler(&handler), kResultOk);
    inst.start(48000.0, kSample64, 1024);
    EXPECT_EQ(inst.render<double>(4096, {1024}), expected) << round;
    ASSERT_EQ(inst.processor->setProcessing(false), kResultOk);
    ASSERT_EQ(inst.component->setActive(false), kResultOk);
    EXPECT_EQ(inst.controller->setComponentHandler(nullptr), kResultOk);
    // The first terminate ends the initialised state for the whole object, although it comes
    // through the controller and the initialising went through the component.
    EXPECT_EQ(inst.controller->terminate(), kResultOk) << round;
    EXPECT_EQ(inst.component->terminate(), kResultOk) << round << ": a second terminate is a no-op";
    EXPECT_EQ(handler.refs, 1u);
  }
}

}  // namespace
