#pragma once
// The instruction-set paths this machine runs, for tests that cover each of them.

#include <vector>

#include "engine/SimdTypes.h"

// Every path up to the CPU's best, the baseline first.
inline std::vector<simd::Path> pathsHere() {
  std::vector<simd::Path> paths;
  for (int p = 0; p <= static_cast<int>(simd::cpuPath()); ++p)
    paths.push_back(static_cast<simd::Path>(p));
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
