#pragma once
// The audio side of the plug-in: sample rate, connected channels, tail length, bypass, and
// the block-processing and reset hooks.

#include <atomic>
#include <cstdint>

#include "framework/plug/BypassFade.h"
#include "framework/plug/IPlugConstants.h"

class IPlugProcessor {
 public:
  IPlugProcessor() = default;
  virtual ~IPlugProcessor() = default;
  IPlugProcessor(const IPlugProcessor&) = delete;
  IPlugProcessor& operator=(const IPlugProcessor&) = delete;

  // Block processing (audio thread): connected channel counts are NInChansConnected() and
  // NOutChansConnected(); arrays or channels may be null. Must not allocate, lock or block.
  virtual void ProcessBlock(const double* const* inputs, double* const* outputs, int nFrames) = 0;
  virtual void ProcessBlock(const float* const* inputs, float* const* outputs, int nFrames) = 0;
  // Reset (host thread, never while a block is processed): after the processing setup and
  // when processing is switched off.
  virtual void OnReset() {}

  double GetSampleRate() const { return mSampleRate; }
  void SetSampleRate(double sampleRate) { mSampleRate = sampleRate; }
  // The rates the plug-in runs at (from its configuration); NaN is outside.
  void SetSampleRateRange(double lowest, double highest) {
    mMinSampleRate = lowest;
    mMaxSampleRate = highest;
  }
  bool AcceptsSampleRate(double rate) const {
    return rate >= mMinSampleRate && rate <= mMaxSampleRate;
  }
  int GetBlockSize() const { return mBlockSize; }
  void SetBlockSize(int blockSize) { mBlockSize = blockSize; }
  int NInChansConnected() const { return mInChans; }
  int NOutChansConnected() const { return mOutChans; }
  void SetChannelConnections(int nIn, int nOut);

  // Tail length in samples; written by whichever thread recomputes it, read by the host.
  int64_t GetTailSize() const { return mTailSize.load(std::memory_order_relaxed); }
  void SetTailSize(int64_t samples) { mTailSize.store(samples, std::memory_order_relaxed); }
  // Whether the sound never dies away (a held tail); formats that can say so tell the host.
  // Any thread.
  virtual bool IsTailInfinite() const { return false; }
  int GetLatency() const { return mLatency; }
  void SetLatency(int samples) { mLatency = samples; }

  // Bypass, normally the host's own switch: the input passes to the output. Any thread.
  bool GetBypassed() const { return mBypassed.load(std::memory_order_relaxed); }
  void SetBypassed(bool bypassed) { mBypassed.store(bypassed, std::memory_order_relaxed); }

  // What a wrapper calls per host block (audio thread): the processing hook, crossfaded with
  // the dry input while bypass switches. While bypassed the plug-in keeps processing (its
  // output is discarded), so switching back continues the sound instead of replaying a stale
  // tail. nIn/nOut at most kMaxBusChannels.
  void ProcessBuffers(const double* const* inputs, int nIn, double* const* outputs, int nOut,
                      int nFrames);
  void ProcessBuffers(const float* const* inputs, int nIn, float* const* outputs, int nOut,
                      int nFrames);

  // What a wrapper calls to reset (host thread): bypass jumps to its state, then OnReset().
  void ResetFromHost();

 private:
  template <typename Sample>
  void processWithBypass(const Sample* const* inputs, int nIn, Sample* const* outputs, int nOut,
                         int nFrames);

  static constexpr int kSliceFrames = 1024;

  double mSampleRate = 44100.0;
  double mMinSampleRate = 8000.0, mMaxSampleRate = 768000.0;
  int mBlockSize = 1024;
  int mInChans = 2, mOutChans = 2;
  int mLatency = 0;
  std::atomic<int64_t> mTailSize{0};
  std::atomic<bool> mBypassed{false};
  BypassFade mBypassFade;
  double mDry[kMaxBusChannels][kSliceFrames];  // dry copy of one slice while bypass fades
};
