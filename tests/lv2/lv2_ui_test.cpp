// Corvane.lv2's X11 UI driven the way hosts drive it: instantiated from the UI module with a
// parent window, the host's resize and touch features and instance access to a DSP instance
// (through lilv), then idle calls only. Needs an X display (run_with_display.sh).
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include "core/FactoryInfo.h"
#include "core/ParamTable.h"
#include "framework/lv2/Lv2Plugin.h"
#include "tools/lv2-render/LilvHost.h"
// Last: Xlib's macros would clash with the names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace {

struct Write {
  uint32_t port;
  float value;
};

// What the host sees of the UI.
struct HostSide {
  std::vector<Write> writes;
  std::vector<std::pair<uint32_t, bool>> touches;
  std::vector<std::pair<int, int>> sizes;
};

void writeFn(LV2UI_Controller c, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer) {
  if (protocol == 0 && size == sizeof(float))
    static_cast<HostSide*>(c)->writes.push_back({port, *static_cast<const float*>(buffer)});
}
int resizeFn(LV2UI_Feature_Handle h, int w, int hgt) {
  static_cast<HostSide*>(h)->sizes.emplace_back(w, hgt);
  return 0;
}
void touchFn(LV2UI_Feature_Handle h, uint32_t port, bool grabbed) {
  static_cast<HostSide*>(h)->touches.emplace_back(port, grabbed);
}

constexpr uint32_t portOf(int param) { return static_cast<uint32_t>(lv2::kFirstParamPort + param); }

class Lv2Ui : public ::testing::Test {
 protected:
  void SetUp() override {
    dpy = std::getenv("DISPLAY") ? XOpenDisplay(nullptr) : nullptr;
    if (!dpy) GTEST_SKIP() << "no X display";
    parent = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1200, 900, 0, 0, 0);
    XMapWindow(dpy, parent);
    XSync(dpy, False);
    module = dlopen(CORVANE_LV2_BUNDLE "/Corvane_ui.so", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    ASSERT_NE(module, nullptr) << dlerror();
    auto entry = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(module, "lv2ui_descriptor"));
    ASSERT_NE(entry, nullptr);
    ui = entry(0);
    ASSERT_NE(ui, nullptr);
    EXPECT_STREQ(ui->URI, corvane::kLv2UiUri);
    EXPECT_EQ(entry(1), nullptr);
    std::string error;
    ASSERT_TRUE(dsp.load(CORVANE_LV2_BUNDLE, corvane::kLv2Uri, error)) << error;
    ASSERT_TRUE(dsp.instantiate(48000.0, 512, error)) << error;
  }
  void TearDown() override {
    if (handle) ui->cleanup(handle);
    if (dpy) {
      XDestroyWindow(dpy, parent);
      XCloseDisplay(dpy);
    }
  }

  LV2UI_Handle open(bool withParent = true) {
    parentFeature = {LV2_UI__parent, reinterpret_cast<void*>(static_cast<uintptr_t>(parent))};
    resizeFeature = {LV2_UI__resize, &resize};
    touchFeature = {LV2_UI__touch, &touch};
    instanceFeature = {LV2_INSTANCE_ACCESS_URI, dsp.handle()};
    const LV2_Feature* features[] = {withParent ? &parentFeature : &resizeFeature, &resizeFeature,
                                     &touchFeature, &instanceFeature, nullptr};
    return ui->instantiate(ui, corvane::kLv2Uri, CORVANE_LV2_BUNDLE, writeFn, &host, &widget, features);
  }

  // The host's idle calls for a while, as a 30 Hz host makes them.
  void idle(int ms) {
    const auto* iface = static_cast<const LV2UI_Idle_Interface*>(ui->extension_data(LV2_UI__idleInterface));
    ASSERT_NE(iface, nullptr);
    for (int t = 0; t < ms; t += 30) {
      ASSERT_EQ(iface->idle(handle), 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
  }
  void click(int x, int y) {
    XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);  // the parent sits at the root's origin
    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    XSync(dpy, False);
  }
  void portEvent(int param, float v) { ui->port_event(handle, portOf(param), sizeof v, 0, &v); }
  lv2::Instance& instance() { return *lv2::fromHandle(dsp.handle()); }

  Display* dpy = nullptr;
  Window parent = 0;
  void* module = nullptr;
  const LV2UI_Descriptor* ui = nullptr;
  LilvHost dsp;
  HostSide host;
  LV2UI_Resize resize{&host, resizeFn};
  LV2UI_Touch touch{&host, touchFn};
  LV2_Feature parentFeature{}, resizeFeature{}, touchFeature{}, instanceFeature{};
  LV2UI_Widget widget = nullptr;
  LV2UI_Handle handle = nullptr;
};

TEST_F(Lv2Ui, without_a_parent_window_there_is_no_editor) {
  EXPECT_EQ(open(false), nullptr);
}

TEST_F(Lv2Ui, embeds_at_its_size_and_tells_the_host_what_a_click_changes) {
  handle = open();
  ASSERT_NE(handle, nullptr);
  ASSERT_NE(widget, nullptr);
  ASSERT_FALSE(host.sizes.empty());
  EXPECT_EQ(host.sizes.back(), std::make_pair(1000, 550));
  idle(300);
  EXPECT_TRUE(host.writes.empty()) << "an untouched editor writes nothing";

  click(339, 243);  // ECLIPSE on the sun dial
  idle(300);
  ASSERT_FALSE(host.writes.empty());
  EXPECT_EQ(host.writes.back().port, portOf(kMode));
  EXPECT_EQ(host.writes.back().value, 2.f);
  const std::vector<std::pair<uint32_t, bool>> gesture = {{portOf(kMode), true}, {portOf(kMode), false}};
  EXPECT_EQ(host.touches, gesture);

  // The host echoes the value, then automates another: neither comes back as an edit.
  const size_t written = host.writes.size();
  portEvent(kMode, 2.f);
  portEvent(kDecay, 7.5f);
  idle(200);
  EXPECT_EQ(host.writes.size(), written);
}

// The pixels of the editor's header, where the recalled sound's name is shown.
std::vector<unsigned long> headerPixels(Display* dpy, Window w) {
  XSync(dpy, False);
  XImage* img = XGetImage(dpy, w, 760, 20, 230, 30, AllPlanes, ZPixmap);
  std::vector<unsigned long> px;
  if (!img) return px;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 230; ++x) px.push_back(XGetPixel(img, x, y));
  XDestroyImage(img);
  return px;
}

TEST_F(Lv2Ui, a_sound_recalled_in_the_editor_keeps_its_name_through_the_hosts_echoes) {
  handle = open();
  ASSERT_NE(handle, nullptr);
  const Window editor = static_cast<Window>(reinterpret_cast<uintptr_t>(widget));
  idle(200);
  const auto initial = headerPixels(dpy, editor);
  click(608, 44);  // PRESETS
  idle(300);
  click(600, 253);  // the first factory sound
  idle(400);
  ASSERT_GE(host.writes.size(), static_cast<size_t>(kNumParams));
  const auto named = headerPixels(dpy, editor);
  ASSERT_FALSE(named.empty());
  EXPECT_NE(named, initial) << "the recalled sound's name shows";
  // Every value comes back from the host, as hosts do: the sound keeps its name.
  for (const Write& w : host.writes) ui->port_event(handle, w.port, sizeof w.value, 0, &w.value);
  idle(300);
  EXPECT_EQ(headerPixels(dpy, editor), named);
  // A value the host changes itself makes the sound a custom one.
  portEvent(kDecay, 9.f);
  idle(300);
  EXPECT_NE(headerPixels(dpy, editor), named);
}

TEST_F(Lv2Ui, the_drawer_resizes_the_host_window_and_its_record_reaches_the_dsp) {
  handle = open();
  ASSERT_NE(handle, nullptr);
  idle(200);
  click(897, 525);  // ADVANCED
  idle(400);
  EXPECT_EQ(host.sizes.back(), std::make_pair(1000, 760));
  const EditorState st = instance().editorState();
  EXPECT_EQ(st.height, 760);
  EXPECT_TRUE(st.flags & 1u) << "the drawer is open in what the host saves";
}

TEST_F(Lv2Ui, a_restored_session_reopens_the_open_editor_at_its_record) {
  handle = open();
  ASSERT_NE(handle, nullptr);
  idle(200);
  // The host restores a session through the DSP's state:interface while the editor is open.
  const std::string turtle = [&] {
    instance().setEditorState(EditorState{1000, 760, 1.f, 3u});
    return dsp.saveState();
  }();
  instance().setEditorState(EditorState{});
  std::string error;
  ASSERT_TRUE(dsp.restoreState(turtle, error)) << error;
  idle(300);
  EXPECT_EQ(host.sizes.back(), std::make_pair(1000, 760));
}

}  // namespace
