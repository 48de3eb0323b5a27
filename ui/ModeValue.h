#pragma once
// The Mode a normalised Mode value shows, for every control bound to it.

#include <algorithm>
#include <cmath>

namespace ozariui {

// lround(value * 2), halves away from zero, held to 0..2.
inline int ModeFromNormalized(double normalized) {
  return static_cast<int>(std::clamp(std::lround(normalized * 2.0), 0L, 2L));
}

}  // namespace ozariui
