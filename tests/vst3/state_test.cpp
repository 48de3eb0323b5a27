// Saved state through IComponent and IEditController: the 196-byte format, round trips,
// the controller kept in step, and streams that are empty, short, long, slow or failing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "host_fakes.h"

namespace {

using namespace vst3test;

constexpr int kValues = 24;
// Value i starts at byte 8 * i and the bypass flag at 24 * 8 = 192, which gives 196 bytes in all.
// The literal cut points 192 and 100 in the tests rest on this layout and have to move with it.
constexpr int kStateBytes = kValues * 8 + 4;

// Builds the number from its highest byte down, so the result doesn't depend on the byte order of
// the machine running the test. There is no bounds check: the caller must first make sure that
// offset + 8 bytes exist.
double doubleAt(const std::vector<uint8_t>& b, int offset) {
  uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = bits << 8 | b[offset + i];
  double v;
  std::memcpy(&v, &bits, 8);
  return v;
}

// The inverse of doubleAt: appends the lowest byte first. The bits are copied with memcpy because
// reading a double through an integer pointer would be undefined behaviour.
void putDouble(std::vector<uint8_t>& b, double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  for (int i = 0; i < 8; ++i) b.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

void putInt32(std::vector<uint8_t>& b, int32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}

// Plain values of a sound that differs from the defaults everywhere but Flare (which a
// restore always switches off).
std::vector<double> customSound() {
  // Ordered by parameter index and exactly kValues long, since the tests index it without a check.
  // The first row holds the 14 values of the shorter layout; the 0 in the second row is index 19,
  // Flare.
  return {2, 120.5, 77.7, 6.25, 12.3, 150, 45, -6.5, 10, 90, 33, 66, 80, 1,
          25, 7.5, 40, 55, 400, 0, 1200, 5000, 60, 5.5};
}

// The number of values is not checked, which lets a test build a short state: 14 values give 14 *
// 8 + 4 = 116 bytes, with the flag at 112 instead of 192.
std::vector<uint8_t> stateBytes(const std::vector<double>& plain, int bypass) {
  std::vector<uint8_t> b;
  for (double v : plain) putDouble(b, v);
  putInt32(b, bypass);
  return b;
}

TEST(Vst3State, the_component_saves_24_little_endian_doubles_and_the_bypass_flag) {
  Instance inst;
  const auto sound = customSound();
  for (int i = 0; i < kValues; ++i) inst.setPlain(i, sound[i]);
  inst.controller->setParamNormalized(kBypassParamId, 1.0);

  const auto bytes = inst.state();
  // Has to be an ASSERT: the reads below would run past the end of a shorter vector.
  ASSERT_EQ(bytes.size(), size_t(kStateBytes));
  for (int i = 0; i < kValues; ++i) EXPECT_NEAR(doubleAt(bytes, 8 * i), sound[i], 1e-9) << i;
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 192, bytes.end()), (std::vector<uint8_t>{1, 0, 0, 0}));

  // The controller keeps only the editor's own record, none of the sound.
  MemoryStream editor;
  EXPECT_EQ(inst.controller->getEditorState(&editor), kResultOk);
  EXPECT_EQ(editor.bytes.size(), 24u);
  EXPECT_EQ(std::string(editor.bytes.begin(), editor.bytes.begin() + 4), "CVED");
}

TEST(Vst3State, a_saved_state_restores_every_value_into_a_fresh_instance) {
  Instance a;
  const auto sound = customSound();
  for (int i = 0; i < kValues; ++i) a.setPlain(i, sound[i]);
  a.controller->setParamNormalized(kBypassParamId, 1.0);
  const auto saved = a.state();

  // The host's order: component, then the controller with the same bytes, then the
  // controller's own (empty) state.
  Instance b;
  b.start();
  // One stream for each call, because reading moves a stream's position and a second reader of the
  // same stream would start at its end.
  MemoryStream s1(saved), s2(saved), s3;
  EXPECT_EQ(b.component->setState(&s1), kResultOk);
  EXPECT_EQ(b.controller->setComponentState(&s2), kResultOk);
  EXPECT_EQ(b.controller->setEditorState(&s3), kResultOk);
  // Compared exactly, not within a tolerance: saving and restoring again and again must not let
  // values drift.
  EXPECT_EQ(b.values(), a.values());
  EXPECT_EQ(b.state(), saved);
  EXPECT_EQ(b.processor->getTailSamples(), 2892000u) << "frozen Eclipse, from the restored values";
  // The component must have given back any reference it took on the stream during setState.
  EXPECT_EQ(s1.refs, 1u);

  // Unbypassed again by a state that says so.
  auto plainState = stateBytes(sound, 0);
  // Bypass is on at this point, from the saved state, so this fails if a restore can only switch
  // it on.
  MemoryStream s4(plainState);
  EXPECT_EQ(b.component->setState(&s4), kResultOk);
  EXPECT_EQ(b.controller->getParamNormalized(kBypassParamId), 0.0);
}

TEST(Vst3State, streams_that_do_not_hold_a_whole_state_are_applied_as_far_as_they_go) {
  const auto sound = customSound();
  const auto whole = stateBytes(sound, 1);
  const double nan = std::numeric_limits<double>::quiet_NaN();

  std::vector<double> withBadNumbers = sound;
  withBadNumbers[1] = nan;       // not a number: the default
  withBadNumbers[2] = 1e300;     // far above: the maximum
  withBadNumbers[7] = -1e300;    // far below: the minimum
  withBadNumbers[0] = 1.4;       // stepped: the nearest step

  // What the parameters should hold afterwards. With 14 values the rest go to their defaults; with
  // only 12, indices 12 and 13 keep what they had and those from 14 on go to their defaults.
  enum Expect { kUnchanged, kAll, kFirst14, kFirst12, kBadNumbers };
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    // Most bytes one read hands over, then the number of bytes after which reads fail; 1 << 30 is
    // far beyond any stream here and so means no limit.
    int64 maxPerCall;
    int64 failAfter;
    tresult component;  // setState
    Expect values;
    // Separate from the values because the flag comes last: a stream can hold all 24 values and
    // still end before it.
    bool bypassRead;
  } cases[] = {
      {"empty", {}, 1 << 30, 1 << 30, kResultFalse, kUnchanged, false},
      {"five bytes", std::vector<uint8_t>(whole.begin(), whole.begin() + 5), 1 << 30, 1 << 30,
       kResultFalse, kUnchanged, false},
      {"a read that fails at once", whole, 1 << 30, 0, kResultFalse, kUnchanged, false},
      {"the first 14 values of an older version", stateBytes({sound.begin(), sound.begin() + 14}, 1),
       1 << 30, 1 << 30, kResultOk, kFirst14, false},
      {"cut inside the 13th value", std::vector<uint8_t>(whole.begin(), whole.begin() + 100), 1 << 30,
       1 << 30, kResultOk, kFirst12, false},
      {"values without the bypass flag", std::vector<uint8_t>(whole.begin(), whole.begin() + 192),
       1 << 30, 1 << 30, kResultOk, kAll, false},
      {"whole", whole, 1 << 30, 1 << 30, kResultOk, kAll, true},
      {"seven bytes per read", whole, 7, 1 << 30, kResultOk, kAll, true},
      {"one byte per read", whole, 1, 1 << 30, kResultOk, kAll, true},
      {"reads fail after 100 bytes", whole, 10, 100, kResultOk, kFirst12, false},
      {"longer than a state", [&] {
         auto b = whole;
         b.resize(300, 0xEE);
         return b;
       }(), 1 << 30, 1 << 30, kResultOk, kAll, true},
      {"bad numbers", stateBytes(withBadNumbers, 1), 1 << 30, 1 << 30, kResultOk, kBadNumbers, true},
  };

  for (const auto& c : cases) {
    for (bool viaController : {false, true}) {
      Instance inst;
      inst.start();
      // Known non-default values before, so "unchanged" and "defaults" can be told apart.
      for (int i = 0; i < kValues; ++i) {
        const ParamID id = static_cast<ParamID>(i);
        inst.controller->setParamNormalized(id, i == 19 ? 0.0 : 0.9);
      }
      // Read back instead of assumed to be 0.9, so that the comparison uses what the controller
      // really holds. The entry after the 24 values is the bypass.
      const auto before = inst.values();

      MemoryStream s(c.bytes);
      s.maxPerCall = c.maxPerCall;
      s.failAfter = c.failAfter;
      const tresult r = viaController ? inst.controller->setComponentState(&s)
                                      : inst.component->setState(&s);
      const std::string name = std::string(c.name) + (viaController ? " (controller)" : "");
      if (viaController)
        EXPECT_EQ(r == kResultOk, c.component == kResultOk || c.values == kUnchanged) << name;
      else
        EXPECT_EQ(r, c.component) << name;
      // Matters for the 300-byte stream: reading has to stop at 196, leaving the other 104 bytes
      // for whoever wrote them.
      EXPECT_LE(s.pos, kStateBytes) << name << ": bytes beyond a state are not the plug-in's";

      const auto after = inst.values();
      for (int i = 0; i < kValues; ++i) {
        const ParamID id = static_cast<ParamID>(i);
        double expected = before[i];
        const double def = [&] {
          ParameterInfo info{};
          inst.controller->getParameterInfo(i, info);
          return info.defaultNormalizedValue;
        }();
        // The comparison is made on the normalised scale, so the plain value is converted by the
        // same controller that is being tested.
        const double restored = inst.controller->plainParamToNormalized(id, sound[i]);
        switch (c.values) {
          case kUnchanged: break;
          case kAll: expected = restored; break;
          case kFirst14: expected = i < 14 ? restored : def; break;
          case kFirst12: expected = i < 12 ? restored : i < 14 ? before[i] : def; break;
          case kBadNumbers:
            // 1.4 at index 0 snaps to step 1, which is 0.5 normalised; the two huge values end at
            // 1.0 and 0.0.
            expected = i == 1 ? def : i == 2 ? 1.0 : i == 7 ? 0.0 : i == 0 ? 0.5 : restored;
            break;
        }
        // Must follow the switch, since it overrides whatever default or restored value was chosen
        // there.
        if (i == 19 && c.values != kUnchanged) expected = 0.0;  // Flare: always off after a restore
        EXPECT_NEAR(after[i], expected, 1e-12) << name << ": parameter " << i;
      }
      EXPECT_EQ(after[kValues], c.bypassRead ? 1.0 : before[kValues]) << name << ": bypass";
    }
  }
}

TEST(Vst3State, null_streams_and_failing_writes_are_reported) {
  Instance inst;
  EXPECT_EQ(inst.component->setState(nullptr), kInvalidArgument);
  EXPECT_EQ(inst.component->getState(nullptr), kInvalidArgument);
  EXPECT_EQ(inst.controller->setComponentState(nullptr), kInvalidArgument);
  // Unlike the three calls above, a missing editor state is accepted.
  EXPECT_EQ(inst.controller->setEditorState(nullptr), kResultOk);

  MemoryStream failing;
  failing.maxPerCall = 20;
  // The failure comes partway, after some of the 196 bytes have been taken, so getState has to
  // check later writes as well as the first.
  failing.failAfter = 50;
  EXPECT_NE(inst.component->getState(&failing), kResultOk);

  MemoryStream slow;
  // Three doesn't divide eight, so a double is split over several writes and getState has to carry
  // on from where the last one stopped.
  slow.maxPerCall = 3;
  EXPECT_EQ(inst.component->getState(&slow), kResultOk);
  EXPECT_EQ(slow.bytes, inst.state()) << "a stream taking a few bytes at a time gets all of them";

  // Written at the stream's position, not at its start: hosts append to their own data.
  MemoryStream appended(std::vector<uint8_t>(10, 0xAB));
  // Moves past the ten filler bytes; the total of 10 + 196 = 206 checked below shows that the
  // state was added after them and not written over them.
  appended.pos = 10;
  EXPECT_EQ(inst.component->getState(&appended), kResultOk);
  ASSERT_EQ(appended.bytes.size(), size_t(10 + kStateBytes));
  EXPECT_EQ(std::vector<uint8_t>(appended.bytes.begin() + 10, appended.bytes.end()), inst.state());
}

}  // namespace
