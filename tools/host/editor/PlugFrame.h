#pragma once
// The window around the view. resizeView resizes the host's window (through the callback)
// and answers the view with onSize, inside the call, as hosts usually do. A host object
// that never deletes itself; its reference count shows leaks.

#include <atomic>
#include <functional>

#include "framework/vst3/Vst3RunLoop.h"
#include "framework/vst3/Vst3View.h"

namespace host::editor {

class PlugFrame : public vst3::IPlugFrame {
 public:
  // Without a run loop (Windows) the view ticks with a timer of its own.
  PlugFrame() = default;
  explicit PlugFrame(vst3::IRunLoop& loop) : mLoop(&loop) {}

  vst3::tresult queryInterface(const vst3::TUID queried, void** obj) override;
  vst3::uint32 addRef() override { return ++refs; }
  vst3::uint32 release() override { return --refs; }
  vst3::tresult resizeView(vst3::IPlugView* view, vst3::ViewRect* newSize) override;

  int extraRefs() const { return static_cast<int>(refs.load()) - 1; }
  std::function<void(int, int)> onResize;  // the host's window gets the new pixel size
  int resizeRequests = 0;
  std::atomic<vst3::uint32> refs{1};

 private:
  vst3::IRunLoop* mLoop = nullptr;
};

}  // namespace host::editor
