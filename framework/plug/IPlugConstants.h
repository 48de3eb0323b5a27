#pragma once
// Small shared facts of the plug-in framework.

// Who changed a parameter, as the editor-side hook is told.
enum EParamSource {
  kReset = 0,
  kHost = 1,
  kPresetRecall = 2,
  kUI = 3,
  kDelegate = 4,
  kRecompile = 5,
  kUnknown = 6,
  kNumParamSources
};

inline constexpr const char* kParamSourceNames[kNumParamSources] = {
    "Reset", "Host", "Preset", "UI", "Editor Delegate", "Recompile", "Unknown"};

inline const char* ParamSourceName(EParamSource source) {
  return source >= 0 && source < kNumParamSources ? kParamSourceNames[source] : "Unknown";
}

// The idle hook runs this often (UI thread).
inline constexpr int kIdleIntervalMs = 20;

// The framework handles at most stereo buses; wrappers clamp what hosts announce.
inline constexpr int kMaxBusChannels = 2;
