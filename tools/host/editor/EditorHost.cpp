/*
 * Hosts the plug-in's editor in a real X11 window and plays the user. runEditorHost hands an
 * X11Desktop to the session, which drives it through the Desktop interface; start must succeed
 * before anything that touches the display. Mouse and key input is injected with XTEST and travels
 * through the X server like real input. Damage reports on the editor's window and keys that come
 * back to the host are collected by serveHostEvents while the run loop is running. beforeOpen and
 * afterClose bracket the editor's life to find leftover handlers, windows and descriptors.
 */
#include "tools/host/editor/EditorHost.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <dirent.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>

#include "tools/host/HostObjects.h"
#include "tools/host/editor/EditorSession.h"
#include "tools/host/editor/RunLoop.h"

namespace host::editor {

namespace {

constexpr char kPlatformType[] = "X11EmbedWindowID";

// Used for the difference between two counts, so a directory that cannot be opened, which gives -1
// both times, shows as no change.
int openFdCount() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++n;
    closedir(d);
  }
  return n - 1;  // the listing's own descriptor
}

// Xlib's default handler ends the process. This one prints the error and lets the run go on; Xlib
// ignores the return value.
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

// Any name other than Enter and Escape becomes Tab.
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
    // Zero stands for no virtual key and makes serveHostEvents send the character instead.
    default: return 0;
  }
}

class X11Desktop : public Desktop {
 public:
  X11Desktop() : mFrame(mLoop) {}
  ~X11Desktop() override {
    if (mDpy) {
      if (mHostWin) XDestroyWindow(mDpy, mHostWin);
      XCloseDisplay(mDpy);
    }
  }

  bool start(std::string& why) override;
  const char* platformType() const override { return kPlatformType; }
  // The pointer carries the window's ID as a number and must not be dereferenced.
  void* parent() override { return reinterpret_cast<void*>(static_cast<uintptr_t>(mHostWin)); }
  IPlugFrame* frame() override { return &mFrame; }
  int width() const override { return mHostW; }
  int height() const override { return mHostH; }
  void resize(int w, int h) override;
  void windowSizes(int& hostW, int& hostH, int& viewW, int& viewH) override;

  void beforeOpen() override { mFdsBeforeOpen = openFdCount(); }
  void afterOpen() override {
    // Must wait until the editor is open, because the damage object is attached to the editor's
    // own window.
    trackDamage(true);
    mLoop.settle(60);
  }
  // Done ahead of closing because the server frees a damage object along with its window, and
  // destroying it afterwards would raise an X error.
  void beforeClose() override { trackDamage(false); }
  void afterClose(std::vector<std::string>& faults) override;

  void move(int x, int y) override;
  void button(Button b, bool down) override {
    fakeButton(b == Button::Left ? 1 : 3, down);
  }
  void doubleClick() override {
    for (int i = 0; i < 2; ++i) {
      fakeButton(1, true);
      fakeButton(1, false);
    }
  }
  void wheelNotch(bool up) override {
    // X reports the wheel as buttons: 4 is a notch up, 5 a notch down.
    fakeButton(up ? 4 : 5, true);
    fakeButton(up ? 4 : 5, false);
  }
  void shift(bool down) override { fakeKey(XK_Shift_L, down); }
  void key(const std::string& name) override {
    fakeKey(scriptKeySym(name), true);
    fakeKey(scriptKeySym(name), false);
  }
  bool typeChar(char ch, std::string& why) override;

  void runFor(int ms) override { mLoop.runFor(ms); }
  void settle(int quietMs, int limitMs) override { mLoop.settle(quietMs, limitMs); }

  bool capture(std::vector<uint8_t>& rgb, std::string& why) override;
  std::vector<std::string> takeHostKeys() override {
    std::vector<std::string> keys = std::move(mHostKeys);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly.
    mHostKeys.clear();
    return keys;
  }
  long framesDrawn() const override { return mDamageReports; }
  long timerTicks() const override { return mLoop.timerCalls; }
  bool canCountFrames(std::string& why) const override {
    if (mHasDamage) return true;
    why = "the X server lacks the DAMAGE extension: drawing cannot be observed";
    return false;
  }
  double threadCpuSeconds() const override {
    // CPU time of the calling thread, not wall time: waiting adds nothing, and work done on other
    // threads is not seen.
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
  }

 private:
  void serveHostEvents();
  Window viewWindow();
  void trackDamage(bool on);
  void fakeButton(int b, bool down) {
    XTestFakeButtonEvent(mDpy, b, down, CurrentTime);
    // Without the flush the request could sit in Xlib's output buffer and the event would come
    // late.
    XFlush(mDpy);
  }
  void fakeKey(KeySym ks, bool down) {
    XTestFakeKeyEvent(mDpy, XKeysymToKeycode(mDpy, ks), down, CurrentTime);
    XFlush(mDpy);
  }

  Display* mDpy = nullptr;
  Window mHostWin = 0;
  int mHostW = 0, mHostH = 0;
  int mDamageEvent = 0;
  bool mHasDamage = false;
  Damage mDamage = 0;
  long mDamageReports = 0;
  // Must stay declared before mFrame, which is constructed from it.
  RunLoop mLoop;
  PlugFrame mFrame;
  int mFdsBeforeOpen = 0;
  std::vector<std::string> mHostKeys;  // keys that reached the host since the last check
};

bool X11Desktop::start(std::string& why) {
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
  // Setting the focus on a window that is not yet viewable is an X error, so the map event is
  // awaited first. StructureNotifyMask above is what makes the server send it.
  for (XEvent e;;) {
    XNextEvent(mDpy, &e);
    if (e.type == MapNotify && e.xmap.window == mHostWin) break;
  }
  XSetInputFocus(mDpy, mHostWin, RevertToPointerRoot, CurrentTime);
  XSync(mDpy, False);
  // The second function tells the loop about events already sitting in Xlib's queue. The
  // descriptor does not become readable for those, so waiting on it alone could leave them lying.
  mLoop.watchOwn(ConnectionNumber(mDpy), [this] { serveHostEvents(); },
                 [this] { return XEventsQueued(mDpy, QueuedAlready) > 0; });
  mFrame.onResize = [this](int w, int h) { resize(w, h); };
  return true;
}

void X11Desktop::resize(int w, int h) {
  // The stored size is what windowSizes reports for the host and what capture reads, so it must
  // change together with the window.
  mHostW = w;
  mHostH = h;
  XResizeWindow(mDpy, mHostWin, w, h);
  XSync(mDpy, False);
}

void X11Desktop::serveHostEvents() {
  // Whatever an earlier request (XSync, XQueryTree) read into Xlib's queue first: those
  // events no longer make the descriptor readable.
  while (XEventsQueued(mDpy, QueuedAfterReading) > 0) {
    XEvent e;
    XNextEvent(mDpy, &e);
    // Extension events have no fixed number; the server assigns a base, which start stored in
    // mDamageEvent.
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
    // The server sets this flag on events made with XSendEvent. Keys injected through XTEST do not
    // carry it, so they take the path below.
    if (e.xkey.send_event) {
      // Passed on by the editor: it had no use for the key.
      mHostKeys.push_back(keyName(ks));
      continue;
    }
    // A key for the host's own window: offered to the view first, as hosts do.
    bool used = false;
    if (view) {
      int16 mods = 0;
      if (e.xkey.state & ShiftMask) mods |= 0x1;
      if (e.xkey.state & Mod1Mask) mods |= 0x2;
      if (e.xkey.state & ControlMask) mods |= 0x4;
      const char16 ch = static_cast<unsigned char>(text[0]);
      // Either a character or a key code goes out, never both: Enter is sent as character 0 with
      // code 4, the letter a as character 97 with code 0.
      used = view->onKeyDown(viewKeyCode(ks) ? 0 : ch, viewKeyCode(ks), mods) == kResultTrue;
    }
    if (!used) mHostKeys.push_back(keyName(ks));
  }
}

// Takes the first child of the host window as the editor's window. Zero means there is none or the
// query failed. XQueryTree allocates the list, which has to be freed here.
Window X11Desktop::viewWindow() {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned n = 0;
  XSync(mDpy, False);
  if (!XQueryTree(mDpy, mHostWin, &root, &parent, &children, &n)) return 0;
  const Window w = n > 0 ? children[0] : 0;
  if (children) XFree(children);
  return w;
}

// An old damage object is dropped first, so at most one exists at a time. With
// XDamageReportNonEmpty the server reports once when the region stops being empty, so the count is
// of reports answered, not of single drawing requests.
void X11Desktop::trackDamage(bool on) {
  if (!mHasDamage) return;
  if (mDamage) {
    XDamageDestroy(mDpy, mDamage);
    mDamage = 0;
  }
  if (on)
    if (Window w = viewWindow()) mDamage = XDamageCreate(mDpy, w, XDamageReportNonEmpty);
  XSync(mDpy, False);
}

// Collects each kind of leftover on its own instead of stopping at the first. With 12 descriptors
// before opening and 14 now, the message speaks of 2.
void X11Desktop::afterClose(std::vector<std::string>& faults) {
  if (mLoop.eventHandlers() || mLoop.timers())
    faults.push_back(std::to_string(mLoop.eventHandlers()) + " event handlers and " +
                     std::to_string(mLoop.timers()) + " timers still registered");
  if (mFrame.extraRefs() || mLoop.extraRefs())
    faults.push_back("the frame or the run loop is still referenced");
  if (viewWindow()) faults.push_back("the editor's window is still there");
  const int fds = openFdCount();
  if (fds != mFdsBeforeOpen)
    faults.push_back(std::to_string(fds - mFdsBeforeOpen) + " file descriptors left open");
}

void X11Desktop::move(int x, int y) {
  int rx = 0, ry = 0;
  Window child = 0;
  // XTEST moves the pointer in root coordinates: with the host window at 50, 30, a move to 10, 5
  // goes to 60, 35.
  XTranslateCoordinates(mDpy, mHostWin, DefaultRootWindow(mDpy), 0, 0, &rx, &ry, &child);
  XTestFakeMotionEvent(mDpy, -1, rx + x, ry + y, CurrentTime);
  XFlush(mDpy);
}

bool X11Desktop::typeChar(char ch, std::string& why) {
  const KeySym ks = static_cast<unsigned char>(ch);  // Latin-1 keysyms are the character codes
  const KeyCode kc = XKeysymToKeycode(mDpy, ks);
  if (!kc) {
    why = std::string("no key for '") + ch + "'";
    return false;
  }
  // Compares with the key's unshifted symbol. On a US layout "a" matches and is typed plainly,
  // while "A" sits on the same key but differs, so Shift is held around it.
  const bool shift = XkbKeycodeToKeysym(mDpy, kc, 0, 0) != ks;
  if (shift) fakeKey(XK_Shift_L, true);
  XTestFakeKeyEvent(mDpy, kc, True, CurrentTime);
  XTestFakeKeyEvent(mDpy, kc, False, CurrentTime);
  if (shift) fakeKey(XK_Shift_L, false);
  XFlush(mDpy);
  return true;
}

void X11Desktop::windowSizes(int& hostW, int& hostH, int& viewW, int& viewH) {
  hostW = mHostW;
  hostH = mHostH;
  // These zeros remain when the editor has no window. The host size is the last one requested,
  // while the view size is asked from the server.
  viewW = viewH = 0;
  if (Window win = viewWindow()) {
    Window root;
    int x, y;
    unsigned gw, gh, border, depth;
    XGetGeometry(mDpy, win, &root, &x, &y, &gw, &gh, &border, &depth);
    viewW = static_cast<int>(gw);
    viewH = static_cast<int>(gh);
  }
}

bool X11Desktop::capture(std::vector<uint8_t>& rgb, std::string& why) {
  // The image of the host window includes the editor's child window drawn inside it.
  XImage* img = XGetImage(mDpy, mHostWin, 0, 0, mHostW, mHostH, AllPlanes, ZPixmap);
  if (!img) {
    why = "cannot read the window's pixels";
    return false;
  }
  // Counts the zero bits below a colour mask: 0xFF0000 gives 16. An empty mask gives 0 and does
  // not loop.
  auto shiftOf = [](unsigned long mask) {
    int s = 0;
    while (mask && !(mask & 1)) {
      mask >>= 1;
      ++s;
    }
    return s;
  };
  const int rs = shiftOf(img->red_mask), gs = shiftOf(img->green_mask), bs = shiftOf(img->blue_mask);
  rgb.assign(size_t(mHostW) * mHostH * 3, 0);
  for (int y = 0; y < mHostH; ++y)
    for (int x = 0; x < mHostW; ++x) {
      const unsigned long p = XGetPixel(img, x, y);
      // Rows follow each other without padding, three bytes per pixel: at width 100, the pixel x
      // 2, y 1 starts at byte 306.
      uint8_t* o = &rgb[(size_t(y) * mHostW + x) * 3];
      o[0] = static_cast<uint8_t>((p & img->red_mask) >> rs);
      o[1] = static_cast<uint8_t>((p & img->green_mask) >> gs);
      o[2] = static_cast<uint8_t>((p & img->blue_mask) >> bs);
    }
  XDestroyImage(img);
  return true;
}

}  // namespace

int runEditorHost(const Options& options) {
  // Lives until the session has returned; its destructor then destroys the window and closes the
  // display.
  X11Desktop desktop;
  return runEditorSession(options, desktop);
}

}  // namespace host::editor
