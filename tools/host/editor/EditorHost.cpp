#include "tools/host/editor/EditorHost.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <dirent.h>
#include <time.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "framework/vst3/Vst3View.h"
#include "tools/host/HostObjects.h"
#include "tools/host/Instance.h"
#include "tools/host/Module.h"
#include "tools/host/Text.h"
#include "tools/host/editor/Png.h"
#include "tools/host/editor/RunLoop.h"
#include "tools/host/editor/Script.h"

namespace host::editor {

namespace {

constexpr char kPlatformType[] = "X11EmbedWindowID";

int openFdCount() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++n;
    closedir(d);
  }
  return n - 1;  // the listing's own descriptor
}

double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

int onXError(Display* dpy, XErrorEvent* e) {
  char text[256];
  XGetErrorText(dpy, e->error_code, text, sizeof text);
  std::fprintf(stderr, "corvane-host: X error: %s (request %d)\n", text, e->request_code);
  return 0;
}

std::string keyName(KeySym ks) {
  switch (ks) {
    case XK_Return: case XK_KP_Enter: return "Enter";
    case XK_Escape: return "Escape";
    case XK_Tab: case XK_ISO_Left_Tab: return "Tab";
    default: {
      const char* s = XKeysymToString(ks);
      return s ? s : "?";
    }
  }
}

KeySym scriptKeySym(const std::string& name) {
  return name == "Enter" ? XK_Return : name == "Escape" ? XK_Escape : XK_Tab;
}

// Virtual key codes of the view interface for the keys a host passes on.
int16 viewKeyCode(KeySym ks) {
  switch (ks) {
    case XK_Return: return 4;
    case XK_KP_Enter: return 19;
    case XK_Escape: return 6;
    case XK_Tab: case XK_ISO_Left_Tab: return 2;
    case XK_BackSpace: return 1;
    default: return 0;
  }
}

bool parseNumber(const std::string& s, double& v) {
  char* end = nullptr;
  v = std::strtod(s.c_str(), &end);
  return !s.empty() && end && *end == 0 && std::isfinite(v);
}

class EditorHost {
 public:
  explicit EditorHost(const Options& o) : mOptions(o), mFrame(mLoop) {}
  ~EditorHost() { shutdown(); }

  int run();

 private:
  struct Failure {
    std::string why;
  };

  bool startHost(std::string& why);
  void shutdown();
  bool openView(std::string& why);
  bool closeView(std::string& why);
  void resizeHostWindow(int w, int h);
  void serveHostEvents();
  Window viewWindow();
  void trackDamage(bool on);

  bool play(const Command& c, std::string& why);
  // At layout position (x, y) of the editor; k pixels per layout unit (0: the current).
  void pointerTo(double x, double y, double k = 0.0);
  void button(int b, bool down);
  // Separate presses are never taken for a double click.
  void spaceFromLastPress();
  void key(KeySym ks, bool down);
  bool typeText(const std::string& text, std::string& why);
  bool checkSize(int w, int h, std::string& why);
  bool checkParam(const std::string& name, const std::string& value, std::string& why);
  bool checkGesture(const std::string& name, std::string& why);
  bool shoot(const std::string& name, std::string& why);
  bool findParam(const std::string& name, ParamID& id);
  double unitsToPixels() const { return mLayoutWidth > 0 ? double(mHostW) / mLayoutWidth : 1.0; }

  Options mOptions;
  Display* mDpy = nullptr;
  Window mHostWin = 0;
  int mHostW = 0, mHostH = 0;
  int mDamageEvent = 0;
  bool mHasDamage = false;
  Damage mDamage = 0;
  long mDamageReports = 0;

  RunLoop mLoop;
  PlugFrame mFrame;
  HostApplication mHostApp;
  ComponentHandler mHandler;
  Module mModule;
  IPluginFactory* mFactory = nullptr;
  Instance mInstance;
  bool mProcessing = false;
  std::atomic<bool> mAudioRun{false};
  std::thread mAudio;

  IPlugView* mView = nullptr;
  float mContentScale = 1.f;
  int mLayoutWidth = 0;  // the view's width at the first opening (draw scale 1)
  int mFdsBeforeOpen = 0;
  std::vector<std::string> mHostKeys;  // keys that reached the host since the last check
  size_t mGestureMark = 0;
  RunLoop::Clock::time_point mLastPress{};
};

bool EditorHost::startHost(std::string& why) {
  mDpy = XOpenDisplay(nullptr);
  if (!mDpy) {
    why = "cannot open the X display (DISPLAY=" +
          std::string(std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "") + ")";
    return false;
  }
  XSetErrorHandler(onXError);
  int evBase = 0, errBase = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(mDpy, &evBase, &errBase, &major, &minor)) {
    why = "the X server lacks the XTEST extension";
    return false;
  }
  // The version must be asked for before the server sends any damage reports.
  mHasDamage = XDamageQueryExtension(mDpy, &mDamageEvent, &errBase) &&
               XDamageQueryVersion(mDpy, &major, &minor);
  const int screen = DefaultScreen(mDpy);
  mHostW = 100;
  mHostH = 100;
  mHostWin = XCreateSimpleWindow(mDpy, RootWindow(mDpy, screen), 0, 0, mHostW, mHostH, 0,
                                 BlackPixel(mDpy, screen), BlackPixel(mDpy, screen));
  XStoreName(mDpy, mHostWin, "Corvane (corvane-host)");
  XSelectInput(mDpy, mHostWin, StructureNotifyMask | KeyPressMask);
  XMapWindow(mDpy, mHostWin);
  for (XEvent e;;) {
    XNextEvent(mDpy, &e);
    if (e.type == MapNotify && e.xmap.window == mHostWin) break;
  }
  XSetInputFocus(mDpy, mHostWin, RevertToPointerRoot, CurrentTime);
  XSync(mDpy, False);
  mLoop.watchOwn(ConnectionNumber(mDpy), [this] { serveHostEvents(); },
                 [this] { return XEventsQueued(mDpy, QueuedAlready) > 0; });
  mFrame.onResize = [this](int w, int h) { resizeHostWindow(w, h); };

  if (!mModule.load(mOptions.bundle)) {
    why = mModule.error();
    return false;
  }
  mFactory = mModule.getPluginFactory();
  if (!mFactory) {
    why = "the module has no factory";
    return false;
  }
  char cid[16] = {};
  bool found = false;
  for (int32 i = 0; i < mFactory->countClasses() && !found; ++i) {
    PClassInfo ci{};
    if (mFactory->getClassInfo(i, &ci) == kResultOk &&
        field(ci.category, 32) == "Audio Module Class") {
      std::memcpy(cid, ci.cid, 16);
      found = true;
    }
  }
  if (!found) {
    why = "the factory has no audio class";
    return false;
  }
  if (!mInstance.create(mFactory, cid, &mHostApp, &mHandler)) {
    why = mInstance.error();
    return false;
  }
  // Audio runs the whole time on a thread of its own, as in a host.
  Setup setup;
  setup.maxBlock = 512;
  if (!start(mInstance, setup, &why)) return false;
  mProcessing = true;
  mAudioRun = true;
  mAudio = std::thread([this, setup] {
    Runner runner(mInstance, setup);
    const Signal in = silence(setup.channels, 256);
    Signal out = silence(setup.channels, 256);
    while (mAudioRun.load()) {
      runner.block(in, out, 0, 256);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  return true;
}

void EditorHost::shutdown() {
  if (mView) {
    std::string ignored;
    closeView(ignored);
  }
  if (mAudio.joinable()) {
    mAudioRun = false;
    mAudio.join();
  }
  if (mProcessing) {
    stop(mInstance);
    mProcessing = false;
  }
  mInstance.destroy();
  if (mFactory) {
    mFactory->release();
    mFactory = nullptr;
  }
  mModule.unload();
  if (mDpy) {
    if (mHostWin) XDestroyWindow(mDpy, mHostWin);
    XCloseDisplay(mDpy);
    mDpy = nullptr;
  }
}

void EditorHost::resizeHostWindow(int w, int h) {
  mHostW = w;
  mHostH = h;
  XResizeWindow(mDpy, mHostWin, w, h);
  XSync(mDpy, False);
}

void EditorHost::serveHostEvents() {
  // Whatever an earlier request (XSync, XQueryTree) read into Xlib's queue first: those
  // events no longer make the descriptor readable.
  while (XEventsQueued(mDpy, QueuedAfterReading) > 0) {
    XEvent e;
    XNextEvent(mDpy, &e);
    if (mHasDamage && e.type == mDamageEvent + XDamageNotify) {
      ++mDamageReports;
      // Emptied again, so that the next drawing is reported (sent at once: it re-arms).
      XDamageSubtract(mDpy, reinterpret_cast<XDamageNotifyEvent*>(&e)->damage, None, None);
      XFlush(mDpy);
      continue;
    }
    if (e.type != KeyPress) continue;
    char text[8] = {};
    KeySym ks = NoSymbol;
    XLookupString(&e.xkey, text, sizeof text - 1, &ks, nullptr);
    if (e.xkey.send_event) {
      // Passed on by the editor: it had no use for the key.
      mHostKeys.push_back(keyName(ks));
      continue;
    }
    // A key for the host's own window: offered to the view first, as hosts do.
    bool used = false;
    if (mView) {
      int16 mods = 0;
      if (e.xkey.state & ShiftMask) mods |= 0x1;
      if (e.xkey.state & Mod1Mask) mods |= 0x2;
      if (e.xkey.state & ControlMask) mods |= 0x4;
      const char16 ch = static_cast<unsigned char>(text[0]);
      used = mView->onKeyDown(viewKeyCode(ks) ? 0 : ch, viewKeyCode(ks), mods) == kResultTrue;
    }
    if (!used) mHostKeys.push_back(keyName(ks));
  }
}

Window EditorHost::viewWindow() {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned n = 0;
  XSync(mDpy, False);
  if (!XQueryTree(mDpy, mHostWin, &root, &parent, &children, &n)) return 0;
  const Window w = n > 0 ? children[0] : 0;
  if (children) XFree(children);
  return w;
}

void EditorHost::trackDamage(bool on) {
  if (!mHasDamage) return;
  if (mDamage) {
    XDamageDestroy(mDpy, mDamage);
    mDamage = 0;
  }
  if (on)
    if (Window w = viewWindow()) mDamage = XDamageCreate(mDpy, w, XDamageReportNonEmpty);
  XSync(mDpy, False);
}

bool EditorHost::openView(std::string& why) {
  mFdsBeforeOpen = openFdCount();
  mView = mInstance.controller->createView("editor");
  if (!mView) {
    why = "createView(\"editor\") gave no view";
    return false;
  }
  if (mView->isPlatformTypeSupported(kPlatformType) != kResultTrue) {
    why = "the view does not support " + std::string(kPlatformType);
    return false;
  }
  if (mView->setFrame(&mFrame) != kResultOk) {
    why = "setFrame failed";
    return false;
  }
  if (mContentScale != 1.f) {
    void* obj = nullptr;
    if (mView->queryInterface(IPlugViewContentScaleSupport::iid.bytes, &obj) == kResultOk && obj) {
      auto* s = static_cast<IPlugViewContentScaleSupport*>(obj);
      s->setContentScaleFactor(mContentScale);
      s->release();
    }
  }
  ViewRect r{};
  if (mView->getSize(&r) != kResultOk || r.right - r.left <= 0 || r.bottom - r.top <= 0) {
    why = "getSize gave no size";
    return false;
  }
  resizeHostWindow(r.right - r.left, r.bottom - r.top);
  const tresult a = mView->attached(reinterpret_cast<void*>(static_cast<uintptr_t>(mHostWin)),
                                    kPlatformType);
  if (a != kResultOk) {
    why = "attached answered " + std::to_string(a);
    return false;
  }
  if (mLayoutWidth == 0) mLayoutWidth = mHostW;
  trackDamage(true);
  mLoop.settle(60);
  return true;
}

bool EditorHost::closeView(std::string& why) {
  trackDamage(false);
  const tresult r = mView->removed();
  mView->setFrame(nullptr);
  const uint32 left = mView->release();
  mView = nullptr;
  std::vector<std::string> faults;
  if (r != kResultOk) faults.push_back("removed answered " + std::to_string(r));
  if (left != 0) faults.push_back("the view's last release answered " + std::to_string(left));
  if (mLoop.eventHandlers() || mLoop.timers())
    faults.push_back(std::to_string(mLoop.eventHandlers()) + " event handlers and " +
                     std::to_string(mLoop.timers()) + " timers still registered");
  if (mFrame.extraRefs() || mLoop.extraRefs())
    faults.push_back("the frame or the run loop is still referenced");
  if (viewWindow()) faults.push_back("the editor's window is still there");
  const int fds = openFdCount();
  if (fds != mFdsBeforeOpen)
    faults.push_back(std::to_string(fds - mFdsBeforeOpen) + " file descriptors left open");
  for (const std::string& f : faults) why += (why.empty() ? "" : "; ") + f;
  return faults.empty();
}

void EditorHost::pointerTo(double x, double y, double k) {
  int rx = 0, ry = 0;
  Window child = 0;
  XTranslateCoordinates(mDpy, mHostWin, DefaultRootWindow(mDpy), 0, 0, &rx, &ry, &child);
  if (k <= 0.0) k = unitsToPixels();
  XTestFakeMotionEvent(mDpy, -1, rx + static_cast<int>(std::lround(x * k)),
                       ry + static_cast<int>(std::lround(y * k)), CurrentTime);
  XFlush(mDpy);
}

void EditorHost::button(int b, bool down) {
  if (down) mLastPress = RunLoop::Clock::now();
  XTestFakeButtonEvent(mDpy, b, down, CurrentTime);
  XFlush(mDpy);
}

void EditorHost::spaceFromLastPress() {
  // Longer than any double-click interval an editor would use.
  constexpr auto kApart = std::chrono::milliseconds(600);
  const auto since = RunLoop::Clock::now() - mLastPress;
  if (since < kApart)
    mLoop.runFor(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(kApart - since).count()) + 1);
}

void EditorHost::key(KeySym ks, bool down) {
  XTestFakeKeyEvent(mDpy, XKeysymToKeycode(mDpy, ks), down, CurrentTime);
  XFlush(mDpy);
}

bool EditorHost::typeText(const std::string& text, std::string& why) {
  for (unsigned char ch : text) {
    if (ch < 0x20 || ch > 0x7E) {
      why = "only printable ASCII can be typed";
      return false;
    }
    const KeySym ks = ch;  // Latin-1 keysyms are the character codes
    const KeyCode kc = XKeysymToKeycode(mDpy, ks);
    if (!kc) {
      why = std::string("no key for '") + char(ch) + "'";
      return false;
    }
    const bool shift = XkbKeycodeToKeysym(mDpy, kc, 0, 0) != ks;
    if (shift) key(XK_Shift_L, true);
    XTestFakeKeyEvent(mDpy, kc, True, CurrentTime);
    XTestFakeKeyEvent(mDpy, kc, False, CurrentTime);
    if (shift) key(XK_Shift_L, false);
    XFlush(mDpy);
    mLoop.settle(10);
  }
  return true;
}

bool EditorHost::checkSize(int w, int h, std::string& why) {
  ViewRect r{};
  mView->getSize(&r);
  const int vw = r.right - r.left, vh = r.bottom - r.top;
  int cw = 0, ch = 0;
  if (Window win = viewWindow()) {
    Window root;
    int x, y;
    unsigned gw, gh, border, depth;
    XGetGeometry(mDpy, win, &root, &x, &y, &gw, &gh, &border, &depth);
    cw = static_cast<int>(gw);
    ch = static_cast<int>(gh);
  }
  auto text = [](int a, int b) { return std::to_string(a) + " x " + std::to_string(b); };
  if (vw == w && vh == h && mHostW == w && mHostH == h && cw == w && ch == h) return true;
  why = "the view reports " + text(vw, vh) + ", the host window is " + text(mHostW, mHostH) +
        ", the editor's window is " + text(cw, ch);
  return false;
}

bool EditorHost::findParam(const std::string& name, ParamID& id) {
  const int32 n = mInstance.controller->getParameterCount();
  for (int32 i = 0; i < n; ++i) {
    ParameterInfo info{};
    if (mInstance.controller->getParameterInfo(i, info) == kResultOk && utf8(info.title) == name) {
      id = info.id;
      return true;
    }
  }
  return false;
}

bool EditorHost::checkParam(const std::string& name, const std::string& value, std::string& why) {
  ParamID id = 0;
  if (!findParam(name, id)) {
    why = "no parameter named '" + name + "'";
    return false;
  }
  IEditController* c = mInstance.controller;
  const double n = c->getParamNormalized(id);
  const double plain = c->normalizedParamToPlain(id, n);
  String128 s{};
  c->getParamStringByValue(id, n, s);
  const std::string shown = utf8(s);
  const bool negate = !value.empty() && value[0] == '!';
  const std::string want = negate ? value.substr(1) : value;
  double v = 0.0;
  const bool same = shown == want ||
                    (parseNumber(want, v) && std::fabs(plain - v) <= 1e-6 * std::max(1.0, std::fabs(v)));
  if (same != negate) return true;
  why = name + " is " + num(plain) + " (\"" + shown + "\"), expected " +
        (negate ? "anything but " : "") + want;
  return false;
}

bool EditorHost::checkGesture(const std::string& name, std::string& why) {
  ParamID id = 0;
  if (!findParam(name, id)) {
    why = "no parameter named '" + name + "'";
    return false;
  }
  std::string seen;
  for (size_t i = mGestureMark; i < mHandler.calls.size(); ++i)
    if (mHandler.calls[i].id == id && mHandler.calls[i].kind != 'R') {
      const char k = mHandler.calls[i].kind;
      if (seen.empty() || seen.back() != k || k != 'P') seen += k;
    }
  mGestureMark = mHandler.calls.size();
  if (seen == "BPE") return true;
  why = "the host saw " + (seen.empty() ? std::string("no edits") : "the edits " + seen) +
        " for " + name + " (B begin, P one or more performs, E end), not one gesture";
  return false;
}

bool EditorHost::shoot(const std::string& name, std::string& why) {
  mLoop.settle(60);
  XImage* img = XGetImage(mDpy, mHostWin, 0, 0, mHostW, mHostH, AllPlanes, ZPixmap);
  if (!img) {
    why = "cannot read the window's pixels";
    return false;
  }
  auto shiftOf = [](unsigned long mask) {
    int s = 0;
    while (mask && !(mask & 1)) {
      mask >>= 1;
      ++s;
    }
    return s;
  };
  const int rs = shiftOf(img->red_mask), gs = shiftOf(img->green_mask), bs = shiftOf(img->blue_mask);
  std::vector<uint8_t> rgb(size_t(mHostW) * mHostH * 3);
  for (int y = 0; y < mHostH; ++y)
    for (int x = 0; x < mHostW; ++x) {
      const unsigned long p = XGetPixel(img, x, y);
      uint8_t* o = &rgb[(size_t(y) * mHostW + x) * 3];
      o[0] = static_cast<uint8_t>((p & img->red_mask) >> rs);
      o[1] = static_cast<uint8_t>((p & img->green_mask) >> gs);
      o[2] = static_cast<uint8_t>((p & img->blue_mask) >> bs);
    }
  XDestroyImage(img);
  const std::string dir = mOptions.shots.empty() ? "." : mOptions.shots;
  const std::string path = dir + "/" + name + ".png";
  if (!writePng(path, mHostW, mHostH, rgb)) {
    why = "cannot write " + path;
    return false;
  }
  std::printf("   shot %s (%d x %d)\n", path.c_str(), mHostW, mHostH);
  return true;
}

bool EditorHost::play(const Command& c, std::string& why) {
  const bool needsView = c.op != Op::Reopen && c.op != Op::Wait && c.op != Op::Scale;
  if (needsView && !mView) {
    why = "the editor is closed";
    return false;
  }
  switch (c.op) {
    case Op::Click:
    case Op::RightClick:
      spaceFromLastPress();
      pointerTo(c.num[0], c.num[1]);
      mLoop.settle(20);
      button(c.op == Op::Click ? 1 : 3, true);
      button(c.op == Op::Click ? 1 : 3, false);
      mLoop.settle();
      return true;
    case Op::DoubleClick:
      spaceFromLastPress();
      pointerTo(c.num[0], c.num[1]);
      mLoop.settle(20);
      for (int i = 0; i < 2; ++i) {
        button(1, true);
        button(1, false);
      }
      mLoop.settle();
      return true;
    case Op::Drag: {
      // The path is fixed in pixels when the button goes down, as a hand's would be, even
      // when the drag resizes the editor.
      spaceFromLastPress();
      const double k = unitsToPixels();
      if (c.shift) key(XK_Shift_L, true);
      pointerTo(c.num[0], c.num[1], k);
      mLoop.settle(20);
      button(1, true);
      mLoop.settle(20);
      constexpr int kSteps = 10;
      for (int i = 1; i <= kSteps; ++i) {
        const double t = double(i) / kSteps;
        pointerTo(c.num[0] + (c.num[2] - c.num[0]) * t, c.num[1] + (c.num[3] - c.num[1]) * t, k);
        mLoop.settle(10);
      }
      button(1, false);
      if (c.shift) key(XK_Shift_L, false);
      mLoop.settle();
      return true;
    }
    case Op::Wheel: {
      pointerTo(c.num[0], c.num[1]);
      mLoop.settle(20);
      const int steps = static_cast<int>(c.num[2]);
      for (int i = 0; i < std::abs(steps); ++i) {
        button(steps > 0 ? 4 : 5, true);
        button(steps > 0 ? 4 : 5, false);
      }
      mLoop.settle();
      return true;
    }
    case Op::Hover:
      pointerTo(c.num[0], c.num[1]);
      mLoop.settle();
      return true;
    case Op::Type:
      return typeText(c.text, why) && (mLoop.settle(), true);
    case Op::Key:
      key(scriptKeySym(c.text), true);
      key(scriptKeySym(c.text), false);
      mLoop.settle();
      return true;
    case Op::Wait:
      mLoop.runFor(static_cast<int>(c.num[0]));
      return true;
    case Op::Shot:
      return shoot(c.text, why);
    case Op::ExpectSize:
      mLoop.settle();
      return checkSize(static_cast<int>(c.num[0]), static_cast<int>(c.num[1]), why);
    case Op::ExpectParam:
      return checkParam(c.text, c.value, why);
    case Op::ExpectGesture:
      return checkGesture(c.text, why);
    case Op::ExpectKeyToHost: {
      mLoop.settle();
      const std::vector<std::string> keys = std::move(mHostKeys);
      mHostKeys.clear();
      for (const std::string& k : keys)
        if (k == c.text) return true;
      why = c.text + " did not reach the host";
      return false;
    }
    case Op::Measure:
    case Op::ExpectIdle: {
      mLoop.settle();
      const long damageBefore = mDamageReports;
      const long ticksBefore = mLoop.timerCalls;
      const double cpuBefore = threadCpuSeconds();
      mLoop.runFor(static_cast<int>(c.num[0]));
      const double cpu = threadCpuSeconds() - cpuBefore;
      const long drawn = mDamageReports - damageBefore;
      const double seconds = c.num[0] / 1000.0;
      std::printf("   %s over %.1f s: %ld timer ticks, %ld frames drawn, UI thread %.3f %% of one core\n",
                  c.op == Op::Measure ? "measured" : "idle", seconds, mLoop.timerCalls - ticksBefore,
                  drawn, seconds > 0 ? 100.0 * cpu / seconds : 0.0);
      if (!mHasDamage && c.op == Op::ExpectIdle) {
        why = "the X server lacks the DAMAGE extension: drawing cannot be observed";
        return false;
      }
      if (c.op == Op::ExpectIdle && drawn > 0) {
        why = "the editor drew " + std::to_string(drawn) + " times while nothing changed";
        return false;
      }
      return true;
    }
    case Op::Scale: {
      mContentScale = static_cast<float>(c.num[0]);
      if (!mView) return true;  // applied at the next opening
      void* obj = nullptr;
      if (mView->queryInterface(IPlugViewContentScaleSupport::iid.bytes, &obj) != kResultOk || !obj) {
        why = "the view has no content scale support";
        return false;
      }
      auto* s = static_cast<IPlugViewContentScaleSupport*>(obj);
      const tresult r = s->setContentScaleFactor(mContentScale);
      s->release();
      mLoop.settle();
      if (r != kResultTrue) why = "setContentScaleFactor answered " + std::to_string(r);
      return r == kResultTrue;
    }
    case Op::Close:
      return closeView(why);
    case Op::Reopen:
      if (mView && !closeView(why)) return false;
      return openView(why);
  }
  return false;
}

int EditorHost::run() {
  std::vector<Command> script;
  if (!mOptions.script.empty()) {
    std::ifstream in(mOptions.script);
    if (!in) {
      std::fprintf(stderr, "corvane-host: cannot read %s\n", mOptions.script.c_str());
      return 2;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    if (!parseScript(text.str(), script, error)) {
      std::fprintf(stderr, "corvane-host: %s: %s\n", mOptions.script.c_str(), error.c_str());
      return 2;
    }
  }
  std::string why;
  if (!startHost(why)) {
    std::printf("FAIL: %s\n", why.c_str());
    return 3;
  }
  if (!openView(why)) {
    std::printf("FAIL: open the editor: %s\n", why.c_str());
    return 1;
  }
  std::printf("   editor open: %d x %d\n", mHostW, mHostH);
  for (const Command& c : script) {
    why.clear();
    if (!play(c, why)) {
      std::printf("FAIL: line %d: %s\n", c.line, why.c_str());
      return 1;
    }
  }
  if (mView && !closeView(why)) {
    std::printf("FAIL: close the editor: %s\n", why.c_str());
    return 1;
  }
  std::printf("PASS: %zu script lines\n", script.size());
  return 0;
}

}  // namespace

int runEditorHost(const Options& options) {
  EditorHost host(options);
  return host.run();
}

}  // namespace host::editor
