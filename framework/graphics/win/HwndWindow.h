#pragma once
// The editor's window on Windows: a child of the host's window. A WM_TIMER on the UI
// thread ticks the idle hook and the frames; WM_PAINT shows the graphics' backing image
// (the region a frame redrew is invalidated). Mouse and wheel messages go to the
// graphics' entry points with modifiers, the mouse is captured during a press, cursors
// and tooltips are native, and the framework's text box becomes a native single-line
// EDIT control while it is open (Enter commits, Escape cancels). The window is per-monitor
// DPI aware; the monitor's scale is used until the host gives one.

#include <functional>
#include <memory>
#include <string>

#include "framework/graphics/IGraphics.h"

class HwndWindow final : public IGraphicsWindow {
 public:
  // The host's new pixel size for the editor; false when the host refused it.
  using ResizeFunc = std::function<bool(int wPx, int hPx)>;
  // What each timer tick runs (the idle hook and a frame).
  using TickFunc = std::function<void()>;

  // Where the monitor's scale goes when it changes (DPI / 96); without one the window sets
  // the graphics' screen scale itself, at once and on every change, unless another scale
  // was set.
  using ScaleFunc = std::function<void(float scale)>;

  // A window inside `parent` (an HWND) at the graphics' backing size, attached to the
  // graphics, ticking every intervalMs. Null, with the reason in `error`, when the window
  // cannot be made. With a ScaleFunc the caller asks MonitorScale() once it holds the window.
  static std::unique_ptr<HwndWindow> Open(void* parent, IGraphics& graphics, ResizeFunc resize,
                                          TickFunc tick, int intervalMs, std::string* error,
                                          ScaleFunc monitorScale = nullptr);
  // Stops the timer, detaches from the graphics and destroys the window.
  ~HwndWindow() override;
  HwndWindow(const HwndWindow&) = delete;
  HwndWindow& operator=(const HwndWindow&) = delete;

  // The host gave the editor this size.
  void SetSize(int wPx, int hPx);
  void* Handle() const;
  // The native text box while the framework's text entry is open, else null.
  void* TextEntryHandle() const;
  // Pixels per layout unit the monitor asks for (DPI / 96).
  float MonitorScale() const;

  // IGraphicsWindow
  void Present(const IPixelImage* image, const IPixelRect& region) override;
  void SetCursor(ECursor cursor) override;
  void HideCursor(bool hide) override;
  void MoveCursor(float xPx, float yPx) override;
  void ShowTooltip(const char* text, const IPixelRect& anchor) override;
  bool RequestResize(int wPx, int hPx) override;
  bool GetWorkArea(int& wPx, int& hPx) override;
  void* GetNativeHandle() override { return Handle(); }

  struct Impl;

 private:
  explicit HwndWindow(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> mImpl;
};
