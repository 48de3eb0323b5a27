// The editor checks' window system on Linux: a top-level X11 window of the host's own, the
// plug-in's descriptors and timers served by poll, input through XTEST.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>

#include "tools/clap-host/EditorDesk.h"

namespace clap_host_tool {

namespace {

using Clock = std::chrono::steady_clock;

// Drives the editor with XTEST, which moves the display's real pointer, so the host's window has
// to be on screen and uncovered where the input lands.
class X11Desk final : public Desk {
 public:
  // The window goes before the connection it was made on; either may be absent if start failed
  // early.
  ~X11Desk() override {
    if (mDpy) {
      if (mWin) XDestroyWindow(mDpy, mWin);
      XCloseDisplay(mDpy);
    }
  }

  bool start(std::string& why) override {
    mDpy = XOpenDisplay(nullptr);
    if (!mDpy) {
      why = "no X display";
      return false;
    }
    int a = 0, b = 0, c = 0, d = 0;
    if (!XTestQueryExtension(mDpy, &a, &b, &c, &d)) {
      why = "the X server lacks XTEST";
      return false;
    }
    const int screen = DefaultScreen(mDpy);
    mWin = XCreateSimpleWindow(mDpy, RootWindow(mDpy, screen), 0, 0, 100, 100, 0, BlackPixel(mDpy, screen),
                               BlackPixel(mDpy, screen));
    XStoreName(mDpy, mWin, "Corvane (corvane-clap-host)");
    // Selected before mapping, or the MapNotify that the loop below waits for would not be
    // delivered and the loop would not end.
    XSelectInput(mDpy, mWin, StructureNotifyMask);
    XMapWindow(mDpy, mWin);
    for (XEvent e;;) {
      XNextEvent(mDpy, &e);
      if (e.type == MapNotify && e.xmap.window == mWin) break;
    }
    XSync(mDpy, False);
    return true;
  }
  const char* api() const override { return CLAP_WINDOW_API_X11; }
  clap_window parent() override {
    clap_window w{};
    w.api = CLAP_WINDOW_API_X11;
    w.x11 = mWin;
    return w;
  }
  void resize(int w, int h) override {
    XResizeWindow(mDpy, mWin, w, h);
    // Waits until the server has handled the resize, so what follows meets the new size.
    XSync(mDpy, False);
  }
  void click(int x, int y) override {
    // XTEST presses the button wherever the pointer is, so the move has to come first.
    move(x, y);
    XTestFakeButtonEvent(mDpy, 1, True, CurrentTime);
    XTestFakeButtonEvent(mDpy, 1, False, CurrentTime);
    XFlush(mDpy);
  }
  // Presses at once and leaves the button held; runFor plays the queued steps and then releases
  // it.
  void drag(int x1, int y1, int x2, int y2) override {
    move(x1, y1);
    XTestFakeButtonEvent(mDpy, 1, True, CurrentTime);
    XFlush(mDpy);
    mPending = true;
    for (int i = 1; i <= 8; ++i) {
      mSteps.push_back({x1 + (x2 - x1) * i / 8, y1 + (y2 - y1) * i / 8});
    }
  }
  // Each turn plays one drag step, drops the host window's own events, polls the plug-in's
  // descriptors for up to 5 ms and serves its timers.
  void runFor(Host& host, const clap_plugin* p, int ms) override {
    const auto* fdExt = static_cast<const clap_plugin_posix_fd_support*>(p->get_extension(p, CLAP_EXT_POSIX_FD_SUPPORT));
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
      // A drag moves a step per turn, so the editor sees it as motion over time.
      if (!mSteps.empty()) {
        move(mSteps.front().first, mSteps.front().second);
        mSteps.erase(mSteps.begin());
        if (mSteps.empty() && mPending) {
          XTestFakeButtonEvent(mDpy, 1, False, CurrentTime);
          XFlush(mDpy);
          mPending = false;
        }
      }
      while (XPending(mDpy)) {
        XEvent e;
        XNextEvent(mDpy, &e);
      }
      // Built afresh each turn because the plug-in may add or remove descriptors in its callbacks.
      // With none registered, poll is simply a 5 ms wait.
      std::vector<pollfd> fds;
      for (const auto& [fd, flags] : host.fds) fds.push_back({fd, static_cast<short>(flags & CLAP_POSIX_FD_READ ? POLLIN : 0), 0});
      poll(fds.data(), fds.size(), 5);
      // An earlier on_fd in this same pass may have unregistered a later descriptor, so each is
      // looked up again before its call. Errors and hang-ups are passed on although only POLLIN
      // was asked for, as poll reports them regardless.
      for (const pollfd& f : fds)
        if (f.revents && fdExt && host.fds.count(f.fd))
          fdExt->on_fd(p, f.fd, (f.revents & POLLIN ? uint32_t{CLAP_POSIX_FD_READ} : 0u) |
                                    (f.revents & (POLLERR | POLLHUP) ? uint32_t{CLAP_POSIX_FD_ERROR} : 0u));
      mTimers.serve(host, p);
    }
  }
  // Reads the host's own window; the image includes what its visible children show, so the editor
  // is in it.
  bool capture(int w, int h, std::vector<uint8_t>& rgb, std::string& why) override {
    XSync(mDpy, False);
    XImage* img = XGetImage(mDpy, mWin, 0, 0, w, h, AllPlanes, ZPixmap);
    if (!img) {
      why = "cannot read the window's pixels";
      return false;
    }
    rgb.assign(static_cast<size_t>(w) * h * 3, 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Takes red, green and blue from bits 16, 8 and 0: 0x336699 becomes 51, 102, 153. A visual
        // with another channel layout would need its masks read.
        const unsigned long px = XGetPixel(img, x, y);
        uint8_t* o = &rgb[(static_cast<size_t>(y) * w + x) * 3];
        o[0] = static_cast<uint8_t>(px >> 16), o[1] = static_cast<uint8_t>(px >> 8), o[2] = static_cast<uint8_t>(px);
      }
    XDestroyImage(img);
    return true;
  }
  // The sync makes sure requests already sent on this connection are done before the count. Only
  // direct children are counted, and a failed query gives 0.
  int childWindows() override {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    XSync(mDpy, False);
    if (!XQueryTree(mDpy, mWin, &root, &parent, &children, &n)) return 0;
    if (children) XFree(children);
    return static_cast<int>(n);
  }

 private:
  // Fake motion wants screen coordinates, so the editor's pixel is translated to the root window
  // first; -1 means the screen the pointer is on.
  void move(int x, int y) {
    int rx = 0, ry = 0;
    Window child = 0;
    XTranslateCoordinates(mDpy, mWin, DefaultRootWindow(mDpy), x, y, &rx, &ry, &child);
    XTestFakeMotionEvent(mDpy, -1, rx, ry, CurrentTime);
    XFlush(mDpy);
  }

  Display* mDpy = nullptr;
  Window mWin = 0;
  std::vector<std::pair<int, int>> mSteps;
  // True from a drag's press until its release, so the button is let go once.
  bool mPending = false;
  TimerService mTimers;
};

}  // namespace

std::unique_ptr<Desk> makeDesk() { return std::make_unique<X11Desk>(); }

}  // namespace clap_host_tool
