/*
 * Turns the host's gui calls into work on an editor session and a native child window. The table's
 * functions look up the plugin's Editor, check it for null and forward the call. setParent opens
 * the session first and then the window, which draws through the session's graphics; teardown runs
 * the other way round. Once the window is up, its timer drives tick, sizes the editor wants go out
 * through requestHostSize, and sizes the host decides come in through setSize.
 */
#include "framework/clap/ClapEditor.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "framework/clap/ClapPlugin.h"
#include "framework/graphics/IGraphics.h"
#include "framework/plug/IPlugConstants.h"

#if defined(_WIN32)
#include "framework/graphics/win/HwndWindow.h"
#else
#include "framework/graphics/x11/X11Window.h"
#endif

namespace clap {

namespace {

// Host scales beyond these are not screens but mistakes.
constexpr double kMinScale = 0.5, kMaxScale = 4.0;

// Null while the plugin has no editor, so the callers test the result before using it.
Editor* editorOf(const clap_plugin* p) { return Plugin::from(p)->editor(); }

}  // namespace

#if defined(_WIN32)
const char* const Editor::kWindowApi = CLAP_WINDOW_API_WIN32;

// The child HWND; its own WM_TIMER on the host's UI thread gives the ticks.
class NativeWindow {
 public:
  // The callbacks hold the editor by reference, so the window must not outlive it; ~Editor resets
  // the window first.
  bool open(const clap_window& parent, Editor& editor) {
    std::string error;
    IGraphics& g = *editor.session().Graphics();
    mWindow = HwndWindow::Open(
        parent.win32, g, [&editor](int w, int h) { return editor.requestHostSize(w, h); },
        [&editor] { editor.tick(); }, kIdleIntervalMs, &error,
        [&editor](float scale) { editor.monitorScale(scale); });
    if (!mWindow) return false;
    // Kept for setParent, which applies it once the window is in place. Later changes arrive
    // through the scale callback.
    mMonitorScale = mWindow->MonitorScale();
    return true;
  }
  void setSize(int w, int h) {
    if (mWindow) mWindow->SetSize(w, h);
  }
  void onTimer(clap_id) {}
  void onFd(int, uint32_t) {}
  float monitorScale() const { return mMonitorScale; }

 private:
  std::unique_ptr<HwndWindow> mWindow;
  float mMonitorScale = 1.f;
};
#else
const char* const Editor::kWindowApi = CLAP_WINDOW_API_X11;

// The X11 child on a connection of its own: the host watches its descriptor and ticks a
// timer for the frames. Both are given back before the window goes.
class NativeWindow {
 public:
  NativeWindow(Plugin& plugin) : mPlugin(plugin) {}
  // Also runs after an open that failed halfway: the invalid id and the -1 tell which
  // registrations were never made. The descriptor is unregistered while the window, and with it
  // the connection, still exists.
  ~NativeWindow() {
    const clap_host* host = mPlugin.host();
    if (mTimerId != CLAP_INVALID_ID && mPlugin.hostTimer())
      mPlugin.hostTimer()->unregister_timer(host, mTimerId);
    if (mFd >= 0 && mPlugin.hostFd()) mPlugin.hostFd()->unregister_fd(host, mFd);
    mWindow.reset();
  }

  bool open(const clap_window& parent, Editor& editor) {
    // Without the host's timer the editor would never draw a frame. Its descriptor support
    // is what hosts offer too; without it the timer reads the connection as well.
    const clap_host_timer_support* timer = mPlugin.hostTimer();
    const clap_host_posix_fd_support* fds = mPlugin.hostFd();
    if (!timer || !timer->register_timer || !timer->unregister_timer) return false;
    std::string error;
    mWindow = X11Window::Open(parent.x11, *editor.session().Graphics(),
                              [&editor](int w, int h) { return editor.requestHostSize(w, h); },
                              &error);
    if (!mWindow) return false;
    // Set before the timer is registered, because onTimer uses it without a check.
    mEditor = &editor;
    const clap_host* host = mPlugin.host();
    clap_id id = CLAP_INVALID_ID;
    // On failure mTimerId stays invalid, so the destructor closes the window without unregistering
    // anything.
    if (!timer->register_timer(host, kIdleIntervalMs, &id)) return false;
    mTimerId = id;
    // Optional: when the host refuses, mFd stays -1 and onTimer does the reading instead.
    if (fds && fds->register_fd && fds->unregister_fd &&
        fds->register_fd(host, mWindow->ConnectionFd(), CLAP_POSIX_FD_READ))
      mFd = mWindow->ConnectionFd();
    return true;
  }
  void setSize(int w, int h) {
    if (mWindow) mWindow->SetSize(w, h);
  }
  void onTimer(clap_id id) {
    // Ids of other timers are ignored.
    if (id != mTimerId || !mWindow) return;
    // With the descriptor registered, reading is left to onFd and the timer only dispatches what
    // is already queued. Either way events are handled before the tick, so the frame can show
    // their effect.
    if (mFd >= 0)
      mWindow->DispatchQueued();
    else
      mWindow->OnReadable();
    mEditor->tick();
  }
  void onFd(int fd, uint32_t) {
    if (fd == mFd && mWindow) mWindow->OnReadable();
  }
  float monitorScale() const { return 1.f; }  // the host tells it through set_scale

 private:
  Plugin& mPlugin;
  Editor* mEditor = nullptr;
  std::unique_ptr<X11Window> mWindow;
  clap_id mTimerId = CLAP_INVALID_ID;
  int mFd = -1;
};
#endif

// The entries are matched to the fields of clap_plugin_gui by position, so their order must stay
// that of the struct.
const clap_plugin_gui Editor::kGuiTable = {
    [](const clap_plugin* p, const char* api, bool floating) {
      return Plugin::from(p)->guiApiSupported(api, floating);
    },
    [](const clap_plugin*, const char** api, bool* floating) {
      if (!api || !floating) return false;
      *api = kWindowApi;
      *floating = false;
      return true;
    },
    [](const clap_plugin* p, const char* api, bool floating) {
      return Plugin::from(p)->guiCreate(api, floating);
    },
    [](const clap_plugin* p) { Plugin::from(p)->guiDestroy(); },
    [](const clap_plugin* p, double scale) {
      Editor* e = editorOf(p);
      return e && e->setScale(scale);
    },
    [](const clap_plugin* p, uint32_t* w, uint32_t* h) {
      Editor* e = editorOf(p);
      return e && e->getSize(w, h);
    },
    // The editor resizes itself (its corner, its drawer); the host does not drag it.
    [](const clap_plugin* p) { return Plugin::from(p)->plug().GetHostResize(); },
    [](const clap_plugin* p, clap_gui_resize_hints* hints) {
      if (!hints) return false;
      const bool resizable = Plugin::from(p)->plug().GetHostResize();
      *hints = clap_gui_resize_hints{resizable, resizable, true, 0, 0};
      // Without an editor the ratio is given as 0 to 0. The casts drop fractions: a layout of
      // 800.5 by 600 is given as 800 to 600.
      float w = 0.f, h = 0.f;
      if (Editor* e = editorOf(p)) e->session().LayoutSize(w, h);
      hints->aspect_ratio_width = static_cast<uint32_t>(w);
      hints->aspect_ratio_height = static_cast<uint32_t>(h);
      return true;
    },
    [](const clap_plugin* p, uint32_t* w, uint32_t* h) {
      Editor* e = editorOf(p);
      return e && e->adjustSize(w, h);
    },
    [](const clap_plugin* p, uint32_t w, uint32_t h) {
      Editor* e = editorOf(p);
      return e && e->setSize(w, h);
    },
    [](const clap_plugin* p, const clap_window* window) {
      Editor* e = editorOf(p);
      return e && e->setParent(window);
    },
    [](const clap_plugin*, const clap_window*) { return false; },  // embedded only
    [](const clap_plugin*, const char*) {},
    [](const clap_plugin* p) {
      Editor* e = editorOf(p);
      return e && e->show();
    },
    [](const clap_plugin* p) {
      Editor* e = editorOf(p);
      return e && e->hide();
    },
};

Editor::Editor(Plugin& plugin) : mPlugin(plugin), mSession(plugin.plug()) {}

Editor::~Editor() {
  mWindow.reset();  // the host's timer and fd go before the graphics
  mSession.Close();
}

// A monitor's scale counts only until the host gives one. It goes through setScale for the
// clamping and resizing, which also marks the scale as the host's, so the mark is taken back
// afterwards. Otherwise a first monitor scale of 1.5 would block a later 2.0.
void Editor::monitorScale(float scale) {
  if (mHostGaveScale || !std::isfinite(scale) || !(scale > 0.f)) return;
  setScale(scale);
  mHostGaveScale = false;
}

// Zero, negative, infinite and NaN scales are refused; other values are clamped, so 6.0 becomes
// 4.0 and 0.25 becomes 0.5. The host's claim is recorded even when the scale does not change.
bool Editor::setScale(double scale) {
  if (!std::isfinite(scale) || !(scale > 0.0)) return false;
  mHostGaveScale = true;
  const float s = static_cast<float>(std::clamp(scale, kMinScale, kMaxScale));
  if (s == mSession.ScreenScale()) return true;
  mSession.SetScreenScale(s);
  // Before there is a window only the session takes the scale, and the host learns the size
  // through getSize. The host's answer to the request does not affect the result here.
  if (mWindow) {
    int w = 0, h = 0;
    mSession.CurrentPixels(w, h);
    requestHostSize(w, h);
  }
  return true;
}

bool Editor::getSize(uint32_t* w, uint32_t* h) const {
  if (!w || !h) return false;
  int pw = 0, ph = 0;
  mSession.CurrentPixels(pw, ph);
  *w = static_cast<uint32_t>(pw);
  *h = static_cast<uint32_t>(ph);
  return true;
}

bool Editor::adjustSize(uint32_t* w, uint32_t* h) const {
  if (!w || !h) return false;
  // Capped at 65536 before the cast, since a width of 4294967295 would otherwise turn into -1.
  int pw = static_cast<int>(std::min<uint32_t>(*w, 1u << 16));
  int ph = static_cast<int>(std::min<uint32_t>(*h, 1u << 16));
  mSession.ConstrainPixels(pw, ph);
  *w = static_cast<uint32_t>(pw);
  *h = static_cast<uint32_t>(ph);
  return true;
}

bool Editor::setSize(uint32_t w, uint32_t h) {
  // Out-of-range sizes are refused here, not capped as in adjustSize.
  if (w == 0 || h == 0 || w > (1u << 16) || h > (1u << 16)) return false;
  mSession.FollowHostSize(static_cast<int>(w), static_cast<int>(h));
  if (mWindow) mWindow->setSize(static_cast<int>(w), static_cast<int>(h));
  return true;
}

bool Editor::setParent(const clap_window* window) {
  // The api name is compared by content, not by pointer. A second parent is refused while a window
  // exists.
  if (!window || !window->api || std::string(window->api) != kWindowApi || mWindow) return false;
  if (!mSession.Open()) return false;
#if defined(_WIN32)
  auto native = std::make_unique<NativeWindow>();
#else
  auto native = std::make_unique<NativeWindow>(mPlugin);
#endif
  if (!native->open(*window, *this)) {
    // The window goes before the session closes, because it was opened on the session's graphics.
    // mWindow is still null, so the editor counts as having no parent.
    native.reset();
    mSession.Close();
    return false;
  }
  // Must come before monitorScale, since setScale asks the host for a new size only when mWindow
  // is set.
  mWindow = std::move(native);
  // Frames are drawn from here on, even before the host calls show.
  mShown = true;
  // A host that sets no scale gets the monitor's.
  monitorScale(mWindow->monitorScale());
  return true;
}

// The shown state and the plug-in's timer change even without a window; the result only tells
// whether there is one.
bool Editor::show() {
  mShown = true;
  mPlugin.plug().GetTimer().Start();
  return mWindow != nullptr;
}

bool Editor::hide() {
  mShown = false;
  mPlugin.plug().GetTimer().Stop();
  return mWindow != nullptr;
}

void Editor::applyEditorState() {
  mSession.ApplyEditorState();
  int w = 0, h = 0;
  mSession.CurrentPixels(w, h);
  if (mWindow) requestHostSize(w, h);
}

// Calls that come while no window exists are dropped.
void Editor::onTimer(clap_id id) {
  if (mWindow) mWindow->onTimer(id);
}

void Editor::onFd(int fd, uint32_t flags) {
  if (mWindow) mWindow->onFd(fd, flags);
}

void Editor::tick() {
  // Host values that arrived since the last tick reach the editor side first.
  mPlugin.onMainThread();
  // Hiding stops the frames only; the main-thread work above goes on with each tick.
  if (mShown) mSession.Tick();
}

// While the native window is still opening, mWindow is null, so a request made then reaches the
// host but resizes nothing here.
bool Editor::requestHostSize(int w, int h) {
  const clap_host_gui* gui = mPlugin.hostGui();
  const bool accepted = gui && gui->request_resize &&
                        gui->request_resize(mPlugin.host(), static_cast<uint32_t>(w),
                                            static_cast<uint32_t>(h));
  // An accepted resize is the editor's to carry out; a refused one leaves the window as the
  // host has it.
  if (accepted && mWindow) mWindow->setSize(w, h);
  return accepted;
}

}  // namespace clap
