/*
 * Gates the eight-wide paths behind a global switch and the CPU's AVX2 support; builds without
 * those paths report false.
 */
#include "engine/SimdTypes.h"

#include <atomic>

namespace simd {
namespace {
std::atomic<bool> gWideAllowed{true};
}  // namespace

bool wideLanesAvailable() {
#if CORVANE_WIDE_LANES
  return gWideAllowed.load(std::memory_order_relaxed) && __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

void allowWideLanes(bool allowed) { gWideAllowed.store(allowed, std::memory_order_relaxed); }

}  // namespace simd
