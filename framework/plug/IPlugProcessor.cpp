/*
 * Runs the ProcessBlock hook for each host block and mixes in the dry input while bypass is on or
 * fading. With the fade fully active the hook gets the host's buffers directly; otherwise the
 * block is cut into slices that are saved dry, processed and mixed. The fade position carries over
 * from slice to slice and from block to block.
 */
#include "framework/plug/IPlugProcessor.h"

#include <algorithm>

void IPlugProcessor::SetChannelConnections(int nIn, int nOut) {
  mInChans = std::clamp(nIn, 0, kMaxBusChannels);
  mOutChans = std::clamp(nOut, 0, kMaxBusChannels);
}

void IPlugProcessor::ResetFromHost() {
  // Uses the current sample rate, so SetSampleRate belongs before this call.
  mBypassFade.prepare(mSampleRate);
  mBypassFade.snap(GetBypassed());
  OnReset();
}

template <typename Sample>
void IPlugProcessor::processWithBypass(const Sample* const* inputs, int nIn,
                                       Sample* const* outputs, int nOut, int nFrames) {
  if (nFrames <= 0) return;
  nIn = std::clamp(nIn, 0, kMaxBusChannels);
  nOut = std::clamp(nOut, 0, kMaxBusChannels);
  // The hook reads its channel counts from here, so they must be set before it runs.
  SetChannelConnections(nIn, nOut);
  mBypassFade.setTarget(GetBypassed());
  if (mBypassFade.isFullyActive()) {
    ProcessBlock(inputs, outputs, nFrames);
    return;
  }

  // Output channel c carries input channel c (the last one for a missing channel), or
  // silence without input.
  const Sample* dryIn[kMaxBusChannels] = {};
  // With one input and two outputs, both outputs get input 0 as their dry signal.
  for (int c = 0; c < nOut; ++c)
    dryIn[c] = (inputs && nIn > 0) ? inputs[std::min(c, nIn - 1)] : nullptr;

  // mDry holds one slice, so 2500 frames run as 1024, 1024 and 452, and the hook is called three
  // times.
  for (int offset = 0; offset < nFrames; offset += kSliceFrames) {
    const int n = std::min(kSliceFrames, nFrames - offset);
    // Inputs and outputs may be the same buffers: keep the dry slice before processing.
    for (int c = 0; c < nOut; ++c)
      for (int i = 0; i < n; ++i) mDry[c][i] = dryIn[c] ? dryIn[c][offset + i] : 0.0;

    const Sample* in[kMaxBusChannels] = {};
    Sample* out[kMaxBusChannels] = {};
    for (int c = 0; c < nIn; ++c) in[c] = inputs && inputs[c] ? inputs[c] + offset : nullptr;
    for (int c = 0; c < nOut; ++c) out[c] = outputs && outputs[c] ? outputs[c] + offset : nullptr;
    ProcessBlock(inputs ? in : nullptr, outputs ? out : nullptr, n);
    if (!outputs) continue;

    for (int c = 0; c < nOut; ++c) {
      if (!out[c]) continue;
      BypassFade fade = mBypassFade;  // every channel follows the same ramp
      for (int i = 0; i < n; ++i) {
        // g is the dry share: 0.25 mixes three quarters processed with one quarter dry. At 1 the
        // dry sample is copied, since an infinite or NaN output times 0 would still give NaN.
        const double g = fade.next();
        out[c][i] = g >= 1.0 ? static_cast<Sample>(mDry[c][i])
                             : static_cast<Sample>(out[c][i] * (1.0 - g) + mDry[c][i] * g);
      }
    }
    // The channels stepped copies of the fade, so the member itself moves on once by n frames and
    // the next slice continues the ramp.
    for (int i = 0; i < n; ++i) mBypassFade.next();
  }
}

void IPlugProcessor::ProcessBuffers(const double* const* inputs, int nIn, double* const* outputs,
                                    int nOut, int nFrames) {
  processWithBypass(inputs, nIn, outputs, nOut, nFrames);
}

void IPlugProcessor::ProcessBuffers(const float* const* inputs, int nIn, float* const* outputs,
                                    int nOut, int nFrames) {
  processWithBypass(inputs, nIn, outputs, nOut, nFrames);
}
