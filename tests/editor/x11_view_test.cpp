// The editor view in a host's X11 window: the child window, its frames and its pixels, the
// run-loop registrations and their removal, resizing through the frame with the content
// scale, size constraints, restoring the last size, mouse and key input from the X server,
// keys passed back to the host, the text entry and tooltips. Runs on an X display (Xvfb).
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "TestGraphics.h"
#include "core/Corvane.h"
#include "framework/vst3/Vst3EditorView.h"
#include "tools/host/editor/RunLoop.h"
#include "vst3/host_fakes.h"
// Last: Xlib's macros (None, Bool, Status) would clash with the names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>

namespace {

using namespace editortest;
using host::editor::PlugFrame;
using host::editor::RunLoop;
using vst3::IPlugView;
using vst3::IPlugViewContentScaleSupport;
using vst3::kResultFalse;
using vst3::kResultOk;
using vst3::kResultTrue;
using vst3::ViewRect;

// Counts the process's open descriptors by listing its own fd directory. The descriptor that
// opendir holds meanwhile is in the count too, which does no harm as long as results are only
// compared with each other. Without a readable /proc it gives 0.
int openFds() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
  }
  return n;
}

// A pixel size that EXPECT_EQ can compare as a whole. The stream operator below makes a failed
// check print as "1500 x 825" instead of raw bytes.
struct Size {
  int w, h;
  bool operator==(const Size& o) const { return w == o.w && h == o.h; }
};
std::ostream& operator<<(std::ostream& os, const Size& s) { return os << s.w << " x " << s.h; }

class X11Editor : public ::testing::Test {
 public:
  void SetUp() override {
    // gtest runs TearDown even after a skip here, so dpy stays null in that case and TearDown
    // tests for it.
    if (!std::getenv("DISPLAY") || !(dpy = XOpenDisplay(nullptr))) GTEST_SKIP() << "no X display";
    const int screen = DefaultScreen(dpy);
    parent = XCreateSimpleWindow(dpy, RootWindow(dpy, screen), 0, 0, 100, 100, 0, 0, 0);
    XSelectInput(dpy, parent, StructureNotifyMask | KeyPressMask);
    XMapWindow(dpy, parent);
    // Focus can only be given to a viewable window; the server answers BadMatch otherwise, and
    // Xlib's default handler then ends the process. Hence the wait for MapNotify, which
    // StructureNotifyMask above makes the server send.
    for (XEvent e;;) {
      XNextEvent(dpy, &e);
      if (e.type == MapNotify) break;
    }
    XSetInputFocus(dpy, parent, RevertToPointerRoot, CurrentTime);
    XSync(dpy, False);
    // Plays the host's part in a resize: the parent window takes the new size at once and hostSize
    // keeps it for the checks. open() calls it directly for the first size.
    frame.onResize = [this](int w, int h) {
      XResizeWindow(dpy, parent, w, h);
      XSync(dpy, False);
      hostSize = {w, h};
    };
    // Lets key events that reach the parent be collected while the loop runs, next to the editor's
    // own events.
    loop.watchOwn(ConnectionNumber(dpy), [this] { serveParent(); });
    SetUpEditorSlots();
    inst.controller->setComponentHandler(&handler);
  }

  // The test's own editor in the plug-in's make-graphics and layout slots.
  void SetUpEditorSlots() {
    // The lambdas look up plug() when they run, but the slots belong to one plug-in object. After
    // a terminate and initialize the object is a new one, and this has to be called again before
    // an editor opens.
    plug().mMakeGraphicsFunc = [this]() -> std::unique_ptr<IEditorGraphics> {
      return std::make_unique<TestGraphics>(plug(), 1000, 550);
    };
    plug().mLayoutFunc = [this](IEditorGraphics* eg) {
      IGraphics* g = IGraphics::AsGraphics(eg);
      g->AttachControl(new IPanelControl(IRECT(0, 0, 1000, 760), kBackground));
      control = static_cast<RecordingControl*>(g->AttachControl(new RecordingControl(kControlRect, kDecay)));
      // Counts how often the layout is built: once for an opening, and again when a loaded state
      // makes the open editor rebuild.
      ++layouts;
    };
  }

  void TearDown() override {
    // A test that has released its view itself must set view to null, or it would be closed a
    // second time here.
    if (view) close();
    if (dpy) {
      XDestroyWindow(dpy, parent);
      XCloseDisplay(dpy);
    }
  }

  Corvane& plug() { return static_cast<Corvane&>(inst.object().plug()); }

  // Goes through a host's opening sequence: create, check the platform type, set the frame, give
  // the content scale, ask for the size, fit the parent window, attach. An ASSERT that fails in
  // here leaves only this helper, so the test body still goes on.
  void open() {
    view = inst.controller->createView("editor");
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->isPlatformTypeSupported("X11EmbedWindowID"), kResultTrue);
    ASSERT_EQ(view->setFrame(&frame), kResultOk);
    // The scale has to come before getSize, so that the size asked for already includes it and the
    // parent window fits from the start.
    if (contentScale != 1.f) {
      void* obj = nullptr;
      ASSERT_EQ(view->queryInterface(IPlugViewContentScaleSupport::iid.bytes, &obj), kResultOk);
      static_cast<IPlugViewContentScaleSupport*>(obj)->setContentScaleFactor(contentScale);
      // queryInterface added a reference. Without this release the count in close() would not come
      // down to 0.
      static_cast<IPlugViewContentScaleSupport*>(obj)->release();
    }
    ViewRect r{};
    ASSERT_EQ(view->getSize(&r), kResultOk);
    frame.onResize(r.right, r.bottom);
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(static_cast<uintptr_t>(parent)), "X11EmbedWindowID"),
              kResultOk);
    loop.settle();
  }

  void close() {
    EXPECT_EQ(view->removed(), kResultOk);
    view->setFrame(nullptr);
    // A count of 0 shows that neither the frame, the run loop nor the plug-in still holds the
    // view.
    EXPECT_EQ(view->release(), 0u);
    view = nullptr;
    // The control belongs to the editor that has just closed; the next opening sets the pointer
    // again from the layout function.
    control = nullptr;
  }

  IGraphics* graphics() { return IGraphics::AsGraphics(plug().GetUI()); }

  // The editor's window, found as the first child of the parent, or 0 when there is none. That
  // makes it a test for a closed editor as well.
  Window child() {
    Window root, par, *kids = nullptr;
    unsigned n = 0;
    XSync(dpy, False);
    XQueryTree(dpy, parent, &root, &par, &kids, &n);
    const Window w = n ? kids[0] : 0;
    if (kids) XFree(kids);
    return w;
  }

  Size childSize() {
    const Window w = child();
    if (!w) return {0, 0};
    Window root;
    int x, y;
    unsigned cw, ch, b, d;
    XGetGeometry(dpy, w, &root, &x, &y, &cw, &ch, &b, &d);
    return {int(cw), int(ch)};
  }

  Size viewSize() {
    ViewRect r{};
    view->getSize(&r);
    return {r.right - r.left, r.bottom - r.top};
  }

  // RGB of a pixel of the editor's window as the server shows it.
  uint32_t pixel(int x, int y) {
    XImage* img = XGetImage(dpy, child(), x, y, 1, 1, AllPlanes, ZPixmap);
    // A value with bits above the lower 24, so a failed read can never equal a masked pixel.
    if (!img) return 0xDEADBEEF;
    const uint32_t p = static_cast<uint32_t>(XGetPixel(img, 0, 0)) & 0xFFFFFF;
    XDestroyImage(img);
    return p;
  }

  void pointer(int x, int y) {
    XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);  // the parent sits at the root's origin
    XSync(dpy, False);
    // Runs the loop so that the editor has handled the move before the caller goes on.
    loop.settle(20);
  }
  // Unlike pointer() and key(), this does not run the loop. The caller decides when the editor
  // gets to see the event.
  void button(int b, bool down) {
    XTestFakeButtonEvent(dpy, b, down, CurrentTime);
    XSync(dpy, False);
  }
  // Presses and releases a button `times` times at a pixel of the window.
  void clicks(int x, int y, int b, int times) {
    pointer(x, y);
    // The loop does not run between the clicks, so two of them follow each other quickly enough to
    // count as a double click. The caller has to settle afterwards.
    for (int i = 0; i < times; ++i) {
      button(b, true);
      button(b, false);
    }
  }
  // Keys are sent as key codes, so Shift is pressed around the key as a separate event. Other
  // modifiers, such as Control, are held down by the caller before and released after.
  void key(KeySym ks, bool shift = false) {
    const KeyCode sk = XKeysymToKeycode(dpy, XK_Shift_L);
    if (shift) XTestFakeKeyEvent(dpy, sk, True, CurrentTime);
    XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, ks), True, CurrentTime);
    XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, ks), False, CurrentTime);
    if (shift) XTestFakeKeyEvent(dpy, sk, False, CurrentTime);
    XSync(dpy, False);
    loop.settle(20);
  }

  void serveParent() {
    while (XPending(dpy)) {
      XEvent e;
      XNextEvent(dpy, &e);
      if (e.type == KeyPress) hostKeys.push_back({XLookupKeysym(&e.xkey, 0), e.xkey.send_event != 0});
      if (e.type == ClientMessage && e.xclient.message_type == XInternAtom(dpy, "_XEMBED", False))
        embedderGot.push_back(e.xclient.data.l[1]);
    }
  }

  struct HostKey {
    KeySym ks;
    bool fromEditor;
  };

  Display* dpy = nullptr;
  Window parent = 0;
  RunLoop loop;
  PlugFrame frame{loop};
  vst3test::ComponentHandler handler;  // outlives the instance that holds it
  vst3test::Instance inst;
  IPlugView* view = nullptr;
  RecordingControl* control = nullptr;
  float contentScale = 1.f;
  Size hostSize{0, 0};
  int layouts = 0;
  std::vector<HostKey> hostKeys;
  std::vector<long> embedderGot;  // XEmbed messages the editor sent the parent

  // The parent as an XEmbed embedder (a GtkSocket) sends the editor's window a message.
  void xembed(long message, long detail = 0, long data1 = 0) {
    XEvent m{};
    m.xclient.type = ClientMessage;
    m.xclient.window = child();
    m.xclient.message_type = XInternAtom(dpy, "_XEMBED", False);
    m.xclient.format = 32;
    m.xclient.data.l[0] = CurrentTime;
    m.xclient.data.l[1] = message;
    m.xclient.data.l[2] = detail;
    m.xclient.data.l[3] = data1;
    XSendEvent(dpy, child(), False, NoEventMask, &m);
    XSync(dpy, False);
  }
  // A key as an embedder forwards it: sent, at 0, 0.
  void sentKey(KeySym ks) {
    for (int type : {KeyPress, KeyRelease}) {
      XEvent k{};
      k.xkey.type = type;
      k.xkey.display = dpy;
      k.xkey.window = child();
      k.xkey.root = DefaultRootWindow(dpy);
      k.xkey.time = CurrentTime;
      k.xkey.keycode = XKeysymToKeycode(dpy, ks);
      k.xkey.same_screen = True;
      XSendEvent(dpy, child(), False, type == KeyPress ? KeyPressMask : KeyReleaseMask, &k);
    }
    XSync(dpy, False);
    loop.settle(20);
  }
  // A FocusOut as the server reports it when a toolkit takes the X focus back.
  void focusTakenBack() {
    XEvent f{};
    f.xfocus.type = FocusOut;
    f.xfocus.window = child();
    f.xfocus.mode = NotifyNormal;
    f.xfocus.detail = NotifyNonlinear;
    XSendEvent(dpy, child(), False, FocusChangeMask, &f);
    XSync(dpy, False);
  }
};

TEST_F(X11Editor, the_view_is_a_child_window_of_its_size_showing_the_editors_frames) {
  EXPECT_EQ(view, nullptr);
  EXPECT_EQ(inst.controller->createView("other"), nullptr);
  EXPECT_EQ(inst.controller->createView(nullptr), nullptr);
  open();
  EXPECT_EQ(view->isPlatformTypeSupported("HWND"), kResultFalse);
  EXPECT_EQ(childSize(), (Size{1000, 550}));
  // One connection to watch and one timer for the frames are all that an open editor registers.
  EXPECT_EQ(loop.eventHandlers(), 1);
  EXPECT_EQ(loop.timers(), 1);
  EXPECT_GT(loop.timerCalls, 0);
  EXPECT_EQ(pixel(10, 10), 0xD2C8B4u);    // the background panel
  EXPECT_EQ(pixel(200, 150), 0x2878C8u);  // the control
  // A second view cannot attach while this one is open.
  IPlugView* second = inst.controller->createView("editor");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->attached(reinterpret_cast<void*>(static_cast<uintptr_t>(parent)), "X11EmbedWindowID"),
            kResultFalse);
  EXPECT_EQ(second->release(), 0u);
}

TEST_F(X11Editor, controls_follow_values_the_host_and_a_restored_state_set) {
  open();
  struct Case {
    const char* what;
    std::function<void(X11Editor&)> change;
    double plainDecay;
  };
  // The cases run one after another in the same open editor. Each sets a value different from the
  // one before, 7.5, then 12.0, then 3.25, so each must cause a new drawing.
  const Case cases[] = {
      {"setParamNormalized", [](X11Editor& t) {
         t.inst.controller->setParamNormalized(kDecay, t.inst.controller->plainParamToNormalized(kDecay, 7.5));
       }, 7.5},
      {"automation in a processed block", [](X11Editor& t) {
         t.inst.start();
         vst3test::ParamChanges changes;
         changes.add(kDecay, t.inst.controller->plainParamToNormalized(kDecay, 12.0));
         vst3test::Bus<float> in(2, 64), out(2, 64);
         vst3::ProcessData d = vst3test::processData(&in, &out, 64, &changes);
         t.inst.processor->process(d);
       }, 12.0},
      {"a restored state", [](X11Editor& t) {
         vst3test::Instance other;
         // A separate instance produces the state, so the value can reach the editor only through
         // the stream.
         other.setPlain(kDecay, 3.25);
         vst3test::MemoryStream s(other.state());
         t.inst.component->setState(&s);
       }, 3.25},
  };
  for (const Case& c : cases) {
    const int draws = control->draws;
    c.change(*this);
    // The change is not drawn within the call; the editor's timer needs some turns of the loop to
    // bring the value to the control.
    loop.runFor(50);
    EXPECT_DOUBLE_EQ(control->GetValue(), plug().GetParam(kDecay)->GetNormalized()) << c.what;
    EXPECT_NEAR(plug().GetParam(kDecay)->Value(), c.plainDecay, 1e-6) << c.what;
    EXPECT_GT(control->draws, draws) << c.what;
  }
}

TEST_F(X11Editor, a_terminate_with_the_editor_open_closes_it_and_the_view_stays_safe) {
  open();
  // The view is still attached here. Terminating has to remove its window and its registrations,
  // because nothing could serve them afterwards.
  EXPECT_EQ(inst.component->terminate(), kResultOk);
  EXPECT_EQ(child(), 0u);
  EXPECT_EQ(loop.eventHandlers() + loop.timers(), 0);
  // A fresh plug-in for the host's next use; the old view still answers without it.
  EXPECT_EQ(inst.component->initialize(nullptr), kResultOk);
  EXPECT_EQ(viewSize(), (Size{1000, 550}));
  // The terminate already detached the view, so there is nothing left to remove and the answer is
  // kResultFalse. The reference is still the host's to release.
  EXPECT_EQ(view->removed(), kResultFalse);
  view->setFrame(nullptr);
  EXPECT_EQ(view->release(), 0u);
  view = nullptr;
  // The fresh plug-in makes views of its own.
  IPlugView* fresh = inst.controller->createView("editor");
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->release(), 0u);
}

TEST_F(X11Editor, a_host_that_destroys_its_window_before_removing_the_view_survives_it) {
  open();
  // The server destroys child windows together with their parent, so the editor's window is gone
  // as well while its view still counts as attached.
  XDestroyWindow(dpy, parent);
  XSync(dpy, False);
  // Marks everything for drawing, since an idle editor draws nothing and the missing window would
  // then not be tried at all.
  graphics()->SetAllControlsDirty();
  loop.runFor(50);  // frames and events meanwhile, into a window that is gone
  EXPECT_EQ(view->removed(), kResultOk);
  EXPECT_EQ(loop.eventHandlers() + loop.timers(), 0);
  view->setFrame(nullptr);
  EXPECT_EQ(view->release(), 0u);
  view = nullptr;
  // TearDown destroys the parent. Doing that with the old window would raise BadWindow, which ends
  // the process by default, so it gets a new one.
  parent = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 100, 100, 0, 0, 0);
}

// A frame that answers nothing but itself.
struct BareFrame : vst3::IPlugFrame {
  vst3::tresult queryInterface(const vst3::TUID q, void** obj) override {
    *obj = nullptr;
    // IRunLoop is among the interfaces refused here, so the view has to look for a run loop
    // elsewhere.
    if (!vst3::IPlugFrame::iid.matches(q) && !vst3::FUnknown::iid.matches(q)) return vst3::kNoInterface;
    *obj = this;
    return kResultOk;
  }
  // The frame lives on the test's stack, so its references are not counted and the results are
  // fixed numbers.
  vst3::uint32 addRef() override { return 2; }
  vst3::uint32 release() override { return 1; }
  vst3::tresult resizeView(IPlugView* v, ViewRect* r) override { return v->onSize(r); }
};

TEST_F(X11Editor, without_a_run_loop_on_the_frame_the_host_context_gives_it_or_attach_fails) {
  BareFrame bare;
  auto attachTo = [&](vst3::IPlugFrame* f) {
    view = inst.controller->createView("editor");
    view->setFrame(f);
    return view->attached(reinterpret_cast<void*>(static_cast<uintptr_t>(parent)), "X11EmbedWindowID");
  };
  // No run loop anywhere: nothing could ever be drawn, so the view refuses.
  EXPECT_EQ(attachTo(&bare), kResultFalse);
  EXPECT_EQ(child(), 0u);
  view->setFrame(nullptr);
  EXPECT_EQ(view->release(), 0u);
  view = nullptr;
  // Initialised with a context that answers IRunLoop: the view finds it there.
  inst.component->terminate();
  ASSERT_EQ(inst.component->initialize(&loop), kResultOk);
  // The initialize made a fresh plug-in, whose slots do not hold the test's editor yet.
  SetUpEditorSlots();
  EXPECT_EQ(attachTo(&bare), kResultOk);
  EXPECT_EQ(loop.eventHandlers(), 1);
  EXPECT_EQ(loop.timers(), 1);
  EXPECT_EQ(view->removed(), kResultOk);
  EXPECT_EQ(loop.eventHandlers() + loop.timers(), 0);
  view->setFrame(nullptr);
  EXPECT_EQ(view->release(), 0u);
  view = nullptr;
  inst.component->terminate();
  EXPECT_EQ(loop.extraRefs(), 0);  // the context is given back
}

TEST_F(X11Editor, an_untouched_editor_draws_nothing) {
  open();
  // The first frames after opening may still draw. Counting starts once they are over.
  loop.runFor(100);
  const int drawsBefore = control->draws;
  loop.runFor(300);
  EXPECT_EQ(control->draws, drawsBefore);
  EXPECT_TRUE(graphics()->GetLastFrameStats().dirty.Empty());
}

TEST_F(X11Editor, opening_and_closing_200_times_leaves_nothing_behind) {
  // One round before the baseline, so that whatever the first opening alone leaves open is not
  // taken for a leak.
  open();
  close();
  const int fds = openFds();
  for (int i = 0; i < 200; ++i) {
    open();
    // Lets the editor run for a moment in each round, so that it closes after real work and not
    // straight after attaching.
    loop.runFor(21);
    close();
    ASSERT_EQ(child(), 0u) << i;
    ASSERT_EQ(loop.eventHandlers() + loop.timers(), 0) << i;
    ASSERT_EQ(openFds(), fds) << i;
  }
  EXPECT_EQ(frame.extraRefs(), 0);
  EXPECT_EQ(loop.extraRefs(), 0);
  EXPECT_EQ(plug().GetUI(), nullptr);
  // One layout from the first round and 200 from the loop.
  EXPECT_EQ(layouts, 201);
}

TEST_F(X11Editor, the_editors_own_resizes_reach_the_host_at_the_content_scale) {
  struct Case {
    float content;
    int w, h;
    float drawScale;
    Size px;
  };
  // Pixels are layout units times draw scale times content scale, rounded. At 0.75 the height is
  // 550 * 0.75 = 412.5, which gives 413; at content scale 1.5 and draw scale 1 the height is 760 *
  // 1.5 = 1140.
  const Case cases[] = {
      {1.f, 1000, 760, 1.5f, {1500, 1140}},
      {1.f, 1000, 550, 1.5f, {1500, 825}},
      {1.f, 1000, 550, 0.75f, {750, 413}},
      {1.5f, 1000, 760, 1.f, {1500, 1140}},
      {2.f, 1000, 760, 1.f, {2000, 1520}},
  };
  for (const Case& c : cases) {
    contentScale = c.content;
    open();
    // Taken after open(), so that only the request from Resize counts. There must be exactly one,
    // or the host would resize its window twice.
    const int before = frame.resizeRequests;
    graphics()->Resize(c.w, c.h, c.drawScale, true);
    loop.settle();
    EXPECT_EQ(frame.resizeRequests, before + 1) << c.content << " " << c.drawScale;
    EXPECT_EQ(hostSize, c.px) << c.content << " " << c.drawScale;
    EXPECT_EQ(viewSize(), c.px) << c.content << " " << c.drawScale;
    EXPECT_EQ(childSize(), c.px) << c.content << " " << c.drawScale;
    close();
    // The last size is kept in the plug-in for the next opening. Without the reset the following
    // case would start from this one's size.
    plug().ResetEditorState();
  }
}

TEST_F(X11Editor, a_content_scale_from_the_host_resizes_the_open_editor) {
  open();
  void* obj = nullptr;
  ASSERT_EQ(view->queryInterface(IPlugViewContentScaleSupport::iid.bytes, &obj), kResultOk);
  auto* scale = static_cast<IPlugViewContentScaleSupport*>(obj);
  EXPECT_EQ(scale->setContentScaleFactor(1.5f), kResultTrue);
  loop.settle();
  EXPECT_EQ(hostSize, (Size{1500, 825}));
  EXPECT_EQ(childSize(), (Size{1500, 825}));
  EXPECT_EQ(graphics()->GetDrawScale(), 1.f);  // the user's own scale is untouched
  // A scale that is not a number or is negative is refused.
  EXPECT_NE(scale->setContentScaleFactor(std::nanf("")), kResultTrue);
  EXPECT_NE(scale->setContentScaleFactor(-1.f), kResultTrue);
  scale->release();
  // Not part of the saved record: the host says it again at every opening.
  EXPECT_EQ(plug().GetEditorState().scale, 1.f);
}

TEST_F(X11Editor, size_constraints_keep_the_layout_shape_and_the_scale_limits) {
  struct Case {
    float content;
    Size asked, given;
  };
  // The layout is 1000 x 550. For 1300 x 700 the ratios are 1.3 and 700 / 550 = 1.2727, so the
  // width becomes 1273. The limits of 0.75 and 2.0 apply to the draw scale, so a content scale of
  // 2 raises the largest size to 4000 x 2200.
  const Case cases[] = {
      {1.f, {1300, 700}, {1273, 700}},    // the smaller ratio wins
      {1.f, {5000, 5000}, {2000, 1100}},  // at most 2.0
      {1.f, {10, 10}, {750, 413}},        // at least 0.75
      {1.f, {0, 0}, {750, 413}},
      {2.f, {2000, 1100}, {2000, 1100}},  // draw scale 1 on a 200 % screen
      {2.f, {9000, 9000}, {4000, 2200}},
  };
  for (const Case& c : cases) {
    contentScale = c.content;
    view = inst.controller->createView("editor");
    if (c.content != 1.f) {
      void* obj = nullptr;
      view->queryInterface(IPlugViewContentScaleSupport::iid.bytes, &obj);
      static_cast<IPlugViewContentScaleSupport*>(obj)->setContentScaleFactor(c.content);
      static_cast<IPlugViewContentScaleSupport*>(obj)->release();
    }
    // The rectangle starts away from the origin to show that only its right and bottom edges are
    // moved. The view is not attached; the constraint has to work before that.
    ViewRect r{10, 20, 10 + c.asked.w, 20 + c.asked.h};
    EXPECT_EQ(view->checkSizeConstraint(&r), kResultTrue);
    EXPECT_EQ((Size{r.right - r.left, r.bottom - r.top}), c.given) << c.asked;
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 20);
    EXPECT_EQ(view->canResize(), kResultFalse);  // the editor resizes itself
    EXPECT_EQ(view->release(), 0u);
    view = nullptr;
  }
}

TEST_F(X11Editor, reopening_restores_the_last_size_and_draw_scale) {
  open();
  graphics()->Resize(1000, 760, 1.25f, true);
  loop.settle();
  close();
  // A host asks for the size before it attaches, so a view without a window must already report
  // 1000 * 1.25 by 760 * 1.25.
  view = inst.controller->createView("editor");
  EXPECT_EQ(viewSize(), (Size{1250, 950}));  // asked before attached
  view->release();
  view = nullptr;
  open();
  EXPECT_EQ(graphics()->WidthLayout(), 1000.f);
  EXPECT_EQ(graphics()->HeightLayout(), 760.f);
  EXPECT_EQ(graphics()->GetDrawScale(), 1.25f);
  EXPECT_EQ(childSize(), (Size{1250, 950}));
}

// The window manager's work area on the root window for the life of the object: areas of
// (x, y, width, height) per desktop and the current desktop.
class ScopedWorkArea {
 public:
  ScopedWorkArea(Display* dpy, std::vector<long> areas, long desktop) : mDpy(dpy) {
    const Window root = DefaultRootWindow(dpy);
    XChangeProperty(dpy, root, XInternAtom(dpy, "_NET_WORKAREA", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(areas.data()),
                    static_cast<int>(areas.size()));
    XChangeProperty(dpy, root, XInternAtom(dpy, "_NET_CURRENT_DESKTOP", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&desktop), 1);
    XSync(dpy, False);
  }
  ~ScopedWorkArea() {
    const Window root = DefaultRootWindow(mDpy);
    XDeleteProperty(mDpy, root, XInternAtom(mDpy, "_NET_WORKAREA", False));
    XDeleteProperty(mDpy, root, XInternAtom(mDpy, "_NET_CURRENT_DESKTOP", False));
    XSync(mDpy, False);
  }

 private:
  Display* mDpy;
};

TEST_F(X11Editor, the_scale_stops_at_what_the_screens_work_area_holds) {
  // The screen is 2400 x 1600; without a window manager all of it is the work area.
  open();
  EXPECT_FLOAT_EQ(graphics()->GetMaxScale(), 2.f);
  graphics()->Resize(1000, 550, 2.f, true);
  loop.settle();
  EXPECT_EQ(childSize(), (Size{2000, 1100}));
  close();

  // A panel leaves 1600 x 1000 on the second desktop, the current one: the scale saved at
  // 2 opens at 1.6, and the host is asked for that size.
  ScopedWorkArea area(dpy, {0, 0, 2400, 1600, 0, 40, 1600, 1000}, 1);
  open();
  EXPECT_FLOAT_EQ(graphics()->GetDrawScale(), 1.6f);
  EXPECT_EQ(hostSize, (Size{1600, 880}));
  EXPECT_EQ(childSize(), (Size{1600, 880}));
  EXPECT_EQ(viewSize(), (Size{1600, 880}));
  // A larger scale asked for afterwards stops there too.
  graphics()->Resize(1000, 760, 2.f, true);
  loop.settle();
  EXPECT_FLOAT_EQ(graphics()->GetDrawScale(), 1000.f / 760.f);
  EXPECT_EQ(childSize(), (Size{1316, 1000}));
}

TEST_F(X11Editor, a_project_loaded_while_the_editor_is_open_resizes_it) {
  open();
  EditorState s;
  s.width = 1000;
  s.height = 760;
  s.scale = 1.5f;
  IByteChunk c;
  // Written in the plug-in's own format and read back through the controller, the way a host hands
  // over a saved project.
  WriteEditorState(s, c);
  vst3test::MemoryStream in(std::vector<uint8_t>(c.GetData(), c.GetData() + c.Size()));
  EXPECT_EQ(inst.controller->setEditorState(&in), kResultOk);
  loop.settle();
  EXPECT_EQ(hostSize, (Size{1500, 1140}));
  EXPECT_EQ(childSize(), (Size{1500, 1140}));
  EXPECT_EQ(layouts, 2);  // built again for the loaded size
}

TEST_F(X11Editor, mouse_input_arrives_in_layout_units_with_buttons_and_modifiers) {
  struct Case {
    const char* what;
    float drawScale;
    std::function<void(X11Editor&)> act;
    std::string kinds;
    float x, y;  // layout position of the first event
    bool shift;
  };
  // In the expected kinds D is a press, U a release, M a drag, 2 a double click, and + and - the
  // wheel, which X reports as buttons 4 and 5. At draw scale 2 the pixel (400, 300) must arrive as
  // layout position (200, 150).
  const Case cases[] = {
      {"click", 1.f, [](X11Editor& t) { t.clicks(200, 150, 1, 1); }, "DU", 200, 150, false},
      {"click at scale 2", 2.f, [](X11Editor& t) { t.clicks(400, 300, 1, 1); }, "DU", 200, 150, false},
      // The second release belongs to no press.
      {"double click", 1.f, [](X11Editor& t) { t.clicks(150, 120, 1, 2); }, "DU2", 150, 120, false},
      {"wheel up and down", 1.f,
       [](X11Editor& t) {
         t.clicks(250, 180, 4, 1);
         t.clicks(250, 180, 5, 1);
       },
       "+-", 250, 180, false},
      {"shift drag", 1.f,
       [](X11Editor& t) {
         t.pointer(200, 190);
         XTestFakeKeyEvent(t.dpy, XKeysymToKeycode(t.dpy, XK_Shift_L), True, CurrentTime);
         t.button(1, true);
         // The press has to be handled at y = 190 before the pointer moves. The fourteen moves
         // that follow are expected as a single M.
         t.loop.settle(20);
         for (int y = 185; y >= 120; y -= 5) t.pointer(200, y);
         t.button(1, false);
         XTestFakeKeyEvent(t.dpy, XKeysymToKeycode(t.dpy, XK_Shift_L), False, CurrentTime);
       },
       "DMU", 200, 190, true},
  };
  for (const Case& c : cases) {
    open();
    if (c.drawScale != 1.f) {
      graphics()->Resize(1000, 550, c.drawScale, true);
      loop.settle();
    }
    const size_t calls = handler.calls.size();
    c.act(*this);
    loop.settle();
    EXPECT_EQ(control->kinds(), c.kinds) << c.what;
    if (!control->events.empty()) {
      EXPECT_NEAR(control->events[0].x, c.x, 0.51f) << c.what;
      EXPECT_NEAR(control->events[0].y, c.y, 0.51f) << c.what;
      EXPECT_EQ(control->events[0].mod.S, c.shift) << c.what;
      // The left button flag is expected for presses only; a wheel event comes without it.
      EXPECT_EQ(control->events[0].mod.L, c.kinds[0] == 'D') << c.what;
    }
    if (c.kinds == "DMU") {
      // One gesture: begin, performs, end, for the bound parameter only.
      std::string seen;
      for (size_t i = calls; i < handler.calls.size(); ++i) {
        EXPECT_EQ(handler.calls[i].id, vst3::ParamID(kDecay));
        // Folds a run of performs into one P but keeps other repeats: B P P P E becomes "BPE",
        // while a second begin would show as "BB" and fail.
        if (seen.empty() || seen.back() != handler.calls[i].kind || seen.back() != 'P')
          seen += handler.calls[i].kind;
      }
      EXPECT_EQ(seen, "BPE");
    }
    close();
    plug().ResetEditorState();
  }
}

TEST_F(X11Editor, keys_the_editor_has_no_use_for_go_back_to_the_host) {
  open();
  pointer(500, 300);
  key(XK_Tab);
  key(XK_F5);
  loop.settle();
  ASSERT_EQ(hostKeys.size(), 2u);
  EXPECT_EQ(hostKeys[0].ks, KeySym(XK_Tab));
  EXPECT_TRUE(hostKeys[0].fromEditor);
  EXPECT_EQ(hostKeys[1].ks, KeySym(XK_F5));
  // The host's own route: keys offered to the view are refused while nothing takes them.
  EXPECT_EQ(view->onKeyDown(u'a', 0, 0), kResultFalse);
  EXPECT_EQ(view->onKeyDown(0, 2, 0), kResultFalse);  // Tab
}

TEST_F(X11Editor, the_text_entry_takes_typing_selection_and_enter_and_escape_cancels) {
  open();
  const double before = plug().GetParam(kDecay)->Value();
  // Escape closes the box and leaves the value.
  graphics()->PromptUserInput(*control, kControlRect);
  ASSERT_TRUE(graphics()->IsTextEntryOpen());
  pointer(200, 150);
  key(XK_Escape);
  EXPECT_FALSE(graphics()->IsTextEntryOpen());
  EXPECT_EQ(plug().GetParam(kDecay)->Value(), before);

  // Typed through the X server, with Ctrl+A selecting what the box held first.
  graphics()->PromptUserInput(*control, kControlRect);
  XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, XK_Control_L), True, CurrentTime);
  key(XK_a);
  XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, XK_Control_L), False, CurrentTime);
  for (KeySym k : {XK_3, XK_period, XK_5}) key(k);
  EXPECT_EQ(graphics()->GetTextEntryString(), "3.5");
  key(XK_Return);
  EXPECT_FALSE(graphics()->IsTextEntryOpen());
  EXPECT_DOUBLE_EQ(plug().GetParam(kDecay)->Value(), 3.5);

  // Shift+Left selects backwards from the caret; what is typed then replaces the selection;
  // Backspace removes one character.
  graphics()->PromptUserInput(*control, kControlRect);
  XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, XK_Control_L), True, CurrentTime);
  key(XK_a);
  XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, XK_Control_L), False, CurrentTime);
  for (KeySym k : {XK_1, XK_2, XK_3, XK_4}) key(k);
  key(XK_Left, true);
  key(XK_Left, true);
  key(XK_9);
  key(XK_BackSpace);
  key(XK_8);
  EXPECT_EQ(graphics()->GetTextEntryString(), "128");
  key(XK_Escape);

  // An XEmbed embedder taking the focus away cancels the box.
  graphics()->PromptUserInput(*control, kControlRect);
  xembed(5);  // XEMBED_FOCUS_OUT
  loop.settle(20);
  EXPECT_FALSE(graphics()->IsTextEntryOpen());
  EXPECT_DOUBLE_EQ(plug().GetParam(kDecay)->Value(), 3.5);

  // Typed through the host's onKeyDown, as hosts that keep the keyboard do.
  graphics()->PromptUserInput(*control, kControlRect);
  EXPECT_EQ(view->onKeyDown(u'a', 0, 0x4), kResultTrue);  // Ctrl+A
  EXPECT_EQ(view->onKeyDown(u'6', 0, 0), kResultTrue);
  EXPECT_EQ(view->onKeyUp(u'6', 0, 0), kResultTrue);
  EXPECT_EQ(view->onKeyDown(0, 4, 0), kResultTrue);  // Enter
  EXPECT_DOUBLE_EQ(plug().GetParam(kDecay)->Value(), 6.0);
  // None of it reached the host.
  EXPECT_TRUE(hostKeys.empty());
}

// As in a host window that was closed and shown again: the click comes before the
// embedder's focus and activation messages and its toolkit's own focus moves, and the keys
// come as events the embedder forwards. The first click opens the box, and it keeps it.
TEST_F(X11Editor, in_an_xembed_socket_the_first_click_opens_the_text_box_and_it_keeps_it) {
  constexpr long kNotify = 0, kActivate = 1, kDeactivate = 2, kRequestFocus = 3, kFocusIn = 4,
                 kFocusOut = 5;
  const struct {
    const char* what;
    std::vector<long> afterClick;  // embedder messages right after the click
    bool toolkitTakesFocus;        // an X FocusOut right after the click as well
  } cases[] = {
      {"focus in and activate", {kFocusIn, kActivate}, true},
      {"focus in then out", {kFocusIn, kFocusOut}, false},
      {"deactivate then activate", {kDeactivate, kActivate, kFocusIn}, true},
  };
  double typed = 2.0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    open();
    control->promptOnClick = true;
    xembed(kNotify, 0, static_cast<long>(parent));
    loop.settle(20);
    embedderGot.clear();
    clicks(200, 150, 1, 1);
    loop.settle(20);
    for (long m : c.afterClick) xembed(m);
    if (c.toolkitTakesFocus) focusTakenBack();
    loop.settle(20);
    ASSERT_TRUE(graphics()->IsTextEntryOpen());
    EXPECT_NE(std::find(embedderGot.begin(), embedderGot.end(), kRequestFocus), embedderGot.end())
        << "the press asks the embedder for the keyboard";
    if (c.toolkitTakesFocus) {
      Window focus = 0;
      int revert = 0;
      XGetInputFocus(dpy, &focus, &revert);
      EXPECT_EQ(focus, child()) << "asked once more for the box's keys";
    }
    XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, XK_Control_L), True, CurrentTime);
    key(XK_a);
    XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, XK_Control_L), False, CurrentTime);
    typed += 1.0;
    sentKey(XK_0 + static_cast<int>(typed));
    sentKey(XK_Return);
    EXPECT_FALSE(graphics()->IsTextEntryOpen());
    EXPECT_DOUBLE_EQ(plug().GetParam(kDecay)->Value(), typed);
    // Focus leaving later, with no click, still cancels a box.
    graphics()->PromptUserInput(*control, kControlRect);
    loop.settle(350);
    xembed(kFocusOut);
    loop.settle(20);
    EXPECT_FALSE(graphics()->IsTextEntryOpen());
    // A forwarded key the editor has no use for is not sent back to the embedder.
    sentKey(XK_F5);
    EXPECT_TRUE(hostKeys.empty());
    close();
  }
}

TEST_F(X11Editor, the_cursor_follows_the_editor_arrow_hand_and_hidden) {
  int ev = 0, err = 0;
  if (!XFixesQueryExtension(dpy, &ev, &err)) GTEST_SKIP() << "no XFIXES";
  open();
  // The server shows the cursor of the window under the pointer, so the pointer has to rest over
  // the editor for its requests to be seen.
  pointer(600, 400);
  // What the server shows under the pointer: its pixels, and whether any is visible. The
  // editor's requests travel on its own connection, unordered with ours: give the server a
  // moment for them first.
  auto shown = [&] {
    loop.runFor(30);
    XSync(dpy, False);
    XFixesCursorImage* c = XFixesGetCursorImage(dpy);
    // The image holds one ARGB pixel in each unsigned long, whatever the size of that type, and it
    // is copied before the reply is freed.
    std::vector<unsigned long> px(c->pixels, c->pixels + size_t(c->width) * c->height);
    XFree(c);
    return px;
  };
  // The top byte of a pixel is its alpha, so a cursor is hidden when that byte is 0 everywhere.
  auto visible = [](const std::vector<unsigned long>& px) {
    for (unsigned long p : px)
      if (p >> 24) return true;
    return false;
  };
  const auto arrow = shown();
  EXPECT_TRUE(visible(arrow));
  graphics()->SetMouseCursor(ECursor::Hand);
  const auto hand = shown();
  EXPECT_TRUE(visible(hand));
  EXPECT_NE(hand, arrow);
  graphics()->HideMouseCursor(true, false);
  EXPECT_FALSE(visible(shown()));
  graphics()->HideMouseCursor(false);
  // Showing the cursor again must bring back the hand that was set before hiding, not the default
  // arrow.
  EXPECT_EQ(shown(), hand);
  graphics()->SetMouseCursor(ECursor::Arrow);
  EXPECT_EQ(shown(), arrow);
}

TEST_F(X11Editor, a_resting_pointer_shows_the_tooltip_in_a_window_of_its_own) {
  open();
  graphics()->EnableTooltips(true);
  graphics()->SetTooltipDelayMs(100);
  control->SetTooltip("Decay time");
  auto mappedTopLevels = [&] {
    Window root, par, *kids = nullptr;
    unsigned n = 0, mapped = 0;
    XQueryTree(dpy, DefaultRootWindow(dpy), &root, &par, &kids, &n);
    for (unsigned i = 0; i < n; ++i) {
      XWindowAttributes a{};
      XGetWindowAttributes(dpy, kids[i], &a);
      // Counts visible windows that bypass the window manager, as a tooltip does. The parent
      // window is an ordinary one and is not counted.
      if (a.map_state == IsViewable && a.override_redirect) ++mapped;
    }
    if (kids) XFree(kids);
    return mapped;
  };
  // Other programs on the display may have such windows too, so only the difference from this
  // count is checked.
  const unsigned before = mappedTopLevels();
  pointer(200, 150);
  // Well beyond the delay of 100 ms set above, with the pointer at rest on the control.
  loop.runFor(300);
  EXPECT_EQ(mappedTopLevels(), before + 1);
  pointer(600, 400);  // off the control: gone
  EXPECT_EQ(mappedTopLevels(), before);
}

}  // namespace
