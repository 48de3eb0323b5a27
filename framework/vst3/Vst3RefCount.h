#pragma once
// The reference count of the plug-in's own interface objects: starts at the one reference
// its creator hands over; atomic, any thread.

#include <atomic>

#include "framework/vst3/Vst3Base.h"

namespace vst3 {

class RefCount {
 public:
  uint32 add() { return mCount.fetch_add(1, std::memory_order_relaxed) + 1; }
  // The new count: at 0 the owner deletes itself.
  uint32 drop() { return mCount.fetch_sub(1, std::memory_order_acq_rel) - 1; }

 private:
  std::atomic<uint32> mCount{1};
};

}  // namespace vst3
