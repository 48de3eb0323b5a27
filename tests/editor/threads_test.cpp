// An open editor while the audio thread processes blocks with automation: the UI thread
// draws, takes drags and host changes at the same time. Meant for the ThreadSanitizer build
// (the tsan preset), where any unsynchronised access between the two threads fails it; in
// the other builds it checks that both sides keep working and end in agreement.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "TestGraphics.h"
#include "core/Corvane.h"
#include "framework/vst3/Vst3EditorView.h"
#include "tools/host/editor/RunLoop.h"
#include "vst3/host_fakes.h"
// Last: Xlib's macros would clash with the names above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

using namespace editortest;

TEST(EditorThreads, automation_on_the_audio_thread_while_the_editor_draws_and_is_dragged) {
  Display* dpy = std::getenv("DISPLAY") ? XOpenDisplay(nullptr) : nullptr;
  if (!dpy) GTEST_SKIP() << "no X display";
  const Window parent = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1000, 550, 0, 0, 0);
  XMapWindow(dpy, parent);
  XSync(dpy, False);

  host::editor::RunLoop loop;
  host::editor::PlugFrame frame(loop);
  vst3test::ComponentHandler handler;
  vst3test::Instance inst;
  inst.controller->setComponentHandler(&handler);
  Corvane& plug = static_cast<Corvane&>(inst.object().plug());
  RecordingControl* control = nullptr;
  plug.mMakeGraphicsFunc = [&plug]() -> std::unique_ptr<IEditorGraphics> {
    return std::make_unique<TestGraphics>(plug, 1000, 550);
  };
  plug.mLayoutFunc = [&control](IEditorGraphics* eg) {
    IGraphics* g = IGraphics::AsGraphics(eg);
    g->AttachControl(new IPanelControl(IRECT(0, 0, 1000, 550), kBackground));
    control = static_cast<RecordingControl*>(g->AttachControl(new RecordingControl(kControlRect, kSize)));
  };
  inst.start(48000.0, vst3::kSample32, 128);

  vst3::IPlugView* view = inst.controller->createView("editor");
  ASSERT_NE(view, nullptr);
  view->setFrame(&frame);
  ASSERT_EQ(view->attached(reinterpret_cast<void*>(static_cast<uintptr_t>(parent)), "X11EmbedWindowID"),
            vst3::kResultOk);

  // Decay and Mode move with every block; the editor's control is bound to Size.
  std::atomic<bool> run{true};
  std::atomic<int> blocks{0}, failures{0};
  const double lastDecay = inst.controller->plainParamToNormalized(kDecay, 9.0);
  std::thread audio([&] {
    vst3test::Bus<float> in(2, 128), out(2, 128);
    auto block = [&](double decay, double mode) {
      vst3test::ParamChanges changes;
      changes.add(kDecay, decay, 0);
      changes.add(kMode, mode, 64);
      vst3::ProcessData d = vst3test::processData(&in, &out, 128, &changes);
      if (inst.processor->process(d) != vst3::kResultOk) ++failures;
      ++blocks;
    };
    for (int b = 0; run.load(); ++b) {
      block((b % 50) / 50.0, (b % 3) / 2.0);
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    block(lastDecay, 1.0);
  });

  // The UI thread meanwhile: frames, a drag on the Size control, host changes.
  for (int round = 0; round < 4; ++round) {
    XTestFakeMotionEvent(dpy, -1, 200, 180, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
    XSync(dpy, False);
    loop.runFor(20);
    for (int y = 175; y >= 110; y -= 5) {
      XTestFakeMotionEvent(dpy, -1, 200, y, CurrentTime);
      XSync(dpy, False);
      loop.runFor(5);
    }
    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    XSync(dpy, False);
    inst.controller->setParamNormalized(kWidth, 0.25 * round);
    loop.runFor(60);
  }
  run = false;
  audio.join();
  loop.runFor(60);

  EXPECT_GT(blocks.load(), 20);
  EXPECT_EQ(failures.load(), 0);
  // The UI shows what the audio thread's last block left, and the drags reached the host.
  EXPECT_NEAR(plug.GetParam(kDecay)->Value(), 9.0, 1e-6);
  EXPECT_DOUBLE_EQ(control->GetValue(), plug.GetParam(kSize)->GetNormalized());
  EXPECT_GT(plug.GetParam(kSize)->GetNormalized(), plug.GetParam(kSize)->GetDefault(true));
  bool sawSizeEdit = false;
  for (const auto& c : handler.calls) sawSizeEdit |= c.kind == 'P' && c.id == vst3::ParamID(kSize);
  EXPECT_TRUE(sawSizeEdit);

  EXPECT_EQ(view->removed(), vst3::kResultOk);
  view->setFrame(nullptr);
  EXPECT_EQ(view->release(), 0u);
  inst.processor->setProcessing(false);
  inst.component->setActive(false);
  XDestroyWindow(dpy, parent);
  XCloseDisplay(dpy);
}

}  // namespace
