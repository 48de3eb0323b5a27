#pragma once
// Edits the editor made (main thread), waiting for the next process or flush (audio thread,
// or main thread while inactive) to reach the host as events. One writer, one reader, no
// lock, no allocation after construction.

#include <array>
#include <atomic>
#include <cstdint>

namespace clap {

struct Edit {
  enum Kind : uint8_t { kBegin, kValue, kEnd };
  Kind kind;
  uint32_t param;
  double value;  // plain, for kValue
};

template <int Capacity>
class EditQueue {
  static_assert((Capacity & (Capacity - 1)) == 0, "a power of two");

 public:
  static constexpr int kCapacity = Capacity;

  // False when fewer than `keepFree` slots would stay free (or it is full): the reader is far
  // behind (no host call for thousands of edits).
  bool push(const Edit& e, uint32_t keepFree = 0) {
    const uint32_t w = mWrite.load(std::memory_order_relaxed);
    if (w - mRead.load(std::memory_order_acquire) + keepFree >= Capacity) return false;
    mItems[w & (Capacity - 1)] = e;
    mWrite.store(w + 1, std::memory_order_release);
    return true;
  }
  bool pop(Edit& e) {
    const uint32_t r = mRead.load(std::memory_order_relaxed);
    if (r == mWrite.load(std::memory_order_acquire)) return false;
    e = mItems[r & (Capacity - 1)];
    mRead.store(r + 1, std::memory_order_release);
    return true;
  }
  bool empty() const {
    return mRead.load(std::memory_order_acquire) == mWrite.load(std::memory_order_acquire);
  }

 private:
  std::array<Edit, Capacity> mItems{};
  std::atomic<uint32_t> mWrite{0}, mRead{0};
};

}  // namespace clap
