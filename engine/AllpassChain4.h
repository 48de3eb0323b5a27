#pragma once
// Four Schroeder allpasses in series, one chain per channel: the input diffuser of a voice.
// Each section delays by delay + 1 samples. Cost per sample: four ring reads and writes and
// eight multiply-adds (four samples at once in processBlock()). Allocates only in allocate().

#include <vector>

#include "engine/SimdTypes.h"

struct Allpass {
  std::vector<float> ring;  // power-of-two size
  int mask = 0;
  int writeIndex = 0;
  int maxDelay = 1;
  int delay = 1;
  float gain = 0.0f;
};

class AllpassChain4 {
 public:
  static constexpr int kSections = 4;

  // Rings for delays up to maxDelay samples (at least 1), zeroed. Not for the audio thread.
  void allocate(int maxDelay);
  // Delays in samples (clamped to maxDelay; 0 or less gives 1), gain clamped to +-0.95.
  void setDelays(const int delays[kSections], float gain);
  void setGain(float gain);
  void reset();
  float process(float x);
  // numFrames samples in place, bit-identical to as many process() calls: eight samples at a
  // time through all four sections with AVX2 (every delay at least 7), four (at least 3),
  // else section by section over stretches no longer than its delay, which carry no feedback
  // inside.
  void processBlock(float* x, int numFrames);
  // The same from in to out (equal or not overlapping at all).
  void processBlock(const float* in, float* out, int numFrames);

  Allpass sections[kSections];
  bool ringsClear = true;  // nothing written since the rings were last zeroed
  simd::Path path = simd::Path::Sse2;  // set by allocate() from the CPU

 private:
  void blockBySection(float* x, int numFrames);
};
