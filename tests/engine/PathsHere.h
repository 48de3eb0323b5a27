#pragma once
// The instruction-set paths this machine runs, for tests that cover each of them.

#include <vector>

#include "engine/SimdTypes.h"

// Every path the CPU runs, the baseline first.
inline std::vector<simd::Path> pathsHere() {
  std::vector<simd::Path> paths;
  for (simd::Path p : {simd::Path::Sse2, simd::Path::Avx2, simd::Path::Avx2Fma, simd::Path::Avx512})
    if (simd::cpuRuns(p)) paths.push_back(p);
  return paths;
}

// The paths without fused operations: their block code rounds exactly as the
// sample-by-sample code does.
inline std::vector<simd::Path> unfusedPathsHere() {
  std::vector<simd::Path> paths;
  for (simd::Path p : pathsHere())
    if (p == simd::unfused(p)) paths.push_back(p);
  return paths;
}

// What prepare() picks while it lives.
struct ForcedPath {
  explicit ForcedPath(simd::Path p) { simd::forcePath(p); }
  ~ForcedPath() { simd::clearForcedPath(); }
  ForcedPath(const ForcedPath&) = delete;
  ForcedPath& operator=(const ForcedPath&) = delete;
};
