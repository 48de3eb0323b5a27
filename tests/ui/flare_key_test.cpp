/*
 * Drives a flare key attached to a test editor with synthetic mouse events and delegate messages,
 * then checks the host gestures, the dirty flag and the drawn pixels. The swell follows messages
 * while the pressed state follows the mouse, so the tests exercise the two apart and together. The
 * base SetUp has to run first because the key is attached to the graphics context it prepares. The
 * closing frame clears the dirty flag, so a later redraw can be put down to the test's own input.
 */
#include <gtest/gtest.h>

#include "core/ControlTags.h"
#include "ui/OzariFlareKey.h"
#include "ui/editor_fixture.h"

using ozariui::OzariFlareKey;

namespace {

struct FlareKeyFixture : uitest::EditorFixture {
  OzariFlareKey* key = nullptr;
  void SetUp() override {
    EditorFixture::SetUp();
    key = new OzariFlareKey(kFlare);
    g->AttachControl(key, kCtrlTagFlareKey);
    g->OnFrame();
  }
  void Press(const IMouseMod& mod = IMouseMod(true)) { g->OnMouseDown(618.f, 650.f, mod); }
  void Release() { g->OnMouseUp(618.f, 650.f, IMouseMod(true)); }
  void Send(unsigned char state) { key->OnMsgFromDelegate(kMsgTagFlareActive, 1, &state); }
};

}  // namespace

TEST_F(FlareKeyFixture, only_the_one_byte_flare_message_sets_the_state) {
  // Two bytes exist so that the size 2 case describes real memory. Both are 1, so a wrongly
  // accepted message would show as a swell.
  const unsigned char on[2] = {1, 1};
  struct Case {
    int tag, size;
    const void* data;
  };
  for (const Case& c : {Case{kMsgTagFlareActive + 1, 1, on}, Case{0, 1, on},
                        Case{kMsgTagFlareActive, 0, on}, Case{kMsgTagFlareActive, 2, on},
                        Case{kMsgTagFlareActive, -1, on}, Case{kMsgTagFlareActive, 1, nullptr}}) {
    key->OnMsgFromDelegate(c.tag, c.size, c.data);
    EXPECT_FALSE(key->IsSwelling()) << c.tag << " " << c.size;
    EXPECT_FALSE(key->IsDirty());
  }
  key->OnMsgFromDelegate(kMsgTagFlareActive, 1, on);
  EXPECT_TRUE(key->IsSwelling());
}

TEST_F(FlareKeyFixture, redraws_once_per_change_of_state) {
  // The idle hook repeats the state every tick; only changes cost a frame.
  const struct {
    // The last tick sends 2 after 0 and expects a redraw, so a nonzero byte other than 1 also
    // counts as a change.
    unsigned char state;
    bool redraw;
  } ticks[] = {{0, false}, {1, true}, {1, false}, {1, false}, {0, true}, {0, false}, {2, true}};
  for (const auto& t : ticks) {
    Send(t.state);
    EXPECT_EQ(key->IsDirty(), t.redraw) << int(t.state);
    // This frame also clears the dirty flag, so the next tick is judged by its own message.
    EXPECT_EQ(g->OnFrame().controlsDrawn, t.redraw ? 1 : 0);
  }
  EXPECT_TRUE(Host().events.empty());
}

TEST_F(FlareKeyFixture, press_and_release_pulse_flare_inside_one_gesture) {
  Press();
  EXPECT_EQ(Host().gestures(), "B19 P19");
  EXPECT_TRUE(key->IsPressed());
  Release();
  EXPECT_EQ(Host().gestures(), "B19 P19 P19 E19");
  EXPECT_EQ(Performed(kFlare), (std::vector<double>{1.0, 0.0}));
  EXPECT_FALSE(key->IsPressed());
}

TEST_F(FlareKeyFixture, double_click_fires_again_and_a_swell_keeps_showing) {
  Send(1);
  Press();
  Release();
  g->OnMouseDblClick(618.f, 650.f, IMouseMod(true));
  Release();
  EXPECT_EQ(Performed(kFlare), (std::vector<double>{1.0, 0.0, 1.0, 0.0}));
  EXPECT_EQ(Host().gestures(), "B19 P19 P19 E19 B19 P19 P19 E19");
  EXPECT_TRUE(key->IsSwelling()) << "only the plug-in's message ends the swell";
}

TEST_F(FlareKeyFixture, right_click_and_a_release_without_press_send_nothing) {
  Press(IMouseMod(false, true));
  g->OnMouseUp(618.f, 650.f, IMouseMod(false, true));
  Release();
  EXPECT_TRUE(Performed(kFlare).empty());
  EXPECT_FALSE(key->IsPressed());
  EXPECT_EQ(key->GetValue(), 0.0);
}

TEST_F(FlareKeyFixture, key_face_goes_down_while_pressed) {
  // The top edge of the key face moves from 630 to 631 while the key is held.
  g->OnMouseMove(618.f, 650.f, IMouseMod());
  g->OnFrame();
  EXPECT_TRUE(key->GetMouseIsOver());
  // The sample at 630.5 lies between the raised and the lowered top edge. The pointer already
  // hovers, so a hover colour cannot explain the difference.
  const IColor upTop = At(618.f, 630.5f);
  Press();
  g->OnFrame();
  const IColor downTop = At(618.f, 630.5f);
  Release();
  g->OnFrame();
  EXPECT_NE(upTop, downTop);
  EXPECT_EQ(At(618.f, 630.5f), upTop);
}
