#pragma once
// The Dual Horizon network: an 8-line sibling of the late network without in-line
// allpasses, fed by the summed voices and tuned to a longer decay behind the main one.

#include "engine/FeedbackNetwork.h"

struct HorizonNetworkTraits {
  static constexpr int kLines = 8;
  static constexpr bool kHasAllpasses = false;
  // 1/sqrt(8) makes the 8-point Hadamard orthonormal.
  static constexpr float kS = 0.35355339059327373f;
  static constexpr float kSigns[8] = {-kS, kS, -kS, kS, -kS, -kS, -kS, -kS};
  // 23.7 .. 67.3 ms.
  static void baseDelaysSeconds(double out[8]);

  static constexpr double kInitialDelayScale = 1.0;
  static constexpr double kInitialDecaySeconds = 1.8;
  static constexpr double kInitialDampRefSeconds = 0.75;
  static constexpr double kInitialDampFloor = 0.25;
  static constexpr double kInitialBassMultiplier = 1.3;
  static constexpr double kInitialDepthMs = 0.6;
  static constexpr double kInitialRateHz = 0.3;
};

extern template class FeedbackNetwork<HorizonNetworkTraits>;

class HorizonNetwork : public FeedbackNetwork<HorizonNetworkTraits> {
 public:
  // Once per block from the engine's settings: decay = decaySeconds x horizonRatio
  // (ratio 1.5..8, decay 0.3..120 s), the delay scale from Size (0..1), the damping
  // reference from that decay, floor 0.25, and its own fixed modulation.
  void configure(double decaySeconds, double horizonRatio, double size);
};
