// corvane-host --editor on Windows: the plug-in's view in a top-level window of the host's
// own. Input goes to the view's window as the mouse and keyboard messages Windows would
// send it; the host's message loop is the UI thread; frames drawn are counted as the
// view's WM_PAINT messages. The script language and its expectations are those of the
// Linux session (Script.h).
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "framework/vst3/Vst3View.h"
#include "tools/host/HostObjects.h"
#include "tools/host/Instance.h"
#include "tools/host/Module.h"
#include "tools/host/Text.h"
#include "tools/host/editor/Png.h"
#include "tools/host/editor/Script.h"
#include "tools/host/editor/EditorHost.h"

namespace host::editor {

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kPlatformType[] = "HWND";
constexpr wchar_t kHostClass[] = L"CorvaneHostWindow";
constexpr int kTimerPeriodMs = 20;

double threadCpuSeconds() {
  FILETIME created, exited, kernel, user;
  if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) return 0.0;
  auto s = [](const FILETIME& f) {
    return (static_cast<double>(f.dwHighDateTime) * 4294967296.0 + f.dwLowDateTime) * 1e-7;
  };
  return s(kernel) + s(user);
}

bool parseNumber(const std::string& s, double& v) {
  char* end = nullptr;
  v = std::strtod(s.c_str(), &end);
  return !s.empty() && end && *end == 0 && std::isfinite(v);
}

WPARAM scriptKey(const std::string& name) {
  return name == "Enter" ? VK_RETURN : name == "Escape" ? VK_ESCAPE : VK_TAB;
}

std::string keyName(WPARAM vk) {
  switch (vk) {
    case VK_RETURN: return "Enter";
    case VK_ESCAPE: return "Escape";
    case VK_TAB: return "Tab";
    default: return "?";
  }
}

// The window around the view: resizeView resizes the host's window and answers onSize
// inside the call, as hosts usually do. No run loop: the view ticks with its own timer.
class PlugFrame : public HostObject<IPlugFrame> {
 public:
  tresult resizeView(IPlugView* view, ViewRect* r) override {
    if (!view || !r) return kInvalidArgument;
    const int w = r->right - r->left, h = r->bottom - r->top;
    if (w <= 0 || h <= 0) return kInvalidArgument;
    if (onResize) onResize(w, h);
    ViewRect given{0, 0, w, h};
    return view->onSize(&given);
  }
  std::function<void(int, int)> onResize;
};

class EditorHost {
 public:
  explicit EditorHost(const Options& o) : mOptions(o) {}
  ~EditorHost() { shutdown(); }
  int run();

 private:
  static LRESULT CALLBACK HostProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
  bool startHost(std::string& why);
  void shutdown();
  bool openView(std::string& why);
  bool closeView(std::string& why);
  void resizeHostWindow(int w, int h);
  HWND viewWindow() const { return mHostWin ? GetWindow(mHostWin, GW_CHILD) : nullptr; }
  // Dispatches messages for ms; counts the view's paints.
  void runFor(int ms);
  // Until no input-driven message arrived for quietMs and two timer periods went by.
  void settle(int quietMs = 40, int limitMs = 2000);
  bool pump(Clock::time_point until);

  bool play(const Command& c, std::string& why);
  LPARAM pointAt(double x, double y, double k = 0.0) const;
  void mouse(UINT msg, WPARAM buttons, LPARAM at);
  void spaceFromLastPress();
  void key(WPARAM vk);
  bool typeText(const std::string& text, std::string& why);
  bool checkSize(int w, int h, std::string& why);
  bool findParam(const std::string& name, ParamID& id);
  bool checkParam(const std::string& name, const std::string& value, std::string& why);
  bool checkGesture(const std::string& name, std::string& why);
  bool shoot(const std::string& name, std::string& why);
  double unitsToPixels() const { return mLayoutWidth > 0 ? double(mHostW) / mLayoutWidth : 1.0; }

  Options mOptions;
  HWND mHostWin = nullptr;
  int mHostW = 0, mHostH = 0;
  long mPaints = 0, mTicks = 0;
  std::vector<std::string> mHostKeys;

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
  int mLayoutWidth = 0;
  DWORD mUserObjectsBeforeOpen = 0, mGdiObjectsBeforeOpen = 0;
  size_t mGestureMark = 0;
  Clock::time_point mLastPress{};
  WPARAM mHeld = 0;  // MK_ flags of the buttons and keys held
};

LRESULT CALLBACK EditorHost::HostProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<EditorHost*>(GetWindowLongPtrW(h, GWLP_USERDATA));
  if (self && msg == WM_KEYDOWN) {
    // Passed on by the editor (or sent to the host's window): the host's own key.
    self->mHostKeys.push_back(keyName(wParam));
    return 0;
  }
  return DefWindowProcW(h, msg, wParam, lParam);
}

bool EditorHost::startHost(std::string& why) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = &EditorHost::HostProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kHostClass;
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  RegisterClassW(&wc);
  mHostW = 100;
  mHostH = 100;
  RECT r{0, 0, mHostW, mHostH};
  AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
  mHostWin = CreateWindowExW(0, kHostClass, L"Corvane (corvane-host)",
                             WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, r.right - r.left,
                             r.bottom - r.top, nullptr, nullptr, wc.hInstance, nullptr);
  if (!mHostWin) {
    why = "cannot create the host's window";
    return false;
  }
  SetWindowLongPtrW(mHostWin, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  ShowWindow(mHostWin, SW_SHOW);
  SetForegroundWindow(mHostWin);
  SetFocus(mHostWin);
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
  if (mHostWin) DestroyWindow(mHostWin);
  mHostWin = nullptr;
}

void EditorHost::resizeHostWindow(int w, int h) {
  mHostW = w;
  mHostH = h;
  RECT r{0, 0, w, h};
  AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
  SetWindowPos(mHostWin, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool EditorHost::pump(Clock::time_point until) {
  bool input = false;
  const auto now = Clock::now();
  const DWORD wait = until > now ? static_cast<DWORD>(
      std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count()) : 0;
  MsgWaitForMultipleObjects(0, nullptr, FALSE, std::min<DWORD>(wait, 5), QS_ALLINPUT);
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_PAINT && m.hwnd == viewWindow()) ++mPaints;
    if (m.message == WM_TIMER) ++mTicks;
    else if (m.message != WM_PAINT) input = true;
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  return input;
}

void EditorHost::runFor(int ms) {
  const auto until = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < until) pump(until);
}

void EditorHost::settle(int quietMs, int limitMs) {
  const auto start = Clock::now();
  const auto limit = start + std::chrono::milliseconds(limitMs);
  auto lastInput = start;
  const long ticksAtStart = mTicks;
  while (Clock::now() < limit) {
    if (pump(Clock::now() + std::chrono::milliseconds(5))) lastInput = Clock::now();
    if (mTicks - ticksAtStart >= 2 && Clock::now() - lastInput >= std::chrono::milliseconds(quietMs))
      break;
  }
}

bool EditorHost::openView(std::string& why) {
  mUserObjectsBeforeOpen = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
  mGdiObjectsBeforeOpen = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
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
  const tresult a = mView->attached(mHostWin, kPlatformType);
  if (a != kResultOk) {
    why = "attached answered " + std::to_string(a);
    return false;
  }
  if (mLayoutWidth == 0) mLayoutWidth = mHostW;
  settle(60);
  return true;
}

bool EditorHost::closeView(std::string& why) {
  const tresult r = mView->removed();
  mView->setFrame(nullptr);
  const uint32 left = mView->release();
  mView = nullptr;
  settle(20, 200);
  std::vector<std::string> faults;
  if (r != kResultOk) faults.push_back("removed answered " + std::to_string(r));
  if (left != 0) faults.push_back("the view's last release answered " + std::to_string(left));
  if (mFrame.extraRefs()) faults.push_back("the frame is still referenced");
  if (viewWindow()) faults.push_back("the editor's window is still there");
  const DWORD user = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
  const DWORD gdi = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
  if (user > mUserObjectsBeforeOpen || gdi > mGdiObjectsBeforeOpen)
    faults.push_back(std::to_string(user - mUserObjectsBeforeOpen) + " window objects and " +
                     std::to_string(gdi - mGdiObjectsBeforeOpen) + " GDI objects left");
  for (const std::string& f : faults) why += (why.empty() ? "" : "; ") + f;
  return faults.empty();
}

LPARAM EditorHost::pointAt(double x, double y, double k) const {
  if (k <= 0.0) k = unitsToPixels();
  return MAKELPARAM(static_cast<int>(std::lround(x * k)), static_cast<int>(std::lround(y * k)));
}

void EditorHost::mouse(UINT msg, WPARAM buttons, LPARAM at) {
  if (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN) mLastPress = Clock::now();
  if (HWND v = viewWindow()) {
    // Windows points the mouse at whoever holds the capture.
    HWND to = GetCapture() ? GetCapture() : v;
    PostMessageW(to, msg, buttons | mHeld, at);
  }
  pump(Clock::now());
}

void EditorHost::spaceFromLastPress() {
  constexpr auto kApart = std::chrono::milliseconds(600);
  const auto since = Clock::now() - mLastPress;
  if (since < kApart)
    runFor(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(kApart - since).count()) + 1);
}

void EditorHost::key(WPARAM vk) {
  HWND to = GetFocus();
  if (!to) to = viewWindow();
  PostMessageW(to, WM_KEYDOWN, vk, 1);
  PostMessageW(to, WM_KEYUP, vk, 1 | (1u << 30) | (1u << 31));
  settle(10);
}

bool EditorHost::typeText(const std::string& text, std::string& why) {
  for (unsigned char ch : text) {
    if (ch < 0x20 || ch > 0x7E) {
      why = "only printable ASCII can be typed";
      return false;
    }
    HWND to = GetFocus();
    if (!to) to = viewWindow();
    PostMessageW(to, WM_CHAR, ch, 1);
    settle(10);
  }
  return true;
}

bool EditorHost::checkSize(int w, int h, std::string& why) {
  ViewRect r{};
  mView->getSize(&r);
  const int vw = r.right - r.left, vh = r.bottom - r.top;
  RECT host{}, child{};
  GetClientRect(mHostWin, &host);
  if (HWND v = viewWindow()) GetClientRect(v, &child);
  auto text = [](int a, int b) { return std::to_string(a) + " x " + std::to_string(b); };
  if (vw == w && vh == h && host.right == w && host.bottom == h && child.right == w &&
      child.bottom == h)
    return true;
  why = "the view reports " + text(vw, vh) + ", the host window is " +
        text(host.right, host.bottom) + ", the editor's window is " + text(child.right, child.bottom);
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
  settle(60);
  HWND v = viewWindow();
  if (!v) {
    why = "no editor window to read";
    return false;
  }
  UpdateWindow(v);
  HDC src = GetDC(v);
  HDC mem = CreateCompatibleDC(src);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = mHostW;
  bi.bmiHeader.biHeight = -mHostH;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, dib);
  BitBlt(mem, 0, 0, mHostW, mHostH, src, 0, 0, SRCCOPY);
  GdiFlush();
  std::vector<uint8_t> rgb(size_t(mHostW) * mHostH * 3);
  const auto* p = static_cast<const uint8_t*>(bits);
  for (size_t i = 0; i < size_t(mHostW) * mHostH; ++i) {
    rgb[i * 3] = p[i * 4 + 2];
    rgb[i * 3 + 1] = p[i * 4 + 1];
    rgb[i * 3 + 2] = p[i * 4];
  }
  SelectObject(mem, old);
  DeleteObject(dib);
  DeleteDC(mem);
  ReleaseDC(v, src);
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
    case Op::RightClick: {
      spaceFromLastPress();
      const LPARAM at = pointAt(c.num[0], c.num[1]);
      mouse(WM_MOUSEMOVE, 0, at);
      settle(20);
      const bool left = c.op == Op::Click;
      mouse(left ? WM_LBUTTONDOWN : WM_RBUTTONDOWN, left ? MK_LBUTTON : MK_RBUTTON, at);
      mouse(left ? WM_LBUTTONUP : WM_RBUTTONUP, 0, at);
      settle();
      return true;
    }
    case Op::DoubleClick: {
      spaceFromLastPress();
      const LPARAM at = pointAt(c.num[0], c.num[1]);
      mouse(WM_MOUSEMOVE, 0, at);
      settle(20);
      // The second press of a pair arrives as WM_LBUTTONDBLCLK in a CS_DBLCLKS window.
      mouse(WM_LBUTTONDOWN, MK_LBUTTON, at);
      mouse(WM_LBUTTONUP, 0, at);
      mouse(WM_LBUTTONDBLCLK, MK_LBUTTON, at);
      mouse(WM_LBUTTONUP, 0, at);
      settle();
      return true;
    }
    case Op::Drag: {
      spaceFromLastPress();
      const double k = unitsToPixels();
      if (c.shift) mHeld |= MK_SHIFT;
      const LPARAM from = pointAt(c.num[0], c.num[1], k);
      mouse(WM_MOUSEMOVE, 0, from);
      settle(20);
      mouse(WM_LBUTTONDOWN, MK_LBUTTON, from);
      settle(20);
      constexpr int kSteps = 10;
      LPARAM at = from;
      for (int i = 1; i <= kSteps; ++i) {
        const double t = double(i) / kSteps;
        at = pointAt(c.num[0] + (c.num[2] - c.num[0]) * t, c.num[1] + (c.num[3] - c.num[1]) * t, k);
        mouse(WM_MOUSEMOVE, MK_LBUTTON, at);
        settle(10);
      }
      mouse(WM_LBUTTONUP, 0, at);
      mHeld &= ~static_cast<WPARAM>(MK_SHIFT);
      settle();
      return true;
    }
    case Op::Wheel: {
      const LPARAM at = pointAt(c.num[0], c.num[1]);
      mouse(WM_MOUSEMOVE, 0, at);
      settle(20);
      POINT p{static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at))};
      ClientToScreen(viewWindow(), &p);
      const int steps = static_cast<int>(c.num[2]);
      for (int i = 0; i < std::abs(steps); ++i) {
        const WPARAM delta = static_cast<WPARAM>(static_cast<WORD>(steps > 0 ? WHEEL_DELTA : -WHEEL_DELTA)) << 16;
        PostMessageW(viewWindow(), WM_MOUSEWHEEL, delta, MAKELPARAM(p.x, p.y));
        pump(Clock::now());
      }
      settle();
      return true;
    }
    case Op::Hover:
      mouse(WM_MOUSEMOVE, 0, pointAt(c.num[0], c.num[1]));
      settle();
      return true;
    case Op::Type:
      return typeText(c.text, why) && (settle(), true);
    case Op::Key:
      key(scriptKey(c.text));
      settle();
      return true;
    case Op::Wait:
      runFor(static_cast<int>(c.num[0]));
      return true;
    case Op::Shot:
      return shoot(c.text, why);
    case Op::ExpectSize:
      settle();
      return checkSize(static_cast<int>(c.num[0]), static_cast<int>(c.num[1]), why);
    case Op::ExpectParam:
      return checkParam(c.text, c.value, why);
    case Op::ExpectGesture:
      return checkGesture(c.text, why);
    case Op::ExpectKeyToHost: {
      settle();
      const std::vector<std::string> keys = std::move(mHostKeys);
      mHostKeys.clear();
      for (const std::string& k : keys)
        if (k == c.text) return true;
      why = c.text + " did not reach the host";
      return false;
    }
    case Op::Measure:
    case Op::ExpectIdle: {
      settle();
      const long paintsBefore = mPaints, ticksBefore = mTicks;
      const double cpuBefore = threadCpuSeconds();
      runFor(static_cast<int>(c.num[0]));
      const double cpu = threadCpuSeconds() - cpuBefore;
      const long drawn = mPaints - paintsBefore;
      const double seconds = c.num[0] / 1000.0;
      std::printf("   %s over %.1f s: %ld timer ticks, %ld frames drawn, UI thread %.3f %% of one core\n",
                  c.op == Op::Measure ? "measured" : "idle", seconds, mTicks - ticksBefore, drawn,
                  seconds > 0 ? 100.0 * cpu / seconds : 0.0);
      if (c.op == Op::ExpectIdle && drawn > 0) {
        why = "the editor drew " + std::to_string(drawn) + " times while nothing changed";
        return false;
      }
      return true;
    }
    case Op::Scale: {
      mContentScale = static_cast<float>(c.num[0]);
      if (!mView) return true;
      void* obj = nullptr;
      if (mView->queryInterface(IPlugViewContentScaleSupport::iid.bytes, &obj) != kResultOk || !obj) {
        why = "the view has no content scale support";
        return false;
      }
      auto* s = static_cast<IPlugViewContentScaleSupport*>(obj);
      const tresult r = s->setContentScaleFactor(mContentScale);
      s->release();
      settle();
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
  EditorHost session(options);
  return session.run();
}

}  // namespace host::editor
