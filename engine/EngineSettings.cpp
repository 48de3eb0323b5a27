/*
 * Turns one raw parameter snapshot into engine settings, first forcing each value into its table
 * range, then converting units from that cleaned copy alone.
 */
#include "engine/EngineSettings.h"

#include <cmath>

namespace {
double sanitise(const ParamSnapshot& values, int i) {
  const ParamDef& d = kParamDefs[i];
  double v = values[i];
  // NaN fails both comparisons in the clamp below and would pass straight through, so it is
  // replaced first.
  if (std::isnan(v) || v > 1e12 || v < -1e12) v = d.defaultValue;
  return v < d.min ? d.min : (d.max < v ? d.max : v);
}
}  // namespace

void mapSnapshotToSettings(const ParamSnapshot& values, EngineSettings& out) {
  double v[kNumParams];
  for (int i = 0; i < kNumParams; ++i) v[i] = sanitise(values, i);

  // Adding 0.5 before truncation rounds to the nearest mode: 1.6 becomes 2.
  int mode = static_cast<int>(v[kMode] + 0.5);
  out.mode = mode < 0 ? 0 : (mode > 2 ? 2 : mode);
  out.preDelayMs = v[kPreDelay];
  out.size = v[kSize] * 0.01;
  out.decaySeconds = v[kDecay];
  out.tone = v[kTone] * 0.01;
  out.width = v[kWidth] * 0.01;
  out.mix = v[kMix] * 0.01;
  // Decibels to linear amplitude: 0 gives 1.0, -20 gives 0.1.
  out.outputGain = std::pow(10.0, v[kOutput] * 0.05);
  out.bloom = v[kBloom] * 0.01;
  out.drift = v[kDrift] * 0.01;
  out.radiance = v[kRadiance] * 0.01;
  out.definition = v[kDefinition] * 0.01;
  out.orbit = v[kOrbit] * 0.01;
  // Exactly 0.5 counts as off.
  out.freeze = v[kFreeze] > 0.5;
  out.wind = v[kOzariWind] * 0.01;
  out.windTimeSeconds = v[kWindTime];
  out.replace = v[kReplace] * 0.01;
  out.gravity = v[kGravity] * 0.01;
  out.gravityFreqHz = v[kGravityFreq];
  out.flare = v[kFlare] > 0.5;
  out.flareRiseMs = v[kFlareRise];
  out.flareReleaseMs = v[kFlareRelease];
  out.dualHorizon = v[kDualHorizon] * 0.01;
  out.horizonRatio = v[kHorizonRatio];
}
