#pragma once
// The editor view and the host frame around it. Every call on the UI thread.

#include "framework/vst3/Vst3Base.h"

#pragma pack(push, 16)

namespace vst3 {

struct ViewRect {
  int32 left, top, right, bottom;
};
static_assert(sizeof(ViewRect) == 16);

inline constexpr const char* kPlatformTypeHWND = "HWND";
inline constexpr const char* kPlatformTypeX11EmbedWindowID = "X11EmbedWindowID";
inline constexpr const char* kEditorViewType = "editor";

class IPlugFrame;

class IPlugView : public FUnknown {
 public:
  static constexpr Uid iid = Uid::fromWords(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29);
  virtual tresult isPlatformTypeSupported(FIDString type) = 0;
  // Create the native child view inside parent (HWND, or an X11 window id).
  virtual tresult attached(void* parent, FIDString type) = 0;
  // Destroy the native view and unregister run-loop handlers.
  virtual tresult removed() = 0;
  virtual tresult onWheel(float distance) = 0;
  // kResultTrue only when the key was consumed.
  virtual tresult onKeyDown(char16 key, int16 keyCode, int16 modifiers) = 0;
  virtual tresult onKeyUp(char16 key, int16 keyCode, int16 modifiers) = 0;
  virtual tresult getSize(ViewRect* size) = 0;
  virtual tresult onSize(ViewRect* newSize) = 0;
  virtual tresult onFocus(TBool state) = 0;
  virtual tresult setFrame(IPlugFrame* frame) = 0;
  virtual tresult canResize() = 0;
  virtual tresult checkSizeConstraint(ViewRect* rect) = 0;
};

class IPlugFrame : public FUnknown {
 public:
  static constexpr Uid iid = Uid::fromWords(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);
  // The host calls onSize back, usually inside this call.
  virtual tresult resizeView(IPlugView* view, ViewRect* newSize) = 0;
};

// On the view object; the host's UI scale (e.g. 1.5).
class IPlugViewContentScaleSupport : public FUnknown {
 public:
  static constexpr Uid iid = Uid::fromWords(0x65ED9690, 0x8AC44525, 0x8AADEF7A, 0x72EA703F);
  virtual tresult setContentScaleFactor(float factor) = 0;
};

}  // namespace vst3

#pragma pack(pop)
