#pragma once
// The host's UI thread: a poll loop over the file descriptors and timers that an editor
// registers through IRunLoop (a host object that never deletes itself; its reference count
// shows leaks), and the frame (PlugFrame.h) that lets the editor ask for a new size.

#include <chrono>
#include <functional>
#include <vector>

#include "framework/vst3/Vst3RunLoop.h"
#include "framework/vst3/Vst3View.h"
#include "tools/host/HostObjects.h"
#include "tools/host/editor/PlugFrame.h"

namespace host::editor {

class RunLoop : public HostObject<vst3::IRunLoop> {
 public:
  using Clock = std::chrono::steady_clock;

  tresult registerEventHandler(vst3::IEventHandler* handler, vst3::FileDescriptor fd) override;
  tresult unregisterEventHandler(vst3::IEventHandler* handler) override;
  tresult registerTimer(vst3::ITimerHandler* handler, vst3::TimerInterval ms) override;
  tresult unregisterTimer(vst3::ITimerHandler* handler) override;

  // The host's own descriptor (its X connection), served first on every turn: when it is
  // readable, or when `queued` says input already read is waiting.
  void watchOwn(int fd, std::function<void()> onReadable, std::function<bool()> queued = nullptr);
  // Serves descriptors and timers until `ms` have passed.
  void runFor(int ms);
  // Serves until nothing arrived for `quietMs` and at least two timer periods went by, or
  // `limitMs` passed; for letting the editor take in an input event and draw.
  void settle(int quietMs = 40, int limitMs = 2000);

  int eventHandlers() const { return static_cast<int>(mFds.size()); }
  int timers() const { return static_cast<int>(mTimers.size()); }
  // Calls made into the editor since the start.
  long fdCalls = 0, timerCalls = 0;
  // Registrations refused (bad arguments, a handler registered twice).
  int refused = 0;

 private:
  struct Fd {
    vst3::IEventHandler* handler;
    int fd;
  };
  struct Timer {
    vst3::ITimerHandler* handler;
    Clock::duration interval;
    Clock::time_point due;
  };
  // One turn: wait at most until `until` for a descriptor or a due timer; true when a
  // descriptor of the editor was served.
  bool turn(Clock::time_point until);

  std::vector<Fd> mFds;
  std::vector<Timer> mTimers;
  int mOwnFd = -1;
  std::function<void()> mOwnReadable;
  std::function<bool()> mOwnQueued;
};

}  // namespace host::editor
