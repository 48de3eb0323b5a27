// A host that keeps parameter values in single precision echoes every edit back: to the
// controller while performEdit runs and again after the gesture has ended, and to the
// processor in the next block after a trip through a float plain value. A recalled sound
// keeps its name and its exact values through all of that; a real change from the host
// still changes the value (and, through the controller, names the sound "CUSTOM SOUND").
#include <gtest/gtest.h>

#include "core/Corvane.h"
#include "host_fakes.h"
#include "presets/FactoryPresets.h"

namespace {

using namespace vst3test;

Corvane& corvane(Instance& inst) { return static_cast<Corvane&>(inst.object().plug()); }

class EchoingHost final : public ComponentHandler {
 public:
  explicit EchoingHost(IEditController* c) : mController(c) {}
  tresult performEdit(ParamID id, ParamValue v) override {
    ComponentHandler::performEdit(id, v);
    const float shadow = static_cast<float>(v);
    shadows.emplace_back(id, shadow);
    mController->setParamNormalized(id, shadow);  // before performEdit returns
    return kResultOk;
  }

  // What the host sends later: the controller its float copy again, the processor that copy
  // taken through a float plain value and back.
  void echoLater(Instance& inst) {
    ParamChanges toProcessor;
    for (const auto& [id, shadow] : shadows) {
      mController->setParamNormalized(id, shadow);
      const float plain = static_cast<float>(mController->normalizedParamToPlain(id, shadow));
      toProcessor.add(id, static_cast<float>(mController->plainParamToNormalized(id, plain)));
    }
    processWith(inst, toProcessor);
  }

  static void processWith(Instance& inst, ParamChanges& changes) {
    Bus<float> in(2, 64), out(2, 64);
    ProcessData d = processData(&in, &out, 64, &changes);
    EXPECT_EQ(inst.processor->process(d), kResultOk);
  }

  std::vector<std::pair<ParamID, float>> shadows;

 private:
  IEditController* mController;
};

// A processing instance with the echoing host connected.
struct EchoSession {
  Instance inst;
  EchoingHost host{inst.controller};
  Corvane& plug = corvane(inst);
  EchoSession() {
    EXPECT_EQ(inst.controller->setComponentHandler(&host), kResultOk);
    inst.start();
  }
  ~EchoSession() { inst.controller->setComponentHandler(nullptr); }
};

TEST(Vst3HostEcho, every_factory_sound_keeps_its_name_and_exact_values_through_float_echoes) {
  for (const FactoryPreset& preset : kFactoryPresets) {
    EchoSession s;
    s.plug.ApplySnapshot(preset.values, preset.name);
    ASSERT_EQ(s.host.shadows.size(), size_t(kNumParams)) << preset.name;
    s.host.echoLater(s.inst);
    s.host.echoLater(s.inst);

    EXPECT_EQ(s.plug.GetSoundName(), preset.name);
    const ParamSnapshot now = s.plug.GetSnapshot();
    for (int i = 0; i < kNumParams; ++i)
      EXPECT_EQ(now[i], preset.values[i]) << preset.name << ": " << kParamDefs[i].name;
  }
}

TEST(Vst3HostEcho, echoes_of_an_edit_in_the_editor_leave_its_value_exact) {
  EchoSession s;
  const struct {
    int param;
    double plain;
  } edits[] = {{kPreDelay, 26.0}, {kSize, 90.0}, {::kOutput, 0.0}, {kDecay, 0.2001},
               {kFlareRise, 10.5}, {kGravityFreq, 1199.0}, {kHorizonRatio, 7.99}};
  for (const auto& e : edits) {
    s.plug.BeginInformHostOfParamChange(e.param);
    s.plug.SendParameterPlainValueFromUI(e.param, e.plain);
    s.plug.EndInformHostOfParamChange(e.param);
  }
  s.host.echoLater(s.inst);
  for (const auto& e : edits)
    EXPECT_EQ(s.plug.GetParam(e.param)->Value(), e.plain) << kParamDefs[e.param].name;
}

TEST(Vst3HostEcho, a_real_host_change_after_a_recall_still_counts) {
  const FactoryPreset& room = kFactoryPresets[0];
  const struct {
    bool toController;  // else to the processor
    ParamID id;
    double plain;
    const char* name;  // sound name afterwards
  } cases[] = {
      {true, kSize, 18.1, Corvane::kCustomSoundName},
      {true, kMode, 2.0, Corvane::kCustomSoundName},
      {true, kDecay, 0.4501, Corvane::kCustomSoundName},
      {false, kSize, 18.1, room.name},
      {false, kMode, 0.0, room.name},
  };
  for (const auto& c : cases) {
    EchoSession s;
    s.plug.ApplySnapshot(room.values, room.name);
    const double n = s.inst.controller->plainParamToNormalized(c.id, c.plain);
    if (c.toController) {
      EXPECT_EQ(s.inst.controller->setParamNormalized(c.id, n), kResultOk);
    } else {
      ParamChanges changes;
      changes.add(c.id, n);
      EchoingHost::processWith(s.inst, changes);
    }
    EXPECT_NEAR(s.plug.GetParam(static_cast<int>(c.id))->Value(), c.plain, 1e-9)
        << kParamDefs[c.id].name << " to " << c.plain;
    EXPECT_EQ(s.plug.GetSoundName(), c.name) << kParamDefs[c.id].name << " to " << c.plain;
  }
}

}  // namespace
