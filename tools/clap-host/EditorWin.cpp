// The editor checks' window system on Windows: a top-level window of the host's own, its
// message loop (which also serves the editor's own window timer) and timers the plug-in
// registered with the host, input as posted mouse messages.
#include <windows.h>

#include <chrono>
#include <map>
#include <memory>

#include "tools/clap-host/EditorDesk.h"
#include "tools/host/editor/WinCapture.h"

namespace clap_host_tool {

namespace {

using Clock = std::chrono::steady_clock;
constexpr wchar_t kHostClass[] = L"CorvaneClapHostWindow";

// Drives the editor with posted messages instead of the real pointer. Clicks are handled at once,
// while a drag leaves its motion in mSteps for runFor to play out.
class WinDesk final : public Desk {
 public:
  ~WinDesk() override {
    if (mWin) DestroyWindow(mWin);
  }
  // WS_CLIPCHILDREN keeps the host's black background from being painted over the embedded editor.
  bool start(std::string& why) override {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kHostClass;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    RegisterClassW(&wc);
    mWin = CreateWindowExW(0, kHostClass, L"Corvane (corvane-clap-host)", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                           0, 0, 200, 200, nullptr, nullptr, wc.hInstance, nullptr);
    if (!mWin) {
      why = "cannot create the host's window";
      return false;
    }
    ShowWindow(mWin, SW_SHOW);
    resize(100, 100);
    return true;
  }
  const char* api() const override { return CLAP_WINDOW_API_WIN32; }
  clap_window parent() override {
    clap_window w{};
    w.api = CLAP_WINDOW_API_WIN32;
    w.win32 = mWin;
    return w;
  }
  void resize(int w, int h) override {
    // SetWindowPos takes the outer size, so the wanted client area is first grown by the frame and
    // title bar.
    RECT r{0, 0, w, h};
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    SetWindowPos(mWin, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOMOVE);
  }
  void click(int x, int y) override {
    post(WM_MOUSEMOVE, 0, x, y);
    post(WM_LBUTTONDOWN, MK_LBUTTON, x, y);
    post(WM_LBUTTONUP, 0, x, y);
  }
  void drag(int x1, int y1, int x2, int y2) override {
    post(WM_MOUSEMOVE, 0, x1, y1);
    post(WM_LBUTTONDOWN, MK_LBUTTON, x1, y1);
    // Eight even steps, with integer division: from 320 to 260 the first is 320 - 7 = 313 and the
    // eighth lands exactly on 260.
    for (int i = 1; i <= 8; ++i) mSteps.push_back({x1 + (x2 - x1) * i / 8, y1 + (y2 - y1) * i / 8});
  }
  void runFor(Host& host, const clap_plugin* p, int ms) override {
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
      // One step a turn, with the button released straight after the last, so a drag finishes only
      // if runFor gets eight turns.
      if (!mSteps.empty()) {
        const auto [x, y] = mSteps.front();
        mSteps.erase(mSteps.begin());
        post(WM_MOUSEMOVE, MK_LBUTTON, x, y);
        if (mSteps.empty()) post(WM_LBUTTONUP, 0, x, y);
      }
      // Wakes on any message but waits 5 ms at most, so the timers below are served even when the
      // queue is quiet.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
      MSG m;
      // A null window takes messages for every window of this thread, the editor's own included.
      while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
      }
      mTimers.serve(host, p);
    }
  }
  bool capture(int w, int h, std::vector<uint8_t>& rgb, std::string& why) override {
    HWND v = GetWindow(mWin, GW_CHILD);
    if (!v) {
      why = "no editor window to read";
      return false;
    }
    host::editor::captureWindow(v, w, h, rgb);
    return true;
  }
  // Counts direct children only, by walking the sibling chain.
  int childWindows() override {
    int n = 0;
    for (HWND c = GetWindow(mWin, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) ++n;
    return n;
  }

 private:
  // Sends one mouse message to the editor and handles it before returning, so a capture taken on
  // button down is in place when the next message picks its target. Coordinates go out unchanged,
  // relative to the receiving window. Without a child window the message is dropped.
  void post(UINT msg, WPARAM keys, int x, int y) {
    HWND v = GetWindow(mWin, GW_CHILD);
    if (!v) return;
    HWND to = GetCapture() ? GetCapture() : v;
    PostMessageW(to, msg, keys, MAKELPARAM(x, y));
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
  }

  HWND mWin = nullptr;
  std::vector<std::pair<int, int>> mSteps;
  TimerService mTimers;
};

}  // namespace

std::unique_ptr<Desk> makeDesk() { return std::make_unique<WinDesk>(); }

}  // namespace clap_host_tool
