#include "engine/SimdTypes.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace simd {
namespace {
constexpr int kNotForced = -1;
std::atomic<int> gForced{kNotForced};

const char* const kNames[] = {"sse2", "avx2", "avx2fma", "avx512"};

Path clampToCpu(Path p) {
  const Path best = cpuPath();
  return static_cast<int>(p) <= static_cast<int>(best) ? p : best;
}
}  // namespace

const char* pathName(Path p) { return kNames[static_cast<int>(p)]; }

bool parsePath(const char* text, Path& out) {
  if (!text) return false;
  for (int k = 0; k < 4; ++k)
    if (std::strcmp(text, kNames[k]) == 0) {
      out = static_cast<Path>(k);
      return true;
    }
  return false;
}

Path cpuPath() {
#if CORVANE_WIDE_LANES
  __builtin_cpu_init();
  if (!__builtin_cpu_supports("avx2")) return Path::Sse2;
  if (!__builtin_cpu_supports("fma")) return Path::Avx2;
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
      __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw"))
    return Path::Avx512;
  return Path::Avx2Fma;
#else
  return Path::Sse2;
#endif
}

Path preferredPath() {
  const int forced = gForced.load(std::memory_order_relaxed);
  if (forced != kNotForced) return clampToCpu(static_cast<Path>(forced));
  Path requested;
  if (parsePath(std::getenv("CORVANE_SIMD"), requested)) return clampToCpu(requested);
  return cpuPath();
}

void forcePath(Path p) { gForced.store(static_cast<int>(p), std::memory_order_relaxed); }
void clearForcedPath() { gForced.store(kNotForced, std::memory_order_relaxed); }

}  // namespace simd
