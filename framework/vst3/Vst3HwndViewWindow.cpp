// The editor's native view on Windows: a child window of the host's HWND. Its own
// WM_TIMER on the host's UI thread gives the idle hook and the frames, so no run loop of
// the host is needed.
#include <cstring>

#include "framework/graphics/win/HwndWindow.h"
#include "framework/plug/IPlugConstants.h"
#include "framework/vst3/Vst3EditorView.h"

namespace vst3 {

namespace {

class HwndViewWindow final : public ViewWindow {
 public:
  ~HwndViewWindow() override { close(); }

  bool open(void* parent, IGraphics& graphics, IPlugFrame*,
            const ViewCallbacks& callbacks) override {
    std::string error;
    mWindow = HwndWindow::Open(parent, graphics, callbacks.requestResize, callbacks.tick,
                               kIdleIntervalMs, &error, callbacks.monitorScale);
    if (!mWindow) return false;
    // The monitor's scale, now that the window exists to be resized.
    if (callbacks.monitorScale) callbacks.monitorScale(mWindow->MonitorScale());
    return true;
  }

  void close() override { mWindow.reset(); }

  void setSize(int wPx, int hPx) override {
    if (mWindow) mWindow->SetSize(wPx, hPx);
  }

 private:
  std::unique_ptr<HwndWindow> mWindow;
};

}  // namespace

bool isSupportedPlatformType(FIDString type) {
  return type && std::strcmp(type, kPlatformTypeHWND) == 0;
}

std::unique_ptr<ViewWindow> makeViewWindow(FIDString type) {
  if (!isSupportedPlatformType(type)) return nullptr;
  return std::make_unique<HwndViewWindow>();
}

}  // namespace vst3
