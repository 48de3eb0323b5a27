// The editor's child window under a top-level window of the test's own: messages in,
// pixels out.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "framework/graphics/win/HwndWindow.h"
#include "framework/plug/IPlugConstants.h"
#include "framework/plug/IPluginBase.h"

namespace {

// Opens a real HwndWindow inside a host window, drives it with Win32 messages and then looks at
// the control, the graphics object and the window itself. Recorder turns each press, release and
// drag into a line of text and can open a text entry on a press, so the tests compare plain
// strings. The fixture opens the window on graphics that already hold the control, and its two
// callbacks note resize requests and draw a frame on each tick. Messages sent with SendMessageW
// are handled before the call returns; waiting for ticks needs PumpUntil, which runs the message
// loop.
struct Recorder : IControl {
  explicit Recorder(const IRECT& r) : IControl(r) {}
  void Draw(IGraphics& g) override { g.FillRect(IColor(255, 200, 30, 20), GetRECT()); }
  void OnMouseDown(float x, float y, const IMouseMod& m) override {
    events.push_back(Describe("down", x, y, m));
    if (promptOnClick) GetUI()->PromptTextEntry(*this, IRECT(10, 10, 90, 30), "Warm");
  }
  void OnMouseUp(float x, float y, const IMouseMod& m) override {
    events.push_back(Describe("up", x, y, m));
  }
  void OnMouseDrag(float x, float y, float, float, const IMouseMod& m) override {
    events.push_back(Describe("drag", x, y, m));
  }
  void OnMouseWheel(float, float, const IMouseMod&, float d) override { wheel += d; }
  void OnTextEntryCompletion(const char* text, int) override { completed.push_back(text); }

  // Coordinates keep one decimal and the held buttons and keys follow in the fixed order L, R, S,
  // C. A press at (20, 10) with the left button and shift reads "down 20.0 10.0 L S".
  static std::string Describe(const char* what, float x, float y, const IMouseMod& m) {
    char b[96];
    std::snprintf(b, sizeof b, "%s %.1f %.1f%s%s%s%s", what, x, y, m.L ? " L" : "", m.R ? " R" : "",
                  m.S ? " S" : "", m.C ? " C" : "");
    return b;
  }
  std::vector<std::string> events;
  std::vector<std::string> completed;
  float wheel = 0.f;
  bool promptOnClick = false;
};

class HwndWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"CorvaneTestHost";
    // SetUp runs before each test, so from the second one on this call fails because the class
    // already exists in the process. The result is ignored since the class stays usable.
    RegisterClassW(&wc);
    // The host must be visible, or its child would have no pixels on screen for GetPixel to read.
    mHost = CreateWindowExW(0, L"CorvaneTestHost", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                            400, 300, nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(mHost, nullptr);
    mGraphics = MakeGraphics(mPlugin, 100, 60, 60, 2.f);  // 200 x 120 pixels
    mControl = new Recorder(IRECT(0, 0, 100, 60));
    mGraphics->AttachControl(mControl);
    std::string error;
    mWindow = HwndWindow::Open(
        mHost, *mGraphics,
        [this](int w, int h) {
          // The request is noted before it is answered, so a refused one is counted too.
          mResizes.emplace_back(w, h);
          return mAcceptResize;
        },
        [this] {
          ++mTicks;
          mGraphics->OnFrame();
        },
        kIdleIntervalMs, &error);
    // This has to stop SetUp on failure, because the next line dereferences mWindow.
    ASSERT_TRUE(mWindow) << error;
    mView = static_cast<HWND>(mWindow->Handle());
  }
  // The window goes first: it was opened on *mGraphics and its tick callback calls OnFrame there,
  // so it must be gone before the graphics are freed. The host goes last, because destroying it
  // would take the child window with it. The null check covers a SetUp that failed to create the
  // host.
  void TearDown() override {
    mWindow.reset();
    mGraphics.reset();
    if (mHost) DestroyWindow(mHost);
  }
  // Dispatches messages until the condition holds (or a generous number of rounds).
  template <typename Cond>
  bool PumpUntil(Cond cond) {
    // Each round waits at most 10 ms for input, so a condition that never holds gives up after
    // about five seconds of waiting instead of hanging the test. A timer message ends the wait
    // early.
    for (int round = 0; round < 500 && !cond(); ++round) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
      MSG m;
      while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
      }
    }
    return cond();
  }
  LPARAM At(int x, int y) { return MAKELPARAM(x, y); }

  IPlugConfig mConfig;
  IPluginBase mPlugin{mConfig};
  std::unique_ptr<IGraphics> mGraphics;
  Recorder* mControl = nullptr;
  std::unique_ptr<HwndWindow> mWindow;
  HWND mHost = nullptr, mView = nullptr;
  std::vector<std::pair<int, int>> mResizes;
  bool mAcceptResize = true;
  int mTicks = 0;
};

TEST_F(HwndWindowTest, child_window_ticks_and_shows_the_frame) {
  EXPECT_EQ(GetParent(mView), mHost);
  EXPECT_TRUE(GetWindowLongW(mView, GWL_STYLE) & WS_CHILD);
  RECT r;
  GetClientRect(mView, &r);
  EXPECT_EQ(r.right, 200);
  EXPECT_EQ(r.bottom, 120);
  // Two ticks show that the timer repeats, and by then OnFrame has drawn at least once.
  ASSERT_TRUE(PumpUntil([&] { return mTicks >= 2; }));
  // Sends a pending WM_PAINT at once, so the window is up to date before GDI reads it.
  UpdateWindow(mView);
  // What the window shows, read back through GDI.
  HDC dc = GetDC(mView);
  // The control fills the whole view, so the middle of the 200 x 120 pixels must show its colour.
  const COLORREF c = GetPixel(dc, 100, 60);
  ReleaseDC(mView, dc);
  EXPECT_EQ(GetRValue(c), 200);
  EXPECT_EQ(GetGValue(c), 30);
  EXPECT_EQ(GetBValue(c), 20);
}

TEST_F(HwndWindowTest, mouse_reaches_controls_in_layout_units_with_capture) {
  // Window pixels are divided by the draw scale of 2, so (40, 20) reaches the control as (20, 10).
  // The expected modifiers follow each message's wParam: the release is sent with 0 and is
  // therefore recorded without L.
  SendMessageW(mView, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, At(40, 20));
  EXPECT_EQ(GetCapture(), mView);
  SendMessageW(mView, WM_MOUSEMOVE, MK_LBUTTON, At(60, 30));
  SendMessageW(mView, WM_LBUTTONUP, 0, At(60, 30));
  EXPECT_NE(GetCapture(), mView);
  const std::vector<std::string> expected = {"down 20.0 10.0 L S", "drag 30.0 15.0 L",
                                             "up 30.0 15.0"};
  EXPECT_EQ(mControl->events, expected);

  // The wheel comes in screen coordinates.
  POINT p{50, 50};
  ClientToScreen(mView, &p);
  // The wheel distance is the signed high word of wParam. Going through WORD keeps the 16 bits of
  // the negative distance intact, and two notches down must arrive as -2.
  const WPARAM down2 = static_cast<WPARAM>(static_cast<WORD>(-2 * WHEEL_DELTA)) << 16;
  SendMessageW(mView, WM_MOUSEWHEEL, down2, MAKELPARAM(p.x, p.y));
  EXPECT_FLOAT_EQ(mControl->wheel, -2.f);
}

TEST_F(HwndWindowTest, text_entry_is_a_native_edit) {
  struct Case {
    const char* what;
    const wchar_t* typed;
    WPARAM key;
    std::vector<std::string> completed;
  };
  const Case cases[] = {
      {"Enter commits", L"Warm Hall \u00e9", VK_RETURN, {"Warm Hall \xc3\xa9"}},
      {"Escape cancels", L"Nothing", VK_ESCAPE, {}},
  };
  mControl->promptOnClick = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mControl->completed.clear();
    SendMessageW(mView, WM_LBUTTONDOWN, MK_LBUTTON, At(40, 20));
    SendMessageW(mView, WM_LBUTTONUP, 0, At(40, 20));
    // No pumping is needed here: the press was handled inside SendMessageW, and its handler asked
    // for the entry.
    HWND edit = static_cast<HWND>(mWindow->TextEntryHandle());
    ASSERT_NE(edit, nullptr);
    wchar_t offered[32] = {};
    GetWindowTextW(edit, offered, 32);
    EXPECT_STREQ(offered, L"Warm");
    RECT r;
    GetWindowRect(edit, &r);
    EXPECT_EQ(r.right - r.left, 160) << "the entry's rectangle at draw scale 2";
    SetWindowTextW(edit, c.typed);
    SendMessageW(edit, WM_KEYDOWN, c.key, 0);
    // The key closes the entry, so the edit handle taken above must not be used from here on.
    EXPECT_EQ(mWindow->TextEntryHandle(), nullptr);
    EXPECT_FALSE(mGraphics->IsTextEntryOpen());
    EXPECT_EQ(mControl->completed, c.completed);
  }
}

// The request reaches the callback in pixels, 150 x 2 by 90 x 2, and its answer decides: accepted,
// the view becomes 300 wide; refused, it stays at 200.
TEST_F(HwndWindowTest, resizing_goes_through_the_host) {
  struct Case {
    bool accept;
    int expectedWidth;
  };
  // The editor grows to 150 x 90 layout units at draw scale 2 and asks the host.
  for (const Case c : {Case{true, 300}, Case{false, 200}}) {
    mAcceptResize = c.accept;
    // Puts the graphics and the view back to the starting size, so the second case does not begin
    // at the width the first one left behind. Requests noted on the way are cleared before the one
    // under test.
    mGraphics->Resize(100, 60, 2.f, false);
    SetWindowPos(mView, nullptr, 0, 0, 200, 120, SWP_NOMOVE | SWP_NOZORDER);
    mResizes.clear();
    mGraphics->Resize(150, 90, 2.f);
    ASSERT_EQ(mResizes.size(), 1u);
    EXPECT_EQ(mResizes[0], std::make_pair(300, 180));
    RECT r;
    GetClientRect(mView, &r);
    EXPECT_EQ(r.right, c.expectedWidth);
  }
  // At a screen scale of 1.5 the window's pixels include it.
  mAcceptResize = true;
  mGraphics->SetScreenScale(1.5f);
  mResizes.clear();
  mGraphics->Resize(100, 60, 1.f);
  ASSERT_EQ(mResizes.size(), 1u);
  EXPECT_EQ(mResizes[0], std::make_pair(150, 90));
}

TEST_F(HwndWindowTest, the_monitors_work_area_bounds_the_draw_scale) {
  // The host window sits on the primary monitor: its work area, the task bar left out.
  RECT work{};
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  const int workW = work.right - work.left, workH = work.bottom - work.top;
  int w = 0, h = 0;
  ASSERT_TRUE(mWindow->GetWorkArea(w, h));
  EXPECT_EQ(w, workW);
  EXPECT_EQ(h, workH);
  // A layout too big for the screen at 2 stops where it fits.
  mGraphics->Resize(workW / 2 + 200, workH / 2 + 100, 2.f);
  // The tighter side decides. With a work area of 1920 x 1040 the layout is 1160 x 620, the ratios
  // are about 1.66 and 1.68, and the scale must stop at 1.66.
  const float fits = std::min(static_cast<float>(workW) / (workW / 2 + 200),
                              static_cast<float>(workH) / (workH / 2 + 100));
  EXPECT_FLOAT_EQ(mGraphics->GetDrawScale(), fits);
  EXPECT_LE(mGraphics->Width(), workW);
  EXPECT_LE(mGraphics->Height(), workH);
}

}  // namespace
