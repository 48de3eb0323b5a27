/*
 * Keeps one process-wide atomic beside the CPU probes that pick a path. A forced path and an
 * environment request share one check, and the CPU is queried again on every call, so nothing is
 * cached and a caller must store the result it builds for.
 */
#include "engine/SimdTypes.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace simd {
namespace {
// Lies outside Path's values 0 to 3, so one atomic int holds both the path and its absence.
constexpr int kNotForced = -1;
std::atomic<int> gForced{kNotForced};

// Indexed by Path's value, so the order must match the enum: "avx2fma" at 2 is Path::Avx2Fma.
const char* const kNames[] = {"sse2", "avx2", "avx2fma", "avx512"};

Path ifCpuRuns(Path p) { return cpuRuns(p) ? p : cpuPath(); }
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

bool cpuRuns(Path p) {
#if CORVANE_WIDE_LANES
  // Fills the data __builtin_cpu_supports reads, which a call from a static initialiser could
  // otherwise find unset.
  __builtin_cpu_init();
  switch (p) {
    case Path::Sse2: return true;
    case Path::Avx2: return __builtin_cpu_supports("avx2");
    case Path::Avx2Fma: return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    case Path::Avx512:
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") &&
             __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
             __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw");
  }
  return false;
#else
  return p == Path::Sse2;
#endif
}

Path cpuPath() {
  // Widest first, because the first match wins.
  for (Path p : {Path::Avx2Fma, Path::Avx2})
    if (cpuRuns(p)) return p;
  return Path::Sse2;
}

Path preferredPath() {
  const int forced = gForced.load(std::memory_order_relaxed);
  if (forced != kNotForced) return ifCpuRuns(static_cast<Path>(forced));
  Path requested;
  // An unset variable gives null, which parsePath rejects, so requested is read only after it was
  // written.
  if (parsePath(std::getenv("CORVANE_SIMD"), requested)) return ifCpuRuns(requested);
  return cpuPath();
}

void forcePath(Path p) { gForced.store(static_cast<int>(p), std::memory_order_relaxed); }
void clearForcedPath() { gForced.store(kNotForced, std::memory_order_relaxed); }

}  // namespace simd
