#pragma once
// The wide paths' entry points of FeedbackNetwork. Each network builds every path in a unit
// of its own (LateNetworkAvx2.cpp, ...), which includes this header and explicitly
// instantiates that path's members only: one unit compiling every path would hold up the
// whole build.

#include "engine/FeedbackNetworkImpl.h"

#if CORVANE_WIDE_LANES
template <class Traits>
CORVANE_TARGET_AVX2 void FeedbackNetwork<Traits>::processBlockAvx2(const BlockBuffers& b,
                                                                   int numFrames) {
  runBlock<fdn_detail::Lanes8>(b, numFrames);
}
template <class Traits>
CORVANE_TARGET_AVX2 void FeedbackNetwork<Traits>::processAvx2(const float* in, float* out) {
  runSample<fdn_detail::Lanes8>(in, out);
}
template <class Traits>
CORVANE_TARGET_AVX2 void FeedbackNetwork<Traits>::controlUpdateAvx2() {
  controlUpdateBody<4>();
}

template <class Traits>
CORVANE_TARGET_AVX2FMA void FeedbackNetwork<Traits>::processBlockAvx2Fma(const BlockBuffers& b,
                                                                         int numFrames) {
  runBlock<fdn_detail::Lanes8Fused>(b, numFrames);
}
template <class Traits>
CORVANE_TARGET_AVX2FMA void FeedbackNetwork<Traits>::processAvx2Fma(const float* in,
                                                                    float* out) {
  runSample<fdn_detail::Lanes8Fused>(in, out);
}
template <class Traits>
CORVANE_TARGET_AVX2FMA void FeedbackNetwork<Traits>::controlUpdateFused() {
  controlUpdateBody<4>();
}

// The fused kit again, with AVX-512's 32 vector registers (its control work is the AVX2+FMA
// path's).
template <class Traits>
CORVANE_TARGET_AVX512 void FeedbackNetwork<Traits>::processBlockAvx512(const BlockBuffers& b,
                                                                       int numFrames) {
  runBlock<fdn_detail::Lanes8Fused>(b, numFrames);
}
template <class Traits>
CORVANE_TARGET_AVX512 void FeedbackNetwork<Traits>::processAvx512(const float* in, float* out) {
  runSample<fdn_detail::Lanes8Fused>(in, out);
}
#endif
