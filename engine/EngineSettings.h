#pragma once
// What the engine is told, derived once per host block from the 24 parameter values.

#include <cstdint>

#include "core/ParamTable.h"

enum EngineMode : int32_t { kCloudy = 0, kFullSun = 1, kEclipse = 2 };

struct EngineSettings {
  int32_t mode = kFullSun;
  double preDelayMs = 20.0;
  double size = 0.5;
  double decaySeconds = 1.8;
  double tone = 0.5;
  double width = 1.0;
  double mix = 0.3;
  double outputGain = 1.0;  // linear
  double bloom = 0.4;
  double drift = 0.3;
  double radiance = 0.0;
  double definition = 0.5;
  double orbit = 0.4;
  bool freeze = false;
  double wind = 0.0;
  double windTimeSeconds = 3.0;
  double replace = 0.0;
  double gravity = 0.0;
  double gravityFreqHz = 250.0;
  bool flare = false;
  double flareRiseMs = 300.0;
  double flareReleaseMs = 1500.0;
  double dualHorizon = 0.0;
  double horizonRatio = 3.0;
};

// Pure: sanitises every value against its table row (NaN and |v| > 1e12 become the default,
// then clamped) and converts to engine units. No allocation.
void mapSnapshotToSettings(const ParamSnapshot& values, EngineSettings& out);
