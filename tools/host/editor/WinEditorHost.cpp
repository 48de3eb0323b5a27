// corvane-host --editor on Windows: the plug-in's view in a top-level window of the host's
// own. Input goes to the view's window as the mouse and keyboard messages Windows would
// send it; the host's message loop is the UI thread; frames drawn are counted as the
// view's WM_PAINT messages. The script and its expectations are played by EditorSession.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <functional>

#include "tools/host/HostObjects.h"
#include "tools/host/editor/EditorHost.h"
#include "tools/host/editor/EditorSession.h"
#include "tools/host/editor/WinCapture.h"
#include "tools/host/editor/PlugFrame.h"

namespace host::editor {

namespace {

using Clock = std::chrono::steady_clock;

// Names the kind of handle that parent() returns, a Win32 window handle.
constexpr char kPlatformType[] = "HWND";
constexpr wchar_t kHostClass[] = L"CorvaneHostWindow";
constexpr int kTimerPeriodMs = 20;

// Any name other than Enter and Escape becomes Tab, so names have to be checked before they get
// here.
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

// Input methods post messages to the view's thread queue, and pump dispatches them and counts
// paints and timer ticks on the way. settle and the frame and tick counters all rest on pump, so a
// message loop run elsewhere would not be counted. The window, its messages and the focus belong
// to one thread, which has to make all these calls.
class WinDesktop : public Desktop {
 public:
  ~WinDesktop() override {
    if (mHostWin) DestroyWindow(mHostWin);
  }

  bool start(std::string& why) override;
  const char* platformType() const override { return kPlatformType; }
  void* parent() override { return mHostWin; }
  IPlugFrame* frame() override { return &mFrame; }
  int width() const override { return mHostW; }
  int height() const override { return mHostH; }
  void resize(int w, int h) override;
  void windowSizes(int& hostW, int& hostH, int& viewW, int& viewH) override;

  // Baseline for afterClose, taken before the view creates anything, so that only objects added
  // since then count as left behind.
  void beforeOpen() override {
    mUserObjectsBeforeOpen = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
    mGdiObjectsBeforeOpen = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
  }
  void afterOpen() override { settle(60, 2000); }
  void beforeClose() override {}
  void afterClose(std::vector<std::string>& faults) override;

  void move(int x, int y) override {
    mAt = MAKELPARAM(x, y);
    mouse(WM_MOUSEMOVE);
  }
  // The flags change before the message is posted: a press carries its own button's flag and a
  // release no longer does, as in real Windows mouse messages.
  void button(Button b, bool down) override {
    const bool left = b == Button::Left;
    const WPARAM flag = left ? MK_LBUTTON : MK_RBUTTON;
    if (down) mButtons |= flag;
    else mButtons &= ~flag;
    mouse(left ? (down ? WM_LBUTTONDOWN : WM_LBUTTONUP) : (down ? WM_RBUTTONDOWN : WM_RBUTTONUP));
  }
  void doubleClick() override {
    // The second press of a pair arrives as WM_LBUTTONDBLCLK in a CS_DBLCLKS window.
    button(Button::Left, true);
    button(Button::Left, false);
    // Set by hand, because button() would post a second WM_LBUTTONDOWN instead of the double-click
    // message.
    mButtons |= MK_LBUTTON;
    mouse(WM_LBUTTONDBLCLK);
    button(Button::Left, false);
  }
  void wheelNotch(bool up) override;
  // Posts no key message; Shift shows only in the flags of the messages mouse() sends afterwards.
  void shift(bool down) override {
    if (down) mHeld |= MK_SHIFT;
    else mHeld &= ~static_cast<WPARAM>(MK_SHIFT);
  }
  void key(const std::string& name) override;
  bool typeChar(char ch, std::string& why) override;

  void runFor(int ms) override;
  void settle(int quietMs, int limitMs) override;

  bool capture(std::vector<uint8_t>& rgb, std::string& why) override;
  std::vector<std::string> takeHostKeys() override {
    std::vector<std::string> keys = std::move(mHostKeys);
    // A moved-from vector has no specified content, so it is emptied explicitly for the next call.
    mHostKeys.clear();
    return keys;
  }
  long framesDrawn() const override { return mPaints; }
  long timerTicks() const override { return mTicks; }
  bool canCountFrames(std::string&) const override { return true; }
  double threadCpuSeconds() const override;

 private:
  static LRESULT CALLBACK HostProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
  // The view's window is taken to be the host window's first child; null before the view opens and
  // after its window is gone.
  HWND viewWindow() const { return mHostWin ? GetWindow(mHostWin, GW_CHILD) : nullptr; }
  // Dispatches what has arrived, waiting at most until `until`; true when anything but a
  // paint or a timer tick came.
  bool pump(Clock::time_point until);
  void mouse(UINT msg);

  HWND mHostWin = nullptr;
  int mHostW = 0, mHostH = 0;
  long mPaints = 0, mTicks = 0;
  std::vector<std::string> mHostKeys;
  PlugFrame mFrame;
  DWORD mUserObjectsBeforeOpen = 0, mGdiObjectsBeforeOpen = 0;
  LPARAM mAt = 0;       // where the pointer is, in the view's pixels
  WPARAM mButtons = 0;  // MK_ flags of the buttons held
  WPARAM mHeld = 0;     // MK_ flags of the keys held
};

LRESULT CALLBACK WinDesktop::HostProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Null for messages that arrive while CreateWindowExW is still running, since the pointer is
  // stored only afterwards; those get default handling.
  auto* self = reinterpret_cast<WinDesktop*>(GetWindowLongPtrW(h, GWLP_USERDATA));
  if (self && msg == WM_KEYDOWN) {
    // Passed on by the editor (or sent to the host's window): the host's own key.
    self->mHostKeys.push_back(keyName(wParam));
    return 0;
  }
  return DefWindowProcW(h, msg, wParam, lParam);
}

bool WinDesktop::start(std::string& why) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = &WinDesktop::HostProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kHostClass;
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  RegisterClassW(&wc);
  mHostW = 100;
  mHostH = 100;
  RECT r{0, 0, mHostW, mHostH};
  // Grows the client rectangle by the border and title bar. Its left and top turn negative, so the
  // outer size is right - left by bottom - top.
  AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
  mHostWin = CreateWindowExW(0, kHostClass, L"Corvane (corvane-host)",
                             WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, r.right - r.left,
                             r.bottom - r.top, nullptr, nullptr, wc.hInstance, nullptr);
  if (!mHostWin) {
    why = "cannot create the host's window";
    return false;
  }
  // From here on HostProc can reach this object and record keys.
  SetWindowLongPtrW(mHostWin, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  ShowWindow(mHostWin, SW_SHOW);
  SetForegroundWindow(mHostWin);
  SetFocus(mHostWin);
  // A resizeView request from the view reaches resize through this callback.
  mFrame.onResize = [this](int w, int h) { resize(w, h); };
  return true;
}

// Kernel plus user time of the calling thread, so it has to be called on the UI thread to measure
// the editor's work. FILETIME counts 100 ns units in two 32-bit halves: a low half of 10,000,000
// with a zero high half gives 1.0 s.
double WinDesktop::threadCpuSeconds() const {
  FILETIME created, exited, kernel, user;
  if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) return 0.0;
  auto s = [](const FILETIME& f) {
    return (static_cast<double>(f.dwHighDateTime) * 4294967296.0 + f.dwLowDateTime) * 1e-7;
  };
  return s(kernel) + s(user);
}

// w and h are the client size; the window is made larger by its frame. width() and height() answer
// this requested size, while windowSizes asks Windows for the actual one.
void WinDesktop::resize(int w, int h) {
  mHostW = w;
  mHostH = h;
  RECT r{0, 0, w, h};
  AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
  SetWindowPos(mHostWin, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool WinDesktop::pump(Clock::time_point until) {
  bool input = false;
  const auto now = Clock::now();
  const DWORD wait = until > now ? static_cast<DWORD>(
      std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count()) : 0;
  // Wakes early for a message and sleeps 5 ms at most, even when `until` is 300 ms away; callers
  // loop for longer waits. With `until` already past, the wait is 0 and the queue is just drained.
  MsgWaitForMultipleObjects(0, nullptr, FALSE, std::min<DWORD>(wait, 5), QS_ALLINPUT);
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    // Counted before dispatch, while the view's window can still be looked up.
    if (m.message == WM_PAINT && m.hwnd == viewWindow()) ++mPaints;
    if (m.message == WM_TIMER) ++mTicks;
    else if (m.message != WM_PAINT) input = true;
    // Turns key presses into WM_CHAR where they produce a character; that message is queued and
    // picked up by this same loop.
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  return input;
}

void WinDesktop::runFor(int ms) {
  const auto until = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < until) pump(until);
}

// Both conditions must hold: two timer ticks since the start and quietMs without input. settle(60,
// 2000) therefore takes at least 60 ms, and each input message restarts the quiet period. If no
// timer runs, it lasts until limitMs.
void WinDesktop::settle(int quietMs, int limitMs) {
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

void WinDesktop::afterClose(std::vector<std::string>& faults) {
  // Dispatches messages still queued from closing before anything is counted. With the view's
  // timer gone there may be no ticks, hence the short limit of 200 ms.
  settle(20, 200);
  if (mFrame.extraRefs()) faults.push_back("the frame is still referenced");
  if (viewWindow()) faults.push_back("the editor's window is still there");
  const DWORD user = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
  const DWORD gdi = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
  if (user > mUserObjectsBeforeOpen || gdi > mGdiObjectsBeforeOpen)
    faults.push_back(std::to_string(user - mUserObjectsBeforeOpen) + " window objects and " +
                     std::to_string(gdi - mGdiObjectsBeforeOpen) + " GDI objects left");
}

void WinDesktop::mouse(UINT msg) {
  if (HWND v = viewWindow()) {
    // Windows points the mouse at whoever holds the capture.
    HWND to = GetCapture() ? GetCapture() : v;
    PostMessageW(to, msg, mButtons | mHeld, mAt);
  }
  // A deadline of now drains the queue without waiting, so the view has handled the event before
  // the next one is posted.
  pump(Clock::now());
}

void WinDesktop::wheelNotch(bool up) {
  // WM_MOUSEWHEEL carries screen coordinates, unlike the other mouse messages. The casts to short
  // keep the sign of positions left of or above the view.
  POINT p{static_cast<short>(LOWORD(mAt)), static_cast<short>(HIWORD(mAt))};
  ClientToScreen(viewWindow(), &p);
  // The signed notch goes in the high word: -120 becomes 0xFF88, giving 0xFF880000.
  const WPARAM delta = static_cast<WPARAM>(static_cast<WORD>(up ? WHEEL_DELTA : -WHEEL_DELTA)) << 16;
  PostMessageW(viewWindow(), WM_MOUSEWHEEL, delta, MAKELPARAM(p.x, p.y));
  pump(Clock::now());
}

void WinDesktop::key(const std::string& name) {
  const WPARAM vk = scriptKey(name);
  HWND to = GetFocus();
  // Without a focused window on this thread the view gets the key.
  if (!to) to = viewWindow();
  PostMessageW(to, WM_KEYDOWN, vk, 1);
  // The repeat count is 1; bits 30 and 31 mark a key that was down and is being released.
  PostMessageW(to, WM_KEYUP, vk, 1 | (1u << 30) | (1u << 31));
  settle(10, 2000);
}

bool WinDesktop::typeChar(char ch, std::string&) {
  HWND to = GetFocus();
  if (!to) to = viewWindow();
  // The character is posted directly, with no key press or keyboard layout involved, and stays
  // queued until the next pump. The cast avoids sign extension of char.
  PostMessageW(to, WM_CHAR, static_cast<unsigned char>(ch), 1);
  return true;
}

void WinDesktop::windowSizes(int& hostW, int& hostH, int& viewW, int& viewH) {
  RECT host{}, child{};
  GetClientRect(mHostWin, &host);
  if (HWND v = viewWindow()) GetClientRect(v, &child);
  // A client rectangle starts at 0, 0, so right and bottom are the size. Without an editor window,
  // child stays zeroed and gives 0 x 0.
  hostW = host.right;
  hostH = host.bottom;
  viewW = child.right;
  viewH = child.bottom;
}

bool WinDesktop::capture(std::vector<uint8_t>& rgb, std::string& why) {
  HWND v = viewWindow();
  if (!v) {
    why = "no editor window to read";
    return false;
  }
  // Reads the view's window but at the host's client size, which is the width() x height() that
  // callers expect rgb to hold.
  captureWindow(v, mHostW, mHostH, rgb);
  return true;
}

}  // namespace

int runEditorHost(const Options& options) {
  // Outlives the session; its destructor then destroys the host's window.
  WinDesktop desktop;
  return runEditorSession(options, desktop);
}

}  // namespace host::editor
