#pragma once
// The editor's window on X11: a child of the host's window on a display connection of its
// own. It shows the graphics' backing image (only the region a frame redrew, through shared
// memory where the server offers it), turns X events into the graphics' mouse and key entry
// points, and passes keys the editor has no use for on to the host's window.
//
// It owns no thread and no timer: whoever hosts it watches ConnectionFd() and calls
// OnReadable() when it is readable, and calls DispatchQueued() before each frame. Everything
// runs on the host's UI thread.

#include <functional>
#include <memory>
#include <string>

#include "framework/graphics/IGraphics.h"

class X11Window final : public IGraphicsWindow {
 public:
  // The host's new pixel size for the editor; false when the host refused it.
  using ResizeFunc = std::function<bool(int wPx, int hPx)>;

  // A window inside `parent` (an X window id) at the graphics' backing size, attached to the
  // graphics. Null, with the reason in `error`, when there is no display, the parent does
  // not exist or its visual is not 24-bit true colour.
  static std::unique_ptr<X11Window> Open(unsigned long parent, IGraphics& graphics,
                                         ResizeFunc resize, std::string* error);
  // Detaches from the graphics and frees every X resource, the connection last.
  ~X11Window() override;
  X11Window(const X11Window&) = delete;
  X11Window& operator=(const X11Window&) = delete;

  int ConnectionFd() const;
  // Reads and dispatches everything the server has sent.
  void OnReadable();
  // Dispatches events Xlib has already read (they no longer make the descriptor readable).
  void DispatchQueued();
  // The host gave the editor this size.
  void SetSize(int wPx, int hPx);
  unsigned long WindowId() const;
  bool UsesSharedMemory() const;

  // IGraphicsWindow
  void Present(const IPixelImage* image, const IPixelRect& region) override;
  void SetCursor(ECursor cursor) override;
  void HideCursor(bool hide) override;
  void MoveCursor(float xPx, float yPx) override;
  void ShowTooltip(const char* text, const IPixelRect& near) override;
  bool RequestResize(int wPx, int hPx) override;
  bool GetWorkArea(int& wPx, int& hPx) override;

 private:
  struct Impl;
  explicit X11Window(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> mImpl;
};

// The text of a key as UTF-8 from its X keysym (empty for keys that type nothing).
std::string KeysymToUtf8(unsigned long keysym);
