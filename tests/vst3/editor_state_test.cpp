// The controller's own state is the editor's record: size, draw scale, drawer and motion
// go to the host's project apart from the 196-byte sound, come back into a fresh instance,
// and any record the plug-in cannot read restores the defaults without an error.
#include <gtest/gtest.h>

#include "core/Corvane.h"
#include "framework/plug/EditorState.h"
#include "host_fakes.h"

namespace {

using namespace vst3test;

Corvane& corvane(Instance& inst) { return static_cast<Corvane&>(inst.object().plug()); }

std::vector<uint8_t> editorBytes(Instance& inst) {
  MemoryStream s;
  EXPECT_EQ(inst.controller->getEditorState(&s), kResultOk);
  return s.bytes;
}

TEST(Vst3EditorState, size_scale_drawer_and_motion_travel_with_the_project) {
  Instance a;
  Corvane& plug = corvane(a);
  plug.RememberEditorSize(1000, 760, 1.5f);
  plug.mDrawerOpen = true;
  plug.mSunMotion = false;
  const auto bytes = editorBytes(a);
  ASSERT_EQ(bytes.size(), size_t(kEditorStateBytes));

  Instance b;
  MemoryStream in(bytes);
  EXPECT_EQ(b.controller->setEditorState(&in), kResultOk);
  const EditorState restored = corvane(b).GetEditorState();
  EXPECT_EQ(restored.width, 1000);
  EXPECT_EQ(restored.height, 760);
  EXPECT_EQ(restored.scale, 1.5f);
  EXPECT_TRUE(corvane(b).mDrawerOpen);
  EXPECT_FALSE(corvane(b).mSunMotion);
  // The sound's state is not touched by the editor's.
  EXPECT_EQ(b.state(), Instance().state());
}

TEST(Vst3EditorState, a_fresh_instance_saves_the_defaults) {
  Instance a;
  const auto bytes = editorBytes(a);
  EditorState s;
  ASSERT_TRUE(ReadEditorState(bytes.data(), static_cast<int>(bytes.size()), s));
  EXPECT_EQ(s.width, 0);
  EXPECT_EQ(s.scale, 1.f);
  EXPECT_EQ(s.flags, Corvane::kEditorFlagSunMotion);
}

TEST(Vst3EditorState, unreadable_records_restore_the_defaults_and_are_no_error) {
  Instance ref;
  auto good = editorBytes(ref);
  auto future = good;
  future[4] = 2;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int64 maxPerCall;
  };
  const Case cases[] = {
      {"empty", {}, 1 << 30},
      {"short", std::vector<uint8_t>(good.begin(), good.begin() + 10), 1 << 30},
      {"another plug-in's", std::vector<uint8_t>(40, 0xAB), 1 << 30},
      {"a later version", future, 1 << 30},
  };
  for (const Case& c : cases) {
    Instance inst;
    Corvane& plug = corvane(inst);
    plug.RememberEditorSize(1000, 760, 2.f);
    plug.mDrawerOpen = true;
    plug.mSunMotion = false;
    MemoryStream s(c.bytes);
    s.maxPerCall = c.maxPerCall;
    EXPECT_EQ(inst.controller->setEditorState(&s), kResultOk) << c.what;
    const EditorState st = plug.GetEditorState();
    EXPECT_EQ(st.width, 0) << c.what;
    EXPECT_EQ(st.height, 0) << c.what;
    EXPECT_EQ(st.scale, 1.f) << c.what;
    EXPECT_FALSE(plug.mDrawerOpen) << c.what;
    EXPECT_TRUE(plug.mSunMotion) << c.what;
  }
  Instance inst;
  EXPECT_EQ(inst.controller->setEditorState(nullptr), kResultOk);
}

TEST(Vst3EditorState, a_record_arriving_a_few_bytes_per_read_is_read_whole) {
  Instance a;
  corvane(a).RememberEditorSize(1000, 550, 0.75f);
  MemoryStream in(editorBytes(a));
  in.maxPerCall = 3;
  Instance b;
  EXPECT_EQ(b.controller->setEditorState(&in), kResultOk);
  EXPECT_EQ(corvane(b).GetEditorState().scale, 0.75f);
  // Only the record was taken from the stream.
  EXPECT_EQ(in.pos, kEditorStateBytes);
}

}  // namespace
