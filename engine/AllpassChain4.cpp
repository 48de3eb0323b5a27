/*
 * Sends samples through four allpass sections in series, each with its own ring, delay and write
 * index. allocate() has to run first; until then processing passes its input through. process()
 * takes one sample through all the sections, while processBlock() chooses a vector width from the
 * shortest delay or falls back to one section at a time. Both leave the rings and write indices in
 * the same state, so calls to them can be mixed.
 */
#include "engine/AllpassChain4.h"

#include <algorithm>
#include <cstring>

#include "engine/DspCommon.h"
#include "engine/SimdTypes.h"

namespace {

using simd::F4;
using simd::load4;
using simd::store4;

}  // namespace

void AllpassChain4::allocate(int m) {
  path = simd::preferredPath();
  m = std::max(m, 1);
  // The furthest read lies m + 1 slots behind the write, so the ring must be longer than that; a
  // power of two lets the mask do the wrapping. For m = 100, 110 is rounded up to 128.
  const int size = dsp::nextPowerOfTwo(m + 2 < 4 ? 12 : m + 10);
  for (Allpass& a : sections) {
    a.ring.assign(static_cast<size_t>(size), 0.0f);
    a.mask = size - 1;
    a.writeIndex = 0;
    a.maxDelay = m;
    a.delay = m;
  }
  ringsClear = true;
}

void AllpassChain4::setDelays(const int delays[kSections], float g) {
  // The ring contents stay, so a new delay moves the read point at once, with no fade from the old
  // one.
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
  dsp::zeroRings(ringsClear, {&sections[0].ring, &sections[1].ring, &sections[2].ring,
                              &sections[3].ring});
  // Delays and gains survive a reset.
  for (Allpass& a : sections) a.writeIndex = 0;
}

float AllpassChain4::process(float x) {
  if (sections[0].ring.empty()) return x;  // not allocated: a wire
  ringsClear = false;
  for (Allpass& a : sections) {
    const int w = a.writeIndex;
    // The mask also wraps negative indices: w = 0, delay 1 and mask 15 give -2 & 15 = 14.
    const float v = a.ring[(w - a.delay - 1) & a.mask];
    // The ring stores the input plus feedback, not the output. With gain 0.5 and an empty ring, an
    // input of 1 stores 1 and gives -0.5; when that 1 is read back with no new input, 0.5 is
    // stored and the output is 0.75.
    const float u = a.gain * v + x;
    a.ring[w] = u;
    a.writeIndex = (w + 1) & a.mask;
    x = v - a.gain * u;
  }
  return x;
}

namespace {

// The four sections over numFrames samples, W at a time (every delay at least W - 1, so W
// samples read only what earlier samples wrote), the vector held in registers. Segments end
// where any ring index reaches its ring end. The lanes compute what process() does.
template <class V, int W>
[[gnu::always_inline]] inline void runSections(Allpass* sections, const float* in, float* x,
                                               int numFrames) {
  constexpr int kSections = AllpassChain4::kSections;
  float* ring[kSections];
  float gain[kSections];
  int w[kSections], r[kSections], mask[kSections];
  for (int s = 0; s < kSections; ++s) {
    Allpass& a = sections[s];
    ring[s] = a.ring.data();
    gain[s] = a.gain;
    mask[s] = a.mask;
    w[s] = a.writeIndex;
    r[s] = (a.writeIndex - a.delay - 1) & a.mask;
  }
  for (int done = 0; done < numFrames;) {
    // All sections advance by the same len, so the index nearest its ring end limits them all. In
    // a ring of 16, w = 14 and r = 12 allow 2 samples.
    int len = numFrames - done;
    for (int s = 0; s < kSections; ++s)
      len = std::min({len, mask[s] + 1 - w[s], mask[s] + 1 - r[s]});
    const float* src = in + done;
    float* y = x + done;
    int k = 0;
    for (; k + W <= len; k += W) {
      V v;
      std::memcpy(&v, src + k, sizeof v);
#pragma GCC unroll 4
      for (int s = 0; s < kSections; ++s) {
        V read;
        // Read before the store below: at delay W - 1 these slots end just before the first one
        // written.
        std::memcpy(&read, ring[s] + r[s] + k, sizeof read);
        const V u = gain[s] * read + v;
        std::memcpy(ring[s] + w[s] + k, &u, sizeof u);
        v = read - gain[s] * u;
      }
      std::memcpy(y + k, &v, sizeof v);
    }
    // Finishes what is left of the segment, fewer than W samples, one at a time.
    for (; k < len; ++k) {
      float v = src[k];
      for (int s = 0; s < kSections; ++s) {
        const float read = ring[s][r[s] + k];
        const float u = gain[s] * read + v;
        ring[s][w[s] + k] = u;
        v = read - gain[s] * u;
      }
      y[k] = v;
    }
    for (int s = 0; s < kSections; ++s) {
      // An index that has just reached the ring size becomes 0 here.
      w[s] = (w[s] + len) & mask[s];
      r[s] = (r[s] + len) & mask[s];
    }
    done += len;
  }
  // Read positions need no saving, as they follow from the write index and the delay.
  for (int s = 0; s < kSections; ++s) sections[s].writeIndex = w[s];
}

}  // namespace

void AllpassChain4::processBlock(float* x, int numFrames) { processBlock(x, x, numFrames); }

void AllpassChain4::processBlock(const float* in, float* out, int numFrames) {
  if (numFrames <= 0) return;
  if (sections[0].ring.empty()) {
    if (in != out) std::copy(in, in + numFrames, out);
    return;
  }
  ringsClear = false;
  // One loop runs all four sections, so the shortest delay decides for the whole chain.
  int shortest = sections[0].delay;
  for (const Allpass& a : sections) shortest = std::min(shortest, a.delay);
#if CORVANE_WIDE_LANES
  if (simd::isWide(path) && shortest >= 7) {
    Allpass* s = sections;
    simd::runWide(path, [=]() __attribute__((always_inline)) {
      runSections<simd::F8, 8>(s, in, out, numFrames);
    });
    return;
  }
#endif
  if (shortest >= 3) {
    runSections<F4, 4>(sections, in, out, numFrames);
  } else {
    if (in != out) std::copy(in, in + numFrames, out);
    blockBySection(out, numFrames);
  }
}

void AllpassChain4::blockBySection(float* x, int numFrames) {
  // The whole block passes one section before the next starts. That matches process(), because a
  // section depends only on its own ring and its input.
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
      // Stored after every stretch because the next one derives both indices from it; a delay of 1
      // allows at most 2 samples per stretch.
      a.writeIndex = (w + len) & a.mask;
      done += len;
    }
  }
}
