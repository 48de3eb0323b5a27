#include "engine/SimdTypes.h"

#include <atomic>

namespace simd {
namespace {
std::atomic<bool> gWideAllowed{true};
}  // namespace

bool wideLanesAvailable() {
#if defined(__x86_64__) || defined(__i386__)
  return gWideAllowed.load(std::memory_order_relaxed) && __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

void allowWideLanes(bool allowed) { gWideAllowed.store(allowed, std::memory_order_relaxed); }

}  // namespace simd
