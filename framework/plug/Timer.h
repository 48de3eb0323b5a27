#pragma once
// The idle timer. It does not own a thread or an OS timer: whatever hosts the editor drives
// it (the host's run-loop timer on Linux, a window timer on Windows) by calling Tick() on the
// UI thread. With no editor open nothing ticks, and nothing needs to.

#include <functional>
#include <utility>

class Timer {
 public:
  using Callback = std::function<void()>;

  Timer(Callback callback, int intervalMs) : mCallback(std::move(callback)), mIntervalMs(intervalMs) {}
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  int IntervalMs() const { return mIntervalMs; }
  // Stopped timers ignore ticks (e.g. while the editor is being torn down).
  void Start() { mRunning = true; }
  void Stop() { mRunning = false; }
  bool IsRunning() const { return mRunning; }

  // One period elapsed (UI thread).
  void Tick() {
    if (mRunning && mCallback) mCallback();
  }

 private:
  Callback mCallback;
  int mIntervalMs;
  bool mRunning = true;
};
