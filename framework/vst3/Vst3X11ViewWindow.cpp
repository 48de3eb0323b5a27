// The editor's native view on Linux: an X11 child window of the host's window, driven by the
// host's run loop. The connection's descriptor is watched for events and a timer gives the
// idle hook and the frames; nothing runs on a thread of the plug-in's own.
#include <cstdint>
#include <cstring>

#include "framework/graphics/x11/X11Window.h"
#include "framework/plug/IPlugConstants.h"
#include "framework/vst3/Vst3EditorView.h"
#include "framework/vst3/Vst3RefCount.h"
#include "framework/vst3/Vst3RunLoop.h"

namespace vst3 {

namespace {

// Handlers are reference counted: a host may hold them a little longer than the view
// needs them. Once detached they do nothing.
template <typename Interface>
class Handler : public Interface {
 public:
  explicit Handler(std::function<void()> call) : mCall(std::move(call)) {}
  tresult queryInterface(const TUID queried, void** obj) override {
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    if (!FUnknown::iid.matches(queried) && !Interface::iid.matches(queried)) return kNoInterface;
    *obj = static_cast<Interface*>(this);
    addRef();
    return kResultOk;
  }
  uint32 addRef() override { return mRefs.add(); }
  uint32 release() override {
    const uint32 n = mRefs.drop();
    if (n == 0) delete this;
    return n;
  }
  void detach() { mCall = nullptr; }

 protected:
  virtual ~Handler() = default;
  void call() {
    if (mCall) mCall();
  }

 private:
  std::function<void()> mCall;
  RefCount mRefs;
};

class FdHandler final : public Handler<IEventHandler> {
 public:
  using Handler::Handler;
  void onFDIsSet(FileDescriptor) override { call(); }
};

class TimerHandler final : public Handler<ITimerHandler> {
 public:
  using Handler::Handler;
  void onTimer() override { call(); }
};

IRunLoop* runLoopOf(FUnknown* source) {
  void* obj = nullptr;
  if (!source || source->queryInterface(IRunLoop::iid.bytes, &obj) != kResultOk) return nullptr;
  return static_cast<IRunLoop*>(obj);
}

class X11ViewWindow final : public ViewWindow {
 public:
  ~X11ViewWindow() override { close(); }

  bool open(void* parent, IGraphics& graphics, IPlugFrame* frame,
            const ViewCallbacks& callbacks) override {
    // Without the host's run loop nothing would ever be drawn or read. The frame offers it;
    // some hosts offer it on the context they initialised the plug-in with instead.
    mRunLoop = runLoopOf(frame);
    if (!mRunLoop) mRunLoop = runLoopOf(callbacks.hostContext);
    if (!mRunLoop) return false;
    std::string error;
    mWindow = X11Window::Open(static_cast<unsigned long>(reinterpret_cast<uintptr_t>(parent)),
                              graphics, callbacks.requestResize, &error);
    if (!mWindow) {
      close();
      return false;
    }
    mFd = new FdHandler([this] { mWindow->OnReadable(); });
    mTimer = new TimerHandler([this, tick = callbacks.tick] {
      mWindow->DispatchQueued();
      if (tick) tick();
    });
    const bool ok = mRunLoop->registerEventHandler(mFd, mWindow->ConnectionFd()) == kResultOk &&
                    mRunLoop->registerTimer(mTimer, kIdleIntervalMs) == kResultOk;
    if (!ok) close();
    return ok;
  }

  void close() override {
    if (mRunLoop) {
      if (mFd) mRunLoop->unregisterEventHandler(mFd);
      if (mTimer) mRunLoop->unregisterTimer(mTimer);
    }
    if (mFd) {
      mFd->detach();
      mFd->release();
    }
    if (mTimer) {
      mTimer->detach();
      mTimer->release();
    }
    mFd = nullptr;
    mTimer = nullptr;
    mWindow.reset();
    if (mRunLoop) mRunLoop->release();
    mRunLoop = nullptr;
  }

  void setSize(int wPx, int hPx) override {
    if (mWindow) mWindow->SetSize(wPx, hPx);
  }

 private:
  IRunLoop* mRunLoop = nullptr;
  std::unique_ptr<X11Window> mWindow;
  FdHandler* mFd = nullptr;
  TimerHandler* mTimer = nullptr;
};

}  // namespace

bool isSupportedPlatformType(FIDString type) {
  return type && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0;
}

std::unique_ptr<ViewWindow> makeViewWindow(FIDString type) {
  if (!isSupportedPlatformType(type)) return nullptr;
  return std::make_unique<X11ViewWindow>();
}

}  // namespace vst3
