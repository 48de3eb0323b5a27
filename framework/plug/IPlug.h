#pragma once
// The base a plug-in class derives from: parameters, editor side, host gestures, state and
// audio. Knows nothing of any plug-in format; a format wrapper drives it.

#include "framework/plug/IPluginBase.h"
#include "framework/plug/IPlugProcessor.h"

class IPlug : public IPluginBase, public IPlugProcessor {
 public:
  // Size of the host state: every parameter as a double, then the 32-bit bypass flag.
  static constexpr int kBypassFlagBytes = 4;

  explicit IPlug(const IPlugConfig& config) : IPluginBase(config) {
    SetLatency(config.latency);
    SetSampleRateRange(config.minSampleRate, config.maxSampleRate);
  }
  ~IPlug() override = default;

  int HostStateSize() const { return NParams() * 8 + kBypassFlagBytes; }

  // The host's saved state: the state hook's bytes followed by the bypass flag.
  bool SaveHostState(IByteChunk& chunk) const;
  // Runs the state-restore hook at position 0, then reads the bypass flag from where it
  // stopped (kept as it is when the chunk ends before). False, with nothing changed, for a
  // chunk too short to hold a single value.
  bool RestoreHostState(const IByteChunk& chunk);
};
