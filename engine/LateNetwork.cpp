#include "engine/LateNetwork.h"

#include "engine/FeedbackNetworkImpl.h"

void LateNetworkTraits::baseDelaysSeconds(double out[16]) {
  // Roughly exponential spacing from 16 ms with a little deterministic jitter; each line at
  // least 0.4 ms longer than the one before.
  double a = 0.0;
  for (int i = 0; i < 16; ++i) {
    a += 0.4;
    const double q = std::sin(5.17 * i + 0.9);
    const double d = 15.0 * std::pow(5.2, (0.22 * q + i + 0.5) / 16.0);
    a = std::max(a, d);
    out[i] = a * 0.001;
  }
}

template class FeedbackNetwork<LateNetworkTraits>;
