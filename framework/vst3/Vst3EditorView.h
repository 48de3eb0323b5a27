#pragma once
// The editor as the host sees it: IPlugView with content scaling. This part knows no
// window system. Its EditorSession makes the graphics on attach, keeps the plug-in's record
// of the editor size and runs the idle timer and the frames from whatever ticks it; the
// view answers the host's size queries and constraints and talks to the host's frame. The native child window is a
// ViewWindow, one implementation per platform type (X11 on Linux, HWND on Windows).
// Every call on the host's UI thread.

#include <atomic>
#include <functional>
#include <memory>

#include "framework/graphics/EditorSession.h"
#include "framework/vst3/Vst3RefCount.h"
#include "framework/vst3/Vst3View.h"

class IGraphics;
class IPluginBase;

namespace vst3 {

// What the view hands its native window.
struct ViewCallbacks {
  // Every kIdleIntervalMs on the UI thread: idle hook, then a frame.
  std::function<void()> tick;
  // The editor wants this pixel size; false when the host refused it.
  std::function<bool(int wPx, int hPx)> requestResize;
  // The monitor under the window asks for this content scale (Windows: DPI / 96); it is
  // used until the host sets one through IPlugViewContentScaleSupport.
  std::function<void(float scale)> monitorScale;
  // The context the host initialised the plug-in with (may be null): where a run loop is
  // looked for when the frame offers none.
  FUnknown* hostContext = nullptr;
};

class ViewWindow {
 public:
  virtual ~ViewWindow() = default;
  // Creates the child window inside parent at the graphics' backing size and starts the
  // ticks (through the frame's run loop on Linux); false when that cannot be done.
  virtual bool open(void* parent, IGraphics& graphics, IPlugFrame* frame,
                    const ViewCallbacks& callbacks) = 0;
  // Stops the ticks, gives back everything registered with the host and destroys the
  // window. Called once, before the graphics go.
  virtual void close() = 0;
  // The host set the view's size.
  virtual void setSize(int wPx, int hPx) = 0;
};

// Platform types this build can embed into.
bool isSupportedPlatformType(FIDString type);
// A window for the platform type, or null when the type is not supported here.
std::unique_ptr<ViewWindow> makeViewWindow(FIDString type);

class EditorView final : public IPlugView, public IPlugViewContentScaleSupport {
 public:
  // The view keeps `owner` (the controller) referenced for its lifetime; `onGone` runs
  // when the view is destroyed.
  EditorView(::IPluginBase& plug, FUnknown* owner, std::function<void(EditorView*)> onGone,
             FUnknown* hostContext = nullptr);
  EditorView(const EditorView&) = delete;
  EditorView& operator=(const EditorView&) = delete;

  // FUnknown
  tresult queryInterface(const TUID queried, void** obj) override;
  uint32 addRef() override;
  uint32 release() override;

  // IPlugView
  tresult isPlatformTypeSupported(FIDString type) override;
  tresult attached(void* parent, FIDString type) override;
  tresult removed() override;
  tresult onWheel(float distance) override;
  tresult onKeyDown(char16 key, int16 keyCode, int16 modifiers) override;
  tresult onKeyUp(char16 key, int16 keyCode, int16 modifiers) override;
  tresult getSize(ViewRect* size) override;
  tresult onSize(ViewRect* newSize) override;
  tresult onFocus(TBool state) override;
  tresult setFrame(IPlugFrame* frame) override;
  tresult canResize() override;
  tresult checkSizeConstraint(ViewRect* rect) override;

  // IPlugViewContentScaleSupport
  tresult setContentScaleFactor(float factor) override;

  // The plug-in's editor record changed while the view is open (a project was loaded):
  // size and scale follow it.
  void applyEditorState();

  bool isAttached() const { return mSession.IsOpen(); }
  IGraphics* graphics() const { return mSession.Graphics(); }
  // The idle hook and one frame; what the window's timer runs.
  void tick();

 private:
  ~EditorView();
  bool requestHostSize(int w, int h);

  RefCount mRefCount;
  ::IPluginBase& mPlug;
  FUnknown* mOwner;
  std::function<void(EditorView*)> mOnGone;
  FUnknown* mHostContext;  // referenced while the view exists
  IPlugFrame* mFrame = nullptr;
  EditorSession mSession;
  std::unique_ptr<ViewWindow> mWindow;
  // Size last agreed with the host (getSize answer or onSize).
  int mHostW = 0, mHostH = 0;
  bool mInHostResize = false;
  bool mHostGaveScale = false;  // setContentScaleFactor was called
};

}  // namespace vst3
