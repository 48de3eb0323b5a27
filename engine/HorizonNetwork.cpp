/*
 * Maps the engine's decay, ratio and size settings onto the shared feedback network's setters and
 * supplies its eight line delays in seconds.
 */
#include "engine/HorizonNetwork.h"

#include "engine/FeedbackNetworkImpl.h"

void HorizonNetworkTraits::baseDelaysSeconds(double out[8]) {
  static constexpr double kMs[8] = {23.7, 29.3, 34.1, 41.3, 47.9, 53.7, 61.1, 67.3};
  for (int i = 0; i < 8; ++i) out[i] = kMs[i] * 0.001;
}

template class FeedbackNetwork<HorizonNetworkTraits>;

void HorizonNetwork::configure(double decaySecondsValue, double horizonRatio, double size) {
  const double decay =
      dsp::clamp(decaySecondsValue * dsp::clamp(horizonRatio, 1.5, 8.0), 0.3, 120.0);
  setDecay(decay);
  const double sizeScale = (size * size * 0.5 + size * 0.5) * 1.7 + 0.3;
  // Size 0 gives 0.405; Size 1 gives 2.7, which the clamp cuts to 2.5.
  setDelayScale(dsp::clamp(sizeScale * 1.35, 0.3, 2.5));
  setDamping(dsp::clamp(0.35 * decay, 0.5, 8.0), 0.25, bassMultiplier);
  setModulation(1.2, 0.35);
}
