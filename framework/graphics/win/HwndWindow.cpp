/*
 * Hosts an IGraphics editor in a Win32 child window: input messages go to it in layout units, and
 * the pixels it finished are copied to the screen on WM_PAINT. Messages reach Impl through the
 * pointer that WM_NCCREATE stores in the window's user data. A timer drives the tick callback, and
 * Present only invalidates, so the pixels are fetched later in Paint. Text entry is owned by the
 * framework: FollowTextEntry compares its state with a native EDIT child and opens or closes that
 * to match. Sizes come from layout size times pixel scale, and the host's resize callback is asked
 * before the window changes size.
 */
#include "framework/graphics/win/HwndWindow.h"

#include <windows.h>
#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/graphics/win/TakeBackNames.h"

#ifndef WM_DPICHANGED_AFTERPARENT
#define WM_DPICHANGED_AFTERPARENT 0x02E3
#endif

namespace {

constexpr UINT_PTR kTimerId = 1;
constexpr UINT kMsgCancelEntry = WM_APP + 1;  // posted: never destroy the edit in its own message
constexpr const wchar_t* kClassName = L"CorvaneEditorView";

// The address of this very function finds the module the code is linked into, which in a plug-in
// is the DLL and not the host's executable. The reference count is left alone, so there is nothing
// to free.
HINSTANCE ThisModule() {
  HMODULE m = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                         GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ThisModule), &m);
  return m;
}

// Passing -1 makes the count include the terminator, which the last resize drops: "ab" gives n = 3
// and a result of length 2. Null, empty or unconvertible input gives an empty string.
std::wstring Wide(const char* s) {
  if (!s || !*s) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
  std::wstring w(static_cast<size_t>(std::max(n, 1)), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s, -1, w.data(), n);
  w.resize(static_cast<size_t>(std::max(n - 1, 0)));
  return w;
}

// The length is passed explicitly, so unlike in Wide no terminator is counted and n is the final
// size.
std::string Utf8(const std::wstring& w) {
  if (w.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), static_cast<int>(w.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.c_str(), static_cast<int>(w.size()), s.data(), n, nullptr,
                      nullptr);
  return s;
}

HCURSOR CursorFor(ECursor c) {
  // IDC_HAND and IDC_ARROW, as wide resource ids.
  return LoadCursorW(nullptr, MAKEINTRESOURCEW(c == ECursor::Hand ? 32649 : 32512));
}

// The wParam of a mouse message carries buttons, Shift and Control but not Alt, which is therefore
// read from the keyboard state.
IMouseMod Modifiers(WPARAM wParam) {
  return IMouseMod((wParam & MK_LBUTTON) != 0, (wParam & MK_RBUTTON) != 0,
                   (wParam & MK_SHIFT) != 0, (wParam & MK_CONTROL) != 0,
                   GetKeyState(VK_MENU) < 0);
}

// Keys the framework's text box and menu use; characters come through WM_CHAR.
int VirtualKey(WPARAM vk) {
  switch (vk) {
    case VK_BACK: return kVK_BACK;
    case VK_TAB: return kVK_TAB;
    case VK_RETURN: return kVK_RETURN;
    case VK_ESCAPE: return kVK_ESCAPE;
    case VK_LEFT: return kVK_LEFT;
    case VK_UP: return kVK_UP;
    case VK_RIGHT: return kVK_RIGHT;
    case VK_DOWN: return kVK_DOWN;
    case VK_HOME: return kVK_HOME;
    case VK_END: return kVK_END;
    case VK_DELETE: return kVK_DELETE;
    // Needed for Ctrl+A only; WM_KEYDOWN ignores this result when Control is up.
    case 'A': return kVK_A;
    default: return kVK_NONE;
  }
}

// Scale relative to 96 dpi, so 144 dpi gives 1.5. GetDpiForWindow is looked up at run time, since
// linking to it would stop the module loading on Windows versions without it; there the device
// context's dpi is used.
float DpiScaleOf(HWND hwnd) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  static const auto getDpi = reinterpret_cast<GetDpiForWindowFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  UINT dpi = getDpi && hwnd ? getDpi(hwnd) : 0;
  if (dpi == 0) {
    HDC dc = GetDC(hwnd);
    dpi = static_cast<UINT>(GetDeviceCaps(dc, LOGPIXELSX));
    ReleaseDC(hwnd, dc);
  }
  return dpi > 0 ? static_cast<float>(dpi) / 96.f : 1.f;
}

// Makes windows created on this thread per-monitor DPI aware while it lives (Windows 10
// 1703 and later; nothing on older systems).
class PerMonitorDpi {
 public:
  // The awareness belongs to the thread, so the object has to be destroyed on the thread that made
  // it, and its scope should hold no more than the calls that need it.
  PerMonitorDpi() {
    using SetFn = HANDLE(WINAPI*)(HANDLE);
    mSet = reinterpret_cast<SetFn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetThreadDpiAwarenessContext")));
    // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2
    if (mSet) mPrevious = mSet(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4)));
  }
  ~PerMonitorDpi() {
    // mPrevious is null when the system refused the context; nothing was changed then, so nothing
    // is put back.
    if (mSet && mPrevious) mSet(mPrevious);
  }

 private:
  HANDLE(WINAPI* mSet)(HANDLE) = nullptr;
  HANDLE mPrevious = nullptr;
};

}  // namespace

// State behind the window. The window's user data holds a plain pointer to it, so it must outlive
// the window or be unhooked first, as the destructor does.
struct HwndWindow::Impl {
  IGraphics* graphics = nullptr;
  ResizeFunc resize;
  TickFunc tick;
  ScaleFunc monitorScaleFunc;
  HWND hwnd = nullptr;
  HWND tooltip = nullptr;
  HWND edit = nullptr;
  HFONT editFont = nullptr;
  // The EDIT class's own procedure, replaced by EditProc, which passes on to it whatever it does
  // not handle itself.
  WNDPROC editProc = nullptr;
  ECursor cursor = ECursor::Arrow;
  bool cursorHidden = false;
  // True while a WM_MOUSELEAVE request is pending. Windows drops the request once it has fired, so
  // the next move must ask again.
  bool tracking = false;
  // The screen scale last taken from the monitor (0: the host's scale is in use).
  float monitorScale = 0.f;
  // Owns the characters that the tool info points to while ShowTooltip sends its messages.
  std::wstring tipText;

  static LRESULT CALLBACK WindowProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK EditProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam);

  // Window pixels to layout units: at a pixel scale of 1.5, pixel 300 is 200 in the layout.
  float ToLayout(int px) const { return static_cast<float>(px) / graphics->GetPixelScale(); }
  void Paint();
  void Button(UINT msg, WPARAM wParam, LPARAM lParam);
  void FollowTextEntry();
  void OpenEdit();
  void CloseEdit();
  void CommitEdit();
  void CancelEdit();
  void ApplyMonitorScale();
  // The inverse of ToLayout for the whole editor, rounded and at least 1: a width of 401 at scale
  // 1.5 is 601.5 and becomes 602.
  void PixelSize(int& w, int& h) const {
    w = std::max(1, static_cast<int>(std::lround(graphics->WidthLayout() * graphics->GetPixelScale())));
    h = std::max(1, static_cast<int>(std::lround(graphics->HeightLayout() * graphics->GetPixelScale())));
  }
};

LRESULT CALLBACK HwndWindow::Impl::WindowProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    // Set here because CreateWindowExW sends further messages before it returns, and their
    // handlers use hwnd. Open also takes the handle from this field.
    static_cast<Impl*>(cs->lpCreateParams)->hwnd = h;
  }
  auto* self = reinterpret_cast<Impl*>(GetWindowLongPtrW(h, GWLP_USERDATA));
  // Covers messages that arrive before WM_NCCREATE and those sent after the destructor has cleared
  // the pointers.
  if (!self || !self->graphics) return DefWindowProcW(h, msg, wParam, lParam);
  return self->Handle(msg, wParam, lParam);
}

LRESULT HwndWindow::Impl::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_TIMER:
      if (wParam == kTimerId) {
        // Run on both sides of the tick: first to pick up an entry opened or closed since the last
        // message, then again because the tick itself may open or close one.
        FollowTextEntry();
        if (tick) tick();
        FollowTextEntry();
      }
      return 0;
    case WM_PAINT: Paint(); return 0;
    // Claims the background as erased, so the old picture is not wiped before Paint copies the new
    // one over it.
    case WM_ERASEBKGND: return 1;
    case WM_MOUSEMOVE:
      if (!tracking) {
        TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, hwnd, 0};
        tracking = TrackMouseEvent(&t) != FALSE;
      }
      graphics->OnMouseMove(ToLayout(GET_X_LPARAM(lParam)), ToLayout(GET_Y_LPARAM(lParam)),
                            Modifiers(wParam));
      return 0;
    case WM_MOUSELEAVE:
      tracking = false;
      // While a button is held the capture keeps the moves coming from outside the window, so
      // leaving it does not end the hover or the drag.
      if (GetCapture() != hwnd) graphics->OnMouseOut();
      return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: Button(msg, wParam, lParam); return 0;
    case WM_MOUSEWHEEL: {
      // Wheel messages give screen coordinates, unlike the other mouse messages, hence the
      // conversion. One notch is WHEEL_DELTA, so a delta of -240 arrives as -2.
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ScreenToClient(hwnd, &p);
      graphics->OnMouseWheel(ToLayout(p.x), ToLayout(p.y), Modifiers(GET_KEYSTATE_WPARAM(wParam)),
                             static_cast<float>(GET_WHEEL_DELTA_WPARAM(wParam)) / WHEEL_DELTA);
      return 0;
    }
    case WM_CAPTURECHANGED:
      // Another window took the mouse mid-drag: the drag ends where the pointer is.
      if (reinterpret_cast<HWND>(lParam) != hwnd && graphics->GetCapturedControl()) {
        POINT p;
        GetCursorPos(&p);
        ScreenToClient(hwnd, &p);
        graphics->OnMouseUp(ToLayout(p.x), ToLayout(p.y), IMouseMod());
      }
      return 0;
    case WM_SETCURSOR:
      // Only the client area is ours. TRUE stops further processing, which could otherwise set
      // another cursor.
      if (LOWORD(lParam) == HTCLIENT) {
        ::SetCursor(cursorHidden ? nullptr : CursorFor(cursor));
        return TRUE;
      }
      break;
    // Asks a host that runs a dialog message loop to leave Tab, arrows, Enter and characters to
    // this window.
    case WM_GETDLGCODE: return DLGC_WANTALLKEYS | DLGC_WANTCHARS;
    case WM_KEYDOWN: {
      const int vk = VirtualKey(wParam);
      const bool ctrl = GetKeyState(VK_CONTROL) < 0;
      // A plain A is not a command; its character arrives through WM_CHAR.
      if (vk != kVK_NONE && (vk != kVK_A || ctrl) &&
          graphics->OnKeyDown(IKeyPress(vk, nullptr, GetKeyState(VK_SHIFT) < 0, ctrl,
                                        GetKeyState(VK_MENU) < 0))) {
        FollowTextEntry();
        return 0;
      }
      // A key the editor has no use for goes on to the host's window (its shortcuts).
      if (HWND parent = GetParent(hwnd)) PostMessageW(parent, msg, wParam, lParam);
      return 0;
    }
    case WM_CHAR: {
      // Control characters such as Backspace, Tab and Enter were already offered as keys by
      // WM_KEYDOWN, so passing them on here would handle them twice.
      if (wParam < 0x20 || wParam == 0x7F) return 0;
      const std::string typed = Utf8(std::wstring(1, static_cast<wchar_t>(wParam)));
      if (graphics->OnKeyDown(IKeyPress(kVK_NONE, typed.c_str()))) return 0;
      break;
    }
    case WM_KILLFOCUS:
      if (reinterpret_cast<HWND>(wParam) != edit) graphics->OnFocusLost();
      return 0;
    case kMsgCancelEntry: CancelEdit(); return 0;
    case WM_DPICHANGED_AFTERPARENT: ApplyMonitorScale(); return 0;
    default: break;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Copies just the invalid part of the last finished frame. BeginPaint and EndPaint run even
// without an image, because otherwise the region would stay invalid and WM_PAINT would keep
// coming.
void HwndWindow::Impl::Paint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  const IPixelImage image = graphics->GetPixelImage();
  if (image.data) {
    const RECT& r = ps.rcPaint;
    // The invalid rectangle is cut to the image, since the window may for a while be larger than
    // the frame.
    const int x0 = std::max(0, static_cast<int>(r.left)), y0 = std::max(0, static_cast<int>(r.top));
    const int x1 = std::min(image.width, static_cast<int>(r.right));
    const int y1 = std::min(image.height, static_cast<int>(r.bottom));
    if (x1 > x0 && y1 > y0) {
      BITMAPINFO bi{};
      bi.bmiHeader.biSize = sizeof bi.bmiHeader;
      // The width is taken from the stride, so any padding at the end of a row is skipped
      // correctly.
      bi.bmiHeader.biWidth = image.stride / 4;
      bi.bmiHeader.biHeight = -(y1 - y0);  // top-down rows y0 .. y1
      bi.bmiHeader.biPlanes = 1;
      bi.bmiHeader.biBitCount = 32;
      bi.bmiHeader.biCompression = BI_RGB;
      // The bitmap is described as only the rows needed. For rows 100 to 130 the height is -30 and
      // the data starts 100 strides in, so the source y is 0 while the source x is still x0,
      // because each row is complete.
      SetDIBitsToDevice(dc, x0, y0, static_cast<DWORD>(x1 - x0), static_cast<DWORD>(y1 - y0), x0,
                        0, 0, static_cast<UINT>(y1 - y0),
                        image.data + static_cast<long>(y0) * image.stride, &bi, DIB_RGB_COLORS);
    }
  }
  EndPaint(hwnd, &ps);
}

void HwndWindow::Impl::Button(UINT msg, WPARAM wParam, LPARAM lParam) {
  const float x = ToLayout(GET_X_LPARAM(lParam)), y = ToLayout(GET_Y_LPARAM(lParam));
  const IMouseMod mod = Modifiers(wParam);
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      // With the edit open the focus stays there, since taking it would post a cancel. If the
      // click ends the entry, FollowTextEntry closes the edit and CloseEdit brings the focus back.
      if (GetFocus() != hwnd && !edit) SetFocus(hwnd);
      // Keeps moves and the button-up coming here when the pointer leaves the window during a
      // drag.
      SetCapture(hwnd);
      graphics->OnMouseDown(x, y, mod);
      break;
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
      SetCapture(hwnd);
      graphics->OnMouseDblClick(x, y, mod);
      break;
    default:
      graphics->OnMouseUp(x, y, mod);
      // The capture is kept while the other button is still down. OnMouseUp comes first, so that
      // WM_CAPTURECHANGED, sent by ReleaseCapture, finds the ordinary release already handled.
      if (!(wParam & (MK_LBUTTON | MK_RBUTTON)) && GetCapture() == hwnd) ReleaseCapture();
      break;
  }
  FollowTextEntry();
}

// ---- native text entry ----------------------------------------------------------------------

void HwndWindow::Impl::FollowTextEntry() {
  const bool open = graphics->IsTextEntryOpen();
  if (open && !edit) OpenEdit();
  if (!open && edit) CloseEdit();
}

void HwndWindow::Impl::OpenEdit() {
  const float ps = graphics->GetPixelScale();
  // The entry's rectangle is in layout units, while child windows are placed in pixels.
  const IRECT r = graphics->GetTextEntryRECT().GetScaled(ps);
  const int h = std::max(8, static_cast<int>(std::lround(r.H())));
  edit = CreateWindowExW(0, L"EDIT", Wide(graphics->GetTextEntryString().c_str()).c_str(),
                         WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL | ES_LEFT,
                         static_cast<int>(std::lround(r.L)), static_cast<int>(std::lround(r.T)),
                         std::max(8, static_cast<int>(std::lround(r.W()))), h, hwnd, nullptr,
                         ThisModule(), nullptr);
  if (!edit) return;  // the framework's own box stays in use
  // A negative height asks for character height rather than cell height. Two thirds of the box are
  // used: 30 pixels high gives -20, and never less than 6.
  editFont = CreateFontW(-std::max(6, h * 2 / 3), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                         DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                         CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Segoe UI");
  if (editFont) SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(editFont), FALSE);
  // Must precede the procedure swap, because EditProc finds Impl, and through it the original
  // procedure, in this user data.
  SetWindowLongPtrW(edit, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  editProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Impl::EditProc)));
  // The caret at the end, nothing selected: the offered text is extended, not replaced.
  const LRESULT n = SendMessageW(edit, WM_GETTEXTLENGTH, 0, 0);
  SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(n), n);
  // edit is already set, so the WM_KILLFOCUS this sends to the editor window is recognised as
  // focus moving to the edit and not reported as lost.
  SetFocus(edit);
}

void HwndWindow::Impl::CloseEdit() {
  if (!edit) return;
  HWND e = edit;
  // Cleared before DestroyWindow, which sends WM_KILLFOCUS to a focused edit: EditProc then no
  // longer sees it as the current one and posts no cancel.
  edit = nullptr;
  const bool hadFocus = GetFocus() == e;
  DestroyWindow(e);
  // Only after the window is gone, as the edit uses the font until then.
  if (editFont) DeleteObject(editFont);
  editFont = nullptr;
  if (hadFocus) SetFocus(hwnd);
}

// Replays the edit's text into the framework's box as key presses: select all, delete, each
// character, Enter. An empty text thus clears the box and commits that.
void HwndWindow::Impl::CommitEdit() {
  if (!edit) return;
  const int n = GetWindowTextLengthW(edit);
  // One extra place for the terminator that GetWindowTextW writes; the resize below removes it.
  std::wstring text(static_cast<size_t>(n) + 1, L'\0');
  GetWindowTextW(edit, text.data(), n + 1);
  text.resize(static_cast<size_t>(n));
  // The edit's text replaces the framework box's, which then commits as typed.
  graphics->OnKeyDown(IKeyPress(kVK_A, nullptr, false, true));
  graphics->OnKeyDown(IKeyPress(kVK_BACK));
  const std::string utf8 = Utf8(text);
  for (size_t i = 0; i < utf8.size();) {
    // A key press carries one whole character, so continuation bytes (10xxxxxx) are gathered
    // behind their lead byte: "é" is C3 A9 and goes out as one press of two bytes.
    size_t len = 1;
    while (i + len < utf8.size() && (static_cast<unsigned char>(utf8[i + len]) & 0xC0) == 0x80) ++len;
    graphics->OnKeyDown(IKeyPress(kVK_NONE, utf8.substr(i, len).c_str()));
    i += len;
  }
  graphics->OnKeyDown(IKeyPress(kVK_RETURN));
  CloseEdit();
}

// Also reached by the posted message, which may arrive after the entry has ended; each half
// therefore checks for itself whether there is still something to close.
void HwndWindow::Impl::CancelEdit() {
  if (graphics->IsTextEntryOpen()) graphics->CancelUserInput();
  CloseEdit();
}

LRESULT CALLBACK HwndWindow::Impl::EditProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<Impl*>(GetWindowLongPtrW(h, GWLP_USERDATA));
  WNDPROC base = self ? self->editProc : DefWindowProcW;
  if (self && h == self->edit) {
    switch (msg) {
      // Added to the control's own answer, so Enter and Escape reach this procedure even under a
      // dialog message loop.
      case WM_GETDLGCODE: return DLGC_WANTALLKEYS | CallWindowProcW(base, h, msg, wParam, lParam);
      case WM_KEYDOWN:
        if (wParam == VK_RETURN) {
          self->CommitEdit();
          // Returns without calling the base procedure, since CommitEdit has destroyed this
          // window.
          return 0;
        }
        if (wParam == VK_ESCAPE) {
          self->CancelEdit();
          return 0;
        }
        break;
      case WM_CHAR:
        if (wParam == L'\r' || wParam == 0x1B) return 0;  // no beep for Enter and Escape
        break;
      case WM_KILLFOCUS:
        // Focus elsewhere ends the entry without committing, as the framework's box does.
        PostMessageW(self->hwnd, kMsgCancelEntry, 0, 0);
        break;
      default: break;
    }
  }
  return CallWindowProcW(base, h, msg, wParam, lParam);
}

// ---- scale ------------------------------------------------------------------------------------

void HwndWindow::Impl::ApplyMonitorScale() {
  const float scale = DpiScaleOf(hwnd);
  if (monitorScaleFunc) {
    monitorScaleFunc(scale);
    return;
  }
  // A scale the host gave (anything but the default or the one we took) stays.
  const float current = graphics->GetScreenScale();
  // Example: from 1 on a 1.5 monitor the scale becomes 1.5 and is remembered, so a move to a 2.0
  // monitor is followed. A host's 1.25 matches neither 1 nor the remembered value and is kept.
  if (current != 1.f && current != monitorScale) return;
  monitorScale = scale;
  if (scale == current) return;
  graphics->SetScreenScale(scale);
  int w, h;
  PixelSize(w, h);
  // Without a resize callback the window just takes the new size; with one, the host has to agree
  // first.
  if (!resize || resize(w, h))
    SetWindowPos(hwnd, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(hwnd, nullptr, FALSE);
}

// ---- HwndWindow -------------------------------------------------------------------------------

HwndWindow::HwndWindow(std::unique_ptr<Impl> impl) : mImpl(std::move(impl)) {}

// Builds the child window, its tooltip and its timer, in that order. On failure it returns null
// and, if error is given, stores the reason there.
std::unique_ptr<HwndWindow> HwndWindow::Open(void* parent, IGraphics& graphics, ResizeFunc resize,
                                             TickFunc tick, int intervalMs, std::string* error,
                                             ScaleFunc monitorScale) {
  auto fail = [&](const char* why) -> std::unique_ptr<HwndWindow> {
    if (error) *error = why;
    return nullptr;
  };
  HWND parentWindow = static_cast<HWND>(parent);
  if (!parentWindow || !IsWindow(parentWindow)) return fail("the parent is not a window");
  HINSTANCE module = ThisModule();
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  // Without this style the double-click messages handled in Button would not be sent.
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = &Impl::WindowProc;
  wc.hInstance = module;
  wc.hCursor = nullptr;  // WM_SETCURSOR sets it
  wc.lpszClassName = kClassName;
  // The class stays registered after the first editor of this module, so finding it there already
  // is normal for later ones.
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    return fail("the window class cannot be registered");

  auto impl = std::make_unique<Impl>();
  impl->graphics = &graphics;
  impl->resize = std::move(resize);
  impl->tick = std::move(tick);
  impl->monitorScaleFunc = std::move(monitorScale);
  int w, h;
  impl->PixelSize(w, h);
  {
    // A window keeps the DPI awareness its thread had when it was created, so only the creation
    // needs the scope and the host's thread gets its own setting back right after.
    PerMonitorDpi dpi;
    if (!CreateWindowExW(0, kClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, w, h,
                         parentWindow, nullptr, module, impl.get()))
      return fail("the editor window cannot be created");
  }
  HWND hwnd = impl->hwnd;

  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES};
  InitCommonControlsEx(&icc);
  impl->tooltip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                  WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd, nullptr,
                                  module, nullptr);
  // The editor works without a tooltip window; ShowTooltip then does nothing.
  if (impl->tooltip) {
    TOOLINFOW ti{};
    // The size without the structure's last field, which older common controls insist on. hwnd and
    // uId together name the tool, so ShowTooltip must use the same pair.
    ti.cbSize = TTTOOLINFOW_V2_SIZE;
    ti.uFlags = TTF_TRACK | TTF_ABSOLUTE;
    ti.hwnd = hwnd;
    ti.uId = 1;
    ti.lpszText = const_cast<wchar_t*>(L"");
    SendMessageW(impl->tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
    // Setting a maximum width also lets the tooltip break long text into several lines.
    SendMessageW(impl->tooltip, TTM_SETMAXTIPWIDTH, 0, 360);
  }

  std::unique_ptr<HwndWindow> window(new HwndWindow(std::move(impl)));
  graphics.AttachWindow(window.get());
  // With a scale function nothing is reported at opening; the first call comes with a DPI change.
  if (!window->mImpl->monitorScaleFunc) window->mImpl->ApplyMonitorScale();
  // Started last, so the first tick finds the window attached and sized. An interval of zero or
  // less becomes 1.
  SetTimer(hwnd, kTimerId, static_cast<UINT>(std::max(1, intervalMs)), nullptr);
  return window;
}

// The order matters: the timer stops first, the edit closes while its parent still exists, and
// graphics stays set until the capture is released, so a running drag can still end through
// WM_CAPTURECHANGED.
HwndWindow::~HwndWindow() {
  Impl& m = *mImpl;
  if (m.hwnd) KillTimer(m.hwnd, kTimerId);
  m.CloseEdit();
  if (m.graphics) m.graphics->AttachWindow(nullptr);
  if (m.hwnd && GetCapture() == m.hwnd) ReleaseCapture();
  if (m.tooltip) DestroyWindow(m.tooltip);
  HWND hwnd = m.hwnd;
  m.graphics = nullptr;  // late messages go to DefWindowProc
  if (hwnd) {
    // DestroyWindow sends messages while it runs, and the window must not lead them back to an
    // Impl that is being taken down.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    DestroyWindow(hwnd);
  }
}

// Sizes the window without asking the host; RequestResize is the path that asks. The position is
// kept.
void HwndWindow::SetSize(int wPx, int hPx) {
  if (!mImpl->hwnd) return;
  SetWindowPos(mImpl->hwnd, nullptr, 0, 0, std::max(1, wPx), std::max(1, hPx),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(mImpl->hwnd, nullptr, FALSE);
}

void* HwndWindow::Handle() const { return mImpl->hwnd; }
void* HwndWindow::TextEntryHandle() const { return mImpl->edit; }
float HwndWindow::MonitorScale() const { return DpiScaleOf(mImpl->hwnd); }

// The image argument is not used: Paint asks graphics for the current pixels when WM_PAINT comes,
// so several regions can be merged into one copy.
void HwndWindow::Present(const IPixelImage*, const IPixelRect& region) {
  if (!mImpl->hwnd || region.Empty()) return;
  const RECT r{region.x, region.y, region.x + region.w, region.y + region.h};
  InvalidateRect(mImpl->hwnd, &r, FALSE);
}

void HwndWindow::SetCursor(ECursor cursor) {
  mImpl->cursor = cursor;
  // Windows sends no WM_SETCURSOR while the mouse is captured, so during a drag the change is made
  // here; otherwise the next mouse move applies it.
  if (!mImpl->cursorHidden && mImpl->hwnd && GetCapture() == mImpl->hwnd)
    ::SetCursor(CursorFor(cursor));
}

// Takes effect at once, and the flag makes WM_SETCURSOR keep to it on later moves. The shape set
// by SetCursor is remembered meanwhile and returns on showing.
void HwndWindow::HideCursor(bool hide) {
  mImpl->cursorHidden = hide;
  ::SetCursor(hide ? nullptr : CursorFor(mImpl->cursor));
}

// Takes pixels inside the window, not layout units.
void HwndWindow::MoveCursor(float xPx, float yPx) {
  POINT p{static_cast<LONG>(std::lround(xPx)), static_cast<LONG>(std::lround(yPx))};
  if (mImpl->hwnd && ClientToScreen(mImpl->hwnd, &p)) SetCursorPos(p.x, p.y);
}

// Null or empty text hides the tip. Otherwise text and position are set before activation, so it
// does not appear with the old ones.
void HwndWindow::ShowTooltip(const char* text, const IPixelRect& anchor) {
  Impl& m = *mImpl;
  if (!m.tooltip) return;
  TOOLINFOW ti{};
  ti.cbSize = TTTOOLINFOW_V2_SIZE;
  ti.hwnd = m.hwnd;
  ti.uId = 1;
  if (!text || !*text) {
    SendMessageW(m.tooltip, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&ti));
    return;
  }
  m.tipText = Wide(text);
  ti.lpszText = m.tipText.data();
  SendMessageW(m.tooltip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&ti));
  // In window pixels: an anchor at y 40 with height 20 puts the tip at 64, before the conversion
  // to screen coordinates.
  POINT p{anchor.x, anchor.y + anchor.h + 4};  // under the control
  ClientToScreen(m.hwnd, &p);
  SendMessageW(m.tooltip, TTM_TRACKPOSITION, 0, MAKELPARAM(p.x, p.y));
  SendMessageW(m.tooltip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&ti));
}

bool HwndWindow::GetWorkArea(int& wPx, int& hPx) {
  // The work area of the monitor the editor is on (the task bar left out), in physical
  // pixels like the window itself, whatever the host thread's own DPI awareness.
  PerMonitorDpi dpi;
  MONITORINFO info{};
  info.cbSize = sizeof info;
  const HMONITOR monitor = MonitorFromWindow(mImpl->hwnd, MONITOR_DEFAULTTONEAREST);
  if (!monitor || !GetMonitorInfoW(monitor, &info)) return false;
  wPx = info.rcWork.right - info.rcWork.left;
  hPx = info.rcWork.bottom - info.rcWork.top;
  return wPx > 0 && hPx > 0;
}

// The requested numbers are ignored, as graphics already knows its size. If the host refuses, the
// window stays as it is and false is returned; without a callback the resize goes ahead.
bool HwndWindow::RequestResize(int, int) {
  // The window takes the backing image's size, which includes the screen scale.
  int w, h;
  mImpl->PixelSize(w, h);
  if (mImpl->resize && !mImpl->resize(w, h)) return false;
  SetSize(w, h);
  return true;
}
