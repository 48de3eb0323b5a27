#pragma once
// The 24 host parameters. The index is the host parameter id and the position of the
// value in every saved state and preset file: never reorder.

#include <array>
#include <cstdint>

enum ParamId : int {
  kMode = 0,
  kPreDelay,
  kSize,
  kDecay,
  kTone,
  kWidth,
  kMix,
  kOutput,
  kBloom,
  kDrift,
  kRadiance,
  kDefinition,
  kOrbit,
  kFreeze,
  kOzariWind,
  kWindTime,
  kReplace,
  kGravity,
  kGravityFreq,
  kFlare,
  kFlareRise,
  kFlareRelease,
  kDualHorizon,
  kHorizonRatio,
  kNumParams
};

enum class ParamKind : int32_t { kEnum = 0, kContinuous = 1, kSwitch = 2 };

struct ParamDef {
  const char* name;
  ParamKind kind;
  double min;
  double max;
  double defaultValue;
  double step;   // display resolution; the quantum of enum and switch rows
  const char* label;
  double shape;  // power-curve exponent; 1.0 is linear
};

// Plain (not normalised) values in ParamId order.
using ParamSnapshot = std::array<double, kNumParams>;

inline constexpr ParamDef kParamDefs[kNumParams] = {
    {"Mode", ParamKind::kEnum, 0, 2, 1, 1, "", 1.0},
    {"Pre-Delay", ParamKind::kContinuous, 0, 250, 20, 0.1, "ms", 1.0},
    {"Size", ParamKind::kContinuous, 0, 100, 50, 0.1, "%", 1.0},
    {"Decay", ParamKind::kContinuous, 0.2, 30, 1.8, 0.01, "s", 3.0},
    {"Tone", ParamKind::kContinuous, 0, 100, 50, 0.1, "%", 1.0},
    {"Width", ParamKind::kContinuous, 0, 200, 100, 0.1, "%", 1.0},
    {"Mix", ParamKind::kContinuous, 0, 100, 30, 0.1, "%", 1.0},
    {"Output", ParamKind::kContinuous, -24, 12, 0, 0.1, "dB", 1.0},
    {"Bloom", ParamKind::kContinuous, 0, 100, 40, 0.1, "%", 1.0},
    {"Drift", ParamKind::kContinuous, 0, 100, 30, 0.1, "%", 1.0},
    {"Radiance", ParamKind::kContinuous, 0, 100, 0, 0.1, "%", 1.0},
    {"Definition", ParamKind::kContinuous, 0, 100, 50, 0.1, "%", 1.0},
    {"Orbit", ParamKind::kContinuous, 0, 100, 40, 0.1, "%", 1.0},
    {"Freeze", ParamKind::kSwitch, 0, 1, 0, 1, "", 1.0},
    {"Ozari Wind", ParamKind::kContinuous, 0, 100, 0, 0.1, "%", 1.0},
    {"Wind Time", ParamKind::kContinuous, 0.5, 12, 3, 0.01, "s", 2.0},
    {"Replace", ParamKind::kContinuous, 0, 100, 0, 0.1, "%", 1.0},
    {"Gravity", ParamKind::kContinuous, 0, 100, 0, 0.1, "%", 1.0},
    {"Gravity Freq", ParamKind::kContinuous, 60, 1200, 250, 1, "Hz", 2.5},
    {"Flare", ParamKind::kSwitch, 0, 1, 0, 1, "", 1.0},
    {"Flare Rise", ParamKind::kContinuous, 10, 4000, 300, 1, "ms", 3.0},
    {"Flare Release", ParamKind::kContinuous, 50, 10000, 1500, 1, "ms", 3.0},
    {"Dual Horizon", ParamKind::kContinuous, 0, 100, 0, 0.1, "%", 1.0},
    {"Horizon Ratio", ParamKind::kContinuous, 1.5, 8, 3, 0.01, "x", 1.5},
};

inline constexpr const char* kModeTexts[3] = {"Cloudy", "Full Sun", "Eclipse"};
inline constexpr const char* kSwitchTexts[2] = {"off", "on"};

// Every parameter at its table default.
constexpr ParamSnapshot defaultSnapshot() {
  ParamSnapshot s{};
  for (int i = 0; i < kNumParams; ++i) s[i] = kParamDefs[i].defaultValue;
  return s;
}

// True when v is finite, within [min, max] and whole where the row's kind requires it:
// the check every stored preset value has to pass.
bool isValidParamValue(int index, double v);

// Index of the parameter whose display name (or its lower-case form without spaces and
// hyphens, or with underscores instead) is `name`; -1 when there is none.
int findParamByName(const char* name);
