#include "framework/graphics/x11/X11Window.h"

#include "framework/plug/Utf8.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XShm.h>
#include <X11/keysym.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

namespace {

// Two clicks this close in time and place make a double click.
constexpr Time kDoubleClickMs = 400;
constexpr int kDoubleClickPx = 4;

// XEmbed messages (the embedder's _XEMBED client messages; data.l[1]).
constexpr long kXEmbedEmbeddedNotify = 0, kXEmbedWindowDeactivate = 2, kXEmbedRequestFocus = 3,
               kXEmbedFocusOut = 5;
// An embedder moves its focus and activation about after a click has reached us (the click
// that brings its window forward comes first): what arrives this soon after a press does not
// take away the text box the press opened.
constexpr auto kClickFocusSettle = std::chrono::milliseconds(300);

// X errors on our connection are ours to handle: a request may fail because the host's
// window (and so ours) is gone, or shared memory is out of the server's reach. Xlib's
// handler is the process's, and its default ends the host; so every call into this window
// runs with ours installed (errors arrive at our connection's next read, inside one of our
// calls). A failure on our window marks it gone: nothing more is sent to it.
int gLastError = 0;
XID gLastErrorResource = 0;
int trapError(Display*, XErrorEvent* e) {
  gLastError = e->error_code;
  gLastErrorResource = e->resourceid;
  return 0;
}
struct ErrorGuard {
  int (*previous)(Display*, XErrorEvent*);
  ErrorGuard() : previous(XSetErrorHandler(trapError)) {}
  ~ErrorGuard() { XSetErrorHandler(previous); }
};
// The same, and waits for the server's answer: did the requests since it was set succeed?
struct ErrorTrap : ErrorGuard {
  Display* dpy;
  explicit ErrorTrap(Display* d) : dpy(d) {
    XSync(dpy, False);
    gLastError = 0;
  }
  bool ok() {
    XSync(dpy, False);
    return gLastError == 0;
  }
  ~ErrorTrap() { XSync(dpy, False); }
};

int virtualKey(KeySym ks, bool ctrl) {
  switch (ks) {
    case XK_BackSpace: return kVK_BACK;
    case XK_Tab: case XK_ISO_Left_Tab: return kVK_TAB;
    case XK_Return: case XK_KP_Enter: return kVK_RETURN;
    case XK_Escape: return kVK_ESCAPE;
    case XK_space: return kVK_SPACE;
    case XK_Left: case XK_KP_Left: return kVK_LEFT;
    case XK_Up: case XK_KP_Up: return kVK_UP;
    case XK_Right: case XK_KP_Right: return kVK_RIGHT;
    case XK_Down: case XK_KP_Down: return kVK_DOWN;
    case XK_Home: case XK_KP_Home: return kVK_HOME;
    case XK_End: case XK_KP_End: return kVK_END;
    case XK_Delete: case XK_KP_Delete: return kVK_DELETE;
    case XK_a: case XK_A: return ctrl ? kVK_A : kVK_NONE;
    default: return kVK_NONE;
  }
}

IMouseMod modifiers(unsigned state) {
  IMouseMod m;
  m.L = (state & Button1Mask) != 0;
  m.R = (state & Button3Mask) != 0;
  m.S = (state & ShiftMask) != 0;
  m.C = (state & ControlMask) != 0;
  m.A = (state & Mod1Mask) != 0;
  return m;
}

constexpr const char* kTooltipFont = "Roboto-Regular";
constexpr const char* kTooltipFontFile = "Roboto-Regular.ttf";

// The tooltip's face: dark, light text, a hairline edge.
class TooltipBody final : public IControl {
 public:
  static constexpr float kPad = 7.f, kHeight = 24.f;
  static IText Style() {
    return IText(13.f, IColor(255, 238, 233, 222), kTooltipFont, EAlign::Near, EVAlign::Middle);
  }
  TooltipBody(const IRECT& r, std::string text) : IControl(r), mText(std::move(text)) {}
  void Draw(IGraphics& g) override {
    g.FillRect(IColor(255, 30, 32, 33), GetRECT());
    g.DrawRect(IColor(255, 90, 94, 96), GetRECT().GetPadded(-0.5f));
    g.DrawText(Style(), mText.c_str(), GetRECT().GetPadded(kPad, 0.f, -kPad, 0.f));
  }

 private:
  std::string mText;
};

// The window's size: the backing image's, which exists only after the first frame.
void pixelSize(const IGraphics& g, int& w, int& h) {
  w = std::max(1, static_cast<int>(std::lround(g.WidthLayout() * g.GetPixelScale())));
  h = std::max(1, static_cast<int>(std::lround(g.HeightLayout() * g.GetPixelScale())));
}

}  // namespace

std::string KeysymToUtf8(unsigned long ks) {
  uint32_t c = 0;
  if ((ks >= 0x20 && ks <= 0x7E) || (ks >= 0xA0 && ks <= 0xFF))
    c = static_cast<uint32_t>(ks);  // Latin-1 keysyms are their code points
  else if ((ks & 0xFF000000u) == 0x01000000u)
    c = static_cast<uint32_t>(ks & 0x00FFFFFFu);  // the Unicode keysym range
  else if (ks == XK_KP_Space)
    c = ' ';
  else if (ks >= XK_KP_0 && ks <= XK_KP_9)
    c = static_cast<uint32_t>('0' + (ks - XK_KP_0));
  else if (ks == XK_KP_Decimal)
    c = '.';
  else if (ks == XK_KP_Subtract)
    c = '-';
  else if (ks == XK_KP_Add)
    c = '+';
  std::string s;
  if (c) AppendUtf8(s, c);
  return s;
}

struct X11Window::Impl {
  Display* dpy = nullptr;
  Window parent = 0, win = 0;
  Visual* visual = nullptr;
  int depth = 0;
  GC gc = nullptr;
  IGraphics* graphics = nullptr;
  ResizeFunc resize;
  int w = 0, h = 0;

  // The image the server reads: shared memory when offered, else the backing image itself.
  bool shmAvailable = false;
  XShmSegmentInfo shm{};
  XImage* shmImage = nullptr;

  Cursor arrow = 0, hand = 0, blank = 0;
  ECursor cursor = ECursor::Arrow;
  bool cursorHidden = false;

  Window tooltip = 0;  // on the root window, in the screen's default visual
  GC tooltipGc = nullptr;
  std::string tooltipText;

  Atom xembed = 0;    // the embedder's messages
  // The XEmbed embedder once it has said so. Losing the focus is then learnt from its
  // messages alone: the X focus belongs to its toolkit, which moves it as it likes.
  Window embedder = 0;
  bool focusRetaken = false;  // the embedder's toolkit took the X focus back once already
  std::chrono::steady_clock::time_point lastPress{};
  bool gone = false;  // the window was destroyed under us (with the host's)
  // Whether an error named our window since the last look.
  bool checkGone() {
    if (!gone && gLastErrorResource == win && (gLastError == BadWindow || gLastError == BadDrawable)) gone = true;
    return gone;
  }

  Time lastPressTime = 0;
  int lastPressX = -100, lastPressY = -100;
  bool focusTaken = false;
  std::set<unsigned> forwardedKeys;  // keys whose press went to the host: their release too

  ~Impl();
  // Frees every X resource of the window (the connection stays).
  void release();
  void freeShmImage();
  bool ensureShmImage(int iw, int ih);
  void applyCursor();
  void present(const IPixelImage& image, const IPixelRect& r);
  void presentAll();
  void dispatch(XEvent& e);
  void onButton(const XButtonEvent& b, bool press);
  void onKey(XKeyEvent& k, bool press);
  void followTextEntry(Time t);
  void onXEmbed(const XClientMessageEvent& m);
  void requestEmbedderFocus();
  void paintTooltip();
  float toLayout(int px) const { return px / graphics->GetPixelScale(); }
};

X11Window::Impl::~Impl() {
  if (!dpy) return;
  {
    // A host may destroy its window (and so ours) before removing the view: whatever is
    // already gone must not end the host through Xlib's default error handler.
    ErrorTrap trap(dpy);
    release();
  }
  XCloseDisplay(dpy);
}

void X11Window::Impl::release() {
  freeShmImage();
  if (tooltipGc) XFreeGC(dpy, tooltipGc);
  if (tooltip) XDestroyWindow(dpy, tooltip);
  for (Cursor c : {arrow, hand, blank})
    if (c) XFreeCursor(dpy, c);
  if (gc) XFreeGC(dpy, gc);
  if (win && !gone) XDestroyWindow(dpy, win);
  XSync(dpy, False);
}

void X11Window::Impl::freeShmImage() {
  if (!shmImage) return;
  XShmDetach(dpy, &shm);
  XSync(dpy, False);
  XDestroyImage(shmImage);  // frees the XImage only: data points into the segment
  shmdt(shm.shmaddr);
  shmImage = nullptr;
  shm = XShmSegmentInfo{};
}

bool X11Window::Impl::ensureShmImage(int iw, int ih) {
  if (shmImage && shmImage->width == iw && shmImage->height == ih) return true;
  freeShmImage();
  if (!shmAvailable) return false;
  shmImage = XShmCreateImage(dpy, visual, depth, ZPixmap, nullptr, &shm, iw, ih);
  if (!shmImage) {
    shmAvailable = false;
    return false;
  }
  shm.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(shmImage->bytes_per_line) * ih, IPC_CREAT | 0600);
  if (shm.shmid < 0) {
    XDestroyImage(shmImage);
    shmImage = nullptr;
    shmAvailable = false;
    return false;
  }
  shm.shmaddr = shmImage->data = static_cast<char*>(shmat(shm.shmid, nullptr, 0));
  shm.readOnly = True;
  bool attached = false;
  if (shm.shmaddr != reinterpret_cast<char*>(-1)) {
    ErrorTrap trap(dpy);
    attached = XShmAttach(dpy, &shm) && trap.ok();
  }
  // Marked for removal at once: it goes away with the last detach, even after a crash.
  shmctl(shm.shmid, IPC_RMID, nullptr);
  if (!attached) {
    // A server that cannot share memory with us (another machine): plain requests from now.
    if (shm.shmaddr != reinterpret_cast<char*>(-1)) shmdt(shm.shmaddr);
    XDestroyImage(shmImage);
    shmImage = nullptr;
    shm = XShmSegmentInfo{};
    shmAvailable = false;
    return false;
  }
  return true;
}

void X11Window::Impl::present(const IPixelImage& image, const IPixelRect& region) {
  if (checkGone()) return;
  const int x0 = std::max(0, region.x), y0 = std::max(0, region.y);
  const int x1 = std::min({region.x + region.w, image.width, w});
  const int y1 = std::min({region.y + region.h, image.height, h});
  if (x1 <= x0 || y1 <= y0) return;
  // Cairo's premultiplied ARGB32 is the server's 24-bit true-colour pixel (alpha ignored);
  // the editor paints an opaque background, so nothing needs converting.
  if (ensureShmImage(image.width, image.height)) {
    for (int y = y0; y < y1; ++y)
      std::memcpy(shmImage->data + static_cast<size_t>(y) * shmImage->bytes_per_line + x0 * 4,
                  image.data + static_cast<size_t>(y) * image.stride + x0 * 4,
                  static_cast<size_t>(x1 - x0) * 4);
    XShmPutImage(dpy, win, gc, shmImage, x0, y0, x0, y0, x1 - x0, y1 - y0, False);
    // The segment is written again at the next frame: the server must be done with it.
    XSync(dpy, False);
    return;
  }
  XImage* img = XCreateImage(dpy, visual, depth, ZPixmap, 0,
                             const_cast<char*>(reinterpret_cast<const char*>(image.data)),
                             image.width, image.height, 32, image.stride);
  if (!img) return;
  XPutImage(dpy, win, gc, img, x0, y0, x0, y0, x1 - x0, y1 - y0);
  img->data = nullptr;  // the backing image is not ours to free
  XDestroyImage(img);
  XFlush(dpy);
}

void X11Window::Impl::presentAll() {
  const IPixelImage image = graphics->GetPixelImage();
  if (image.data) present(image, IPixelRect{0, 0, image.width, image.height});
}

void X11Window::Impl::applyCursor() {
  XDefineCursor(dpy, win, cursorHidden ? blank : cursor == ECursor::Hand ? hand : arrow);
  XFlush(dpy);
}

void X11Window::Impl::followTextEntry(Time t) {
  // The text box wants the keyboard while it is open; afterwards the host gets it back. An
  // embedder forwards its keys anyway (after its own shortcuts), so this only spares the
  // box those shortcuts when the focus stays here.
  const bool open = graphics->IsTextEntryOpen() || graphics->IsMenuOpen();
  if (open && !focusTaken) {
    XSetInputFocus(dpy, win, RevertToParent, t);
    focusTaken = true;
    focusRetaken = false;
  } else if (!open && focusTaken) {
    XSetInputFocus(dpy, parent, RevertToPointerRoot, t);
    focusTaken = false;
  }
  XFlush(dpy);
}

void X11Window::Impl::requestEmbedderFocus() {
  // Harmless when the embedder has the focus already; it takes it back if not.
  if (!embedder) return;
  XEvent m{};
  m.xclient.type = ClientMessage;
  m.xclient.window = embedder;
  m.xclient.message_type = xembed;
  m.xclient.format = 32;
  m.xclient.data.l[0] = CurrentTime;
  m.xclient.data.l[1] = kXEmbedRequestFocus;
  XSendEvent(dpy, embedder, False, NoEventMask, &m);
  XFlush(dpy);
}

void X11Window::Impl::onXEmbed(const XClientMessageEvent& m) {
  switch (m.data.l[1]) {
    case kXEmbedEmbeddedNotify:
      embedder = static_cast<Window>(m.data.l[3]);
      if (!embedder) embedder = parent;
      break;
    case kXEmbedFocusOut:
    case kXEmbedWindowDeactivate: {
      const bool open = graphics->IsTextEntryOpen() || graphics->IsMenuOpen();
      const bool justClicked = std::chrono::steady_clock::now() - lastPress < kClickFocusSettle;
      // The focus went elsewhere: an open text box or menu is cancelled as on any other loss
      // of focus, unless the click that opened it is still being settled by the embedder.
      if (open && !justClicked) {
        focusTaken = false;
        graphics->OnFocusLost();
      }
      break;
    }
    default:
      break;
  }
}

void X11Window::Impl::onButton(const XButtonEvent& b, bool press) {
  IMouseMod mod = modifiers(b.state);
  const float x = toLayout(b.x), y = toLayout(b.y);
  if (b.button == Button4 || b.button == Button5) {
    if (press) graphics->OnMouseWheel(x, y, mod, b.button == Button4 ? 1.f : -1.f);
    return;
  }
  if (b.button != Button1 && b.button != Button3) return;
  // The state is that before the event: the button itself is added or removed here.
  if (b.button == Button1) mod.L = press;
  if (b.button == Button3) mod.R = press;
  if (!press) {
    graphics->OnMouseUp(x, y, mod);
    followTextEntry(b.time);
    return;
  }
  lastPress = std::chrono::steady_clock::now();
  requestEmbedderFocus();
  const bool dbl = b.button == Button1 && b.time - lastPressTime <= kDoubleClickMs &&
                   std::abs(b.x - lastPressX) <= kDoubleClickPx &&
                   std::abs(b.y - lastPressY) <= kDoubleClickPx;
  if (b.button == Button1) {
    // A third click starts a new pair.
    lastPressTime = dbl ? 0 : b.time;
    lastPressX = b.x;
    lastPressY = b.y;
  }
  if (dbl)
    graphics->OnMouseDblClick(x, y, mod);
  else
    graphics->OnMouseDown(x, y, mod);
  followTextEntry(b.time);
}

void X11Window::Impl::onKey(XKeyEvent& k, bool press) {
  char text[16] = {};
  KeySym ks = NoSymbol;
  XLookupString(&k, text, sizeof text - 1, &ks, nullptr);
  bool used = false;
  if (press) {
    IKeyPress key(virtualKey(ks, (k.state & ControlMask) != 0), nullptr,
                  (k.state & ShiftMask) != 0, (k.state & ControlMask) != 0,
                  (k.state & Mod1Mask) != 0);
    if (!(k.state & (ControlMask | Mod1Mask))) {
      const std::string typed = KeysymToUtf8(ks);
      std::memcpy(key.utf8, typed.data(), std::min(typed.size(), sizeof key.utf8 - 1));
    }
    used = graphics->OnKeyDown(key);
    followTextEntry(k.time);
    if (!used) forwardedKeys.insert(k.keycode);
  } else {
    used = forwardedKeys.erase(k.keycode) == 0;
  }
  // A key sent to us (an embedder forwarding its own) has been offered to the host already;
  // sending it back would only bring it here again.
  if (used || k.send_event) return;
  // Keys the editor does not use belong to the host (its shortcuts, transport).
  XEvent fwd{};
  fwd.xkey = k;
  fwd.xkey.window = parent;
  fwd.xkey.subwindow = None;
  XSendEvent(dpy, parent, True, press ? KeyPressMask : KeyReleaseMask, &fwd);
  XFlush(dpy);
}

void X11Window::Impl::dispatch(XEvent& e) {
  if (e.xany.window == tooltip) {
    if (e.type == Expose && e.xexpose.count == 0) paintTooltip();
    return;
  }
  if (e.xany.window != win) return;
  switch (e.type) {
    case DestroyNotify:
      gone = true;
      break;
    case ClientMessage:
      if (e.xclient.message_type == xembed && e.xclient.format == 32) onXEmbed(e.xclient);
      break;
    case Expose:
      // The backing image still holds the last frame: show the exposed part of it.
      {
        const IPixelImage image = graphics->GetPixelImage();
        if (image.data)
          present(image, IPixelRect{e.xexpose.x, e.xexpose.y, e.xexpose.width, e.xexpose.height});
      }
      break;
    case ButtonPress:
    case ButtonRelease:
      onButton(e.xbutton, e.type == ButtonPress);
      break;
    case MotionNotify: {
      // Only the latest position matters.
      while (XCheckTypedWindowEvent(dpy, win, MotionNotify, &e)) {
      }
      graphics->OnMouseMove(toLayout(e.xmotion.x), toLayout(e.xmotion.y), modifiers(e.xmotion.state));
      break;
    }
    case EnterNotify:
      graphics->OnMouseMove(toLayout(e.xcrossing.x), toLayout(e.xcrossing.y),
                            modifiers(e.xcrossing.state));
      break;
    case LeaveNotify:
      // A drag keeps the pointer grabbed outside the window; that is no leave.
      if (e.xcrossing.mode == NotifyNormal && !(e.xcrossing.state & (Button1Mask | Button3Mask)))
        graphics->OnMouseOut();
      break;
    case KeyPress:
    case KeyRelease:
      onKey(e.xkey, e.type == KeyPress);
      break;
    case FocusOut:
      if (e.xfocus.mode != NotifyNormal || e.xfocus.detail == NotifyPointer || !focusTaken) break;
      if (!embedder) {
        focusTaken = false;
        graphics->OnFocusLost();
      } else if (!focusRetaken && (graphics->IsTextEntryOpen() || graphics->IsMenuOpen())) {
        // The toolkit takes the focus back as its window comes forward; asked once more,
        // it lets it be. The box stays open either way.
        focusRetaken = true;
        XSetInputFocus(dpy, win, RevertToParent, CurrentTime);
        XFlush(dpy);
      }
      break;
    default:
      break;
  }
}

void X11Window::Impl::paintTooltip() {
  if (!tooltip || tooltipText.empty()) return;
  // Drawn by the graphics framework itself, in the editor's own font at its pixel scale.
  const float k = graphics->GetPixelScale();
  XWindowAttributes a{};
  XGetWindowAttributes(dpy, tooltip, &a);
  auto g = MakeOffscreenGraphics(graphics->GetDelegate(),
                                 std::max(1, static_cast<int>(std::ceil(a.width / k))),
                                 std::max(1, static_cast<int>(std::ceil(a.height / k))), k);
  if (!g) return;
  g->LoadFont(kTooltipFont, kTooltipFontFile);
  g->AttachControl(new TooltipBody(g->GetBounds(), tooltipText));
  g->OnFrame();
  const IPixelImage img = g->GetPixelImage();
  const int screen = DefaultScreen(dpy);
  if (!img.data || DefaultDepth(dpy, screen) < 24) return;
  XImage* x = XCreateImage(dpy, DefaultVisual(dpy, screen), DefaultDepth(dpy, screen), ZPixmap, 0,
                           const_cast<char*>(reinterpret_cast<const char*>(img.data)), img.width,
                           img.height, 32, img.stride);
  if (!x) return;
  XPutImage(dpy, tooltip, tooltipGc, x, 0, 0, 0, 0, std::min(a.width, img.width),
            std::min(a.height, img.height));
  x->data = nullptr;
  XDestroyImage(x);
  XFlush(dpy);
}

// ---------------------------------------------------------------------------------------

std::unique_ptr<X11Window> X11Window::Open(unsigned long parent, IGraphics& graphics,
                                           ResizeFunc resize, std::string* error) {
  auto fail = [error](const char* why) {
    if (error) *error = why;
    return std::unique_ptr<X11Window>();
  };
  auto impl = std::make_unique<Impl>();
  impl->dpy = XOpenDisplay(nullptr);
  if (!impl->dpy) return fail("cannot open the X display");
  Display* dpy = impl->dpy;
  impl->parent = static_cast<Window>(parent);
  impl->graphics = &graphics;
  impl->resize = std::move(resize);

  XWindowAttributes pa{};
  {
    ErrorTrap trap(dpy);
    if (!parent || !XGetWindowAttributes(dpy, impl->parent, &pa) || !trap.ok())
      return fail("the host's window does not exist");
  }
  impl->visual = pa.visual;
  impl->depth = pa.depth;
  XVisualInfo vt{};
  vt.visualid = XVisualIDFromVisual(pa.visual);
  int n = 0;
  XVisualInfo* vi = XGetVisualInfo(dpy, VisualIDMask, &vt, &n);
  const bool trueColour = vi && n > 0 && vi->c_class == TrueColor && vi->red_mask == 0xFF0000 &&
                          vi->green_mask == 0xFF00 && vi->blue_mask == 0xFF &&
                          (pa.depth == 24 || pa.depth == 32);
  if (vi) XFree(vi);
  if (!trueColour) return fail("the host's window is not 24-bit true colour");

  pixelSize(graphics, impl->w, impl->h);
  XSetWindowAttributes wa{};
  wa.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                  EnterWindowMask | LeaveWindowMask | KeyPressMask | KeyReleaseMask |
                  FocusChangeMask | StructureNotifyMask;
  wa.background_pixmap = None;
  wa.bit_gravity = NorthWestGravity;
  impl->win = XCreateWindow(dpy, impl->parent, 0, 0, impl->w, impl->h, 0, pa.depth, InputOutput,
                            pa.visual, CWEventMask | CWBackPixmap | CWBitGravity, &wa);
  impl->gc = XCreateGC(dpy, impl->win, 0, nullptr);
  // XEmbed: protocol version 0, mapped.
  const Atom xembedInfo = XInternAtom(dpy, "_XEMBED_INFO", False);
  impl->xembed = XInternAtom(dpy, "_XEMBED", False);
  const unsigned long info[2] = {0, 1};
  XChangeProperty(dpy, impl->win, xembedInfo, xembedInfo, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(info), 2);

  impl->arrow = XCreateFontCursor(dpy, XC_left_ptr);
  impl->hand = XCreateFontCursor(dpy, XC_hand2);
  {
    const char none = 0;
    Pixmap p = XCreateBitmapFromData(dpy, impl->win, &none, 1, 1);
    XColor black{};
    impl->blank = XCreatePixmapCursor(dpy, p, p, &black, &black, 0, 0);
    XFreePixmap(dpy, p);
  }
  int major = 0, minor = 0;
  Bool pixmaps = False;
  impl->shmAvailable = XShmQueryVersion(dpy, &major, &minor, &pixmaps);
  impl->applyCursor();
  XMapWindow(dpy, impl->win);
  XFlush(dpy);

  std::unique_ptr<X11Window> window(new X11Window(std::move(impl)));
  graphics.AttachWindow(window.get());
  return window;
}

X11Window::X11Window(std::unique_ptr<Impl> impl) : mImpl(std::move(impl)) {}

X11Window::~X11Window() {
  if (mImpl->graphics && mImpl->graphics->GetWindow() == this) mImpl->graphics->AttachWindow(nullptr);
}

int X11Window::ConnectionFd() const { return ConnectionNumber(mImpl->dpy); }
unsigned long X11Window::WindowId() const { return mImpl->win; }
bool X11Window::UsesSharedMemory() const { return mImpl->shmImage != nullptr; }

void X11Window::OnReadable() {
  ErrorGuard guard;
  // Reads whatever arrived, then serves it all.
  XEventsQueued(mImpl->dpy, QueuedAfterReading);
  DispatchQueued();
}

void X11Window::DispatchQueued() {
  ErrorGuard guard;
  Display* dpy = mImpl->dpy;
  while (XEventsQueued(dpy, QueuedAlready) > 0) {
    XEvent e;
    XNextEvent(dpy, &e);
    mImpl->dispatch(e);
  }
}

void X11Window::SetSize(int wPx, int hPx) {
  ErrorGuard guard;
  if (wPx <= 0 || hPx <= 0 || (wPx == mImpl->w && hPx == mImpl->h)) return;
  mImpl->w = wPx;
  mImpl->h = hPx;
  XResizeWindow(mImpl->dpy, mImpl->win, wPx, hPx);
  XFlush(mImpl->dpy);
}

void X11Window::Present(const IPixelImage* image, const IPixelRect& region) {
  ErrorGuard guard;
  if (image && image->data) mImpl->present(*image, region);
}

void X11Window::SetCursor(ECursor cursor) {
  ErrorGuard guard;
  mImpl->cursor = cursor;
  mImpl->applyCursor();
}

void X11Window::HideCursor(bool hide) {
  ErrorGuard guard;
  mImpl->cursorHidden = hide;
  mImpl->applyCursor();
}

void X11Window::MoveCursor(float xPx, float yPx) {
  ErrorGuard guard;
  XWarpPointer(mImpl->dpy, None, mImpl->win, 0, 0, 0, 0, static_cast<int>(std::lround(xPx)),
               static_cast<int>(std::lround(yPx)));
  XFlush(mImpl->dpy);
}

void X11Window::ShowTooltip(const char* text, const IPixelRect& near) {
  ErrorGuard guard;
  Impl& m = *mImpl;
  if (!text || !*text) {
    m.tooltipText.clear();
    if (m.tooltip) XUnmapWindow(m.dpy, m.tooltip);
    XFlush(m.dpy);
    return;
  }
  m.tooltipText = text;
  // Size from the text's extent in the editor's font, at the editor's scale.
  const float k = m.graphics->GetPixelScale();
  float textW = 0.f;
  if (auto probe = MakeOffscreenGraphics(m.graphics->GetDelegate(), 1, 1, 1.f)) {
    probe->LoadFont(kTooltipFont, kTooltipFontFile);
    IRECT bounds;
    textW = probe->MeasureText(TooltipBody::Style(), text, bounds);
  }
  const int tw = static_cast<int>(std::ceil((textW + 2.f * TooltipBody::kPad) * k));
  const int th = static_cast<int>(std::ceil(TooltipBody::kHeight * k));
  int rx = 0, ry = 0;
  Window child;
  XTranslateCoordinates(m.dpy, m.win, DefaultRootWindow(m.dpy), near.x, near.y + near.h + 4, &rx, &ry,
                        &child);
  if (!m.tooltip) {
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.event_mask = ExposureMask;
    a.background_pixmap = None;
    m.tooltip = XCreateWindow(m.dpy, DefaultRootWindow(m.dpy), rx, ry, tw, th, 0, CopyFromParent,
                              InputOutput, CopyFromParent,
                              CWOverrideRedirect | CWEventMask | CWBackPixmap, &a);
    m.tooltipGc = XCreateGC(m.dpy, m.tooltip, 0, nullptr);
  } else {
    XMoveResizeWindow(m.dpy, m.tooltip, rx, ry, tw, th);
  }
  XMapRaised(m.dpy, m.tooltip);
  m.paintTooltip();
}

bool X11Window::RequestResize(int, int) {
  // The window takes the backing image's size, which includes the screen scale.
  int w = 0, h = 0;
  pixelSize(*mImpl->graphics, w, h);
  return mImpl->resize ? mImpl->resize(w, h) : false;
}

bool X11Window::GetWorkArea(int& wPx, int& hPx) {
  Display* dpy = mImpl->dpy;
  const Window root = DefaultRootWindow(dpy);
  wPx = DisplayWidth(dpy, DefaultScreen(dpy));
  hPx = DisplayHeight(dpy, DefaultScreen(dpy));
  // The window manager's _NET_WORKAREA (x, y, width, height per desktop) leaves out its
  // panels; without one the root window is all there is.
  auto cardinals = [&](const char* name, long count, std::vector<long>& out) {
    out.clear();
    const Atom atom = XInternAtom(dpy, name, True);
    if (atom == None) return;
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, root, atom, 0, count, False, XA_CARDINAL, &type, &format, &n,
                           &after, &data) == Success &&
        type == XA_CARDINAL && format == 32 && data) {
      const long* v = reinterpret_cast<const long*>(data);  // Xlib hands 32-bit items as longs
      out.assign(v, v + n);
    }
    if (data) XFree(data);
  };
  std::vector<long> area, desktop;
  cardinals("_NET_WORKAREA", 4 * 64, area);
  cardinals("_NET_CURRENT_DESKTOP", 1, desktop);
  size_t at = desktop.empty() ? 0 : 4 * static_cast<size_t>(desktop[0]);
  if (at + 4 > area.size()) at = 0;
  if (area.size() >= at + 4 && area[at + 2] > 0 && area[at + 3] > 0) {
    wPx = std::min(wPx, static_cast<int>(area[at + 2]));
    hPx = std::min(hPx, static_cast<int>(area[at + 3]));
  }
  return wPx > 0 && hPx > 0;
}
