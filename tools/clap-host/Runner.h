#pragma once
// Drives one active instance: blocks of a size pattern on an audio thread of the host's own,
// parameter values at exact frames, 32- or 64-bit buffers, separate or shared in and out.

#include <cstdint>
#include <vector>

#include "tools/clap-host/HostSide.h"
#include "tools/clap-host/Wav.h"

namespace clap_host_tool {

struct TimedValue {
  int64_t frame;  // absolute, from the first frame of the render
  clap_id id;
  double value;
};

struct RenderSetup {
  std::vector<uint32_t> blocks = {512};  // sizes, repeated
  std::vector<TimedValue> changes;       // sorted by frame
  bool use64 = false;
  bool inPlace = false;
  int64_t extraFrames = 0;  // rendered after the input (silence in)
};

inline RenderSetup inBlocks(std::vector<uint32_t> sizes) {
  RenderSetup s;
  s.blocks = std::move(sizes);
  return s;
}

struct RenderResult {
  Audio out;
  std::vector<int32_t> statuses;  // one per block
  OutputEvents events;
  bool ok = true;
};

class Runner {
 public:
  explicit Runner(Host& host) : mHost(host) {}
  ~Runner() { deactivate(); }
  bool activate(double rate, uint32_t maxFrames);
  void deactivate();
  bool active() const { return mActive; }
  // Values before the first block, through params.flush.
  void flush(const std::vector<std::pair<clap_id, double>>& values, OutputEvents* out = nullptr);
  RenderResult render(const Audio& in, const RenderSetup& setup);
  // clap_plugin.reset on the audio thread.
  void reset();

 private:
  Host& mHost;
  bool mActive = false;
  uint32_t mMaxFrames = 0;
};

// Deterministic test signals.
Audio noiseBurst(double rate, int frames, int burstFrames, uint32_t seed = 1);
Audio silence(double rate, int frames);
// Largest absolute difference; infinity when the shapes differ.
double maxDifference(const Audio& a, const Audio& b);
bool bitIdentical(const Audio& a, const Audio& b);
bool allFinite(const Audio& a);

}  // namespace clap_host_tool
