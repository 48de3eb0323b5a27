#include "engine/AllpassChain4.h"

#include <algorithm>

#include "engine/DspCommon.h"

void AllpassChain4::allocate(int m) {
  m = std::max(m, 1);
  const int size = dsp::nextPowerOfTwo(m + 2 < 4 ? 12 : m + 10);
  for (Allpass& a : sections) {
    a.ring.assign(static_cast<size_t>(size), 0.0f);
    a.mask = size - 1;
    a.writeIndex = 0;
    a.maxDelay = m;
    a.delay = m;
  }
}

void AllpassChain4::setDelays(const int delays[kSections], float g) {
  for (int k = 0; k < kSections; ++k)
    sections[k].delay = delays[k] > 0 ? std::min(sections[k].maxDelay, delays[k]) : 1;
  setGain(g);
}

void AllpassChain4::setGain(float g) {
  // NaN would poison the rings for good; keep the last gain instead.
  if (g != g) return;
  const float clamped = static_cast<float>(dsp::clamp(g, -0.95, 0.95));
  for (Allpass& a : sections) a.gain = clamped;
}

void AllpassChain4::reset() {
  for (Allpass& a : sections) {
    std::fill(a.ring.begin(), a.ring.end(), 0.0f);
    a.writeIndex = 0;
  }
}

float AllpassChain4::process(float x) {
  if (sections[0].ring.empty()) return x;  // not allocated: a wire
  for (Allpass& a : sections) {
    const int w = a.writeIndex;
    const float v = a.ring[(w - a.delay - 1) & a.mask];
    const float u = a.gain * v + x;
    a.ring[w] = u;
    a.writeIndex = (w + 1) & a.mask;
    x = v - a.gain * u;
  }
  return x;
}

void AllpassChain4::processBlock(float* x, int numFrames) {
  if (sections[0].ring.empty()) return;
  for (Allpass& a : sections) {
    const int size = a.mask + 1;
    float* ring = a.ring.data();
    const float g = a.gain;
    for (int done = 0; done < numFrames;) {
      const int w = a.writeIndex;
      const int r = (w - a.delay - 1) & a.mask;
      // A stretch reads only samples written before it and wraps neither index.
      const int len = std::min({numFrames - done, a.delay + 1, size - w, size - r});
      float* y = x + done;
      for (int k = 0; k < len; ++k) {
        const float v = ring[r + k];
        const float u = g * v + y[k];
        ring[w + k] = u;
        y[k] = v - g * u;
      }
      a.writeIndex = (w + len) & a.mask;
      done += len;
    }
  }
}
