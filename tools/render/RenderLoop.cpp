/*
 * Pushes a sound through the processor one host block at a time, hands the checked output to a
 * sink and keeps a report as it goes. renderBlocks owns the loop: it pulls from a BlockSource
 * until a short read, carries on with silence for the tail, and scans the output before
 * BlockSink::write sees it. planTailFrames and changeFrame turn seconds into frames. Processor
 * state carries over between blocks, so reset comes once, before the first process call.
 */
#include "tools/render/RenderLoop.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "core/BlockDriver.h"

// Constructor and destructor are defined here because the header only forward-declares
// BlockDriver, and unique_ptr needs the complete type to delete it.
DriverProcessor::DriverProcessor() : mDriver(std::make_unique<BlockDriver>()) {}
DriverProcessor::~DriverProcessor() = default;

void DriverProcessor::reset(double sampleRate, const ParamSnapshot& values) {
  mDriver->reset(sampleRate, values);
}

void DriverProcessor::process(const float* const* inputs, int nIn, float* const* outputs, int nOut,
                              int nFrames, const ParamSnapshot& values) {
  mDriver->process(inputs, nIn, outputs, nOut, nFrames, values);
}

MemorySource::MemorySource(std::vector<std::vector<float>> channels, double sampleRate)
    : mChannels(std::move(channels)), mSampleRate(sampleRate) {}

int64_t MemorySource::frames() const {
  return mChannels.empty() ? 0 : static_cast<int64_t>(mChannels[0].size());
}

int MemorySource::read(float* const* ch, int n, std::string&) {
  // Clamping the remainder to 0..n makes the last read short: 1000 frames read 512 at a time give
  // 512, then 488, then 0. Channel 0 sets the length, so the other channels must be at least as
  // long.
  const int k = static_cast<int>(std::clamp<int64_t>(frames() - mPosition, 0, n));
  for (size_t c = 0; c < mChannels.size(); ++c)
    std::copy_n(mChannels[c].begin() + mPosition, k, ch[c]);
  mPosition += k;
  return k;
}

bool CaptureSink::write(const float* left, const float* right, int n, std::string& error) {
  channels[0].insert(channels[0].end(), left, left + n);
  channels[1].insert(channels[1].end(), right, right + n);
  return mNext ? mNext->write(left, right, n, error) : true;
}

// Rounds up, so 500.1 becomes 501; taking off 1e-6 first keeps a product a hair above 33600 from
// becoming 33601.
int64_t changeFrame(double seconds, double sampleRate) {
  // seconds * rate is rarely exact in binary (0.7 s at 48 kHz is 33599.999999999996).
  return static_cast<int64_t>(std::ceil(seconds * sampleRate - 1e-6));
}

int64_t planTailFrames(const RenderOptions& options, const ParamSnapshot& initial,
                       double sampleRate) {
  // An impulse source already contains the silence its response rings into, so nothing is added.
  if (options.source == RenderSource::kImpulse) return 0;
  if (options.tailAuto) return tailLengthSamples(initial, sampleRate);
  return static_cast<int64_t>(std::llround(options.tailSeconds * sampleRate));
}

bool renderBlocks(BlockSource& source, BlockSink& sink, BlockProcessor& processor,
                  const RenderPlan& plan, RenderReport& report, const ProgressFn& progress,
                  const volatile std::sig_atomic_t* cancel) {
  report = RenderReport{};
  const auto started = std::chrono::steady_clock::now();
  const double rate = source.sampleRate();
  const int nIn = source.channels();
  const int block = std::max(1, plan.blockSize);

  std::vector<float> inL(block), inR(block), outL(block), outR(block);
  float* inputs[2] = {inL.data(), inR.data()};
  float* outputs[2] = {outL.data(), outR.data()};

  std::vector<int64_t> frameOfChange;
  frameOfChange.reserve(plan.changes.size());
  for (const ParamChange& c : plan.changes) frameOfChange.push_back(changeFrame(c.seconds, rate));

  ParamSnapshot values = plan.initial;
  processor.reset(rate, values);

  const int64_t expected = std::max<int64_t>(0, source.frames()) + plan.tailFrames;
  bool inputEnded = false;
  int64_t end = 0;  // known once the input has ended
  int64_t frame = 0;
  size_t next = 0;

  for (;;) {
    if (cancel && *cancel) {
      report.error = "interrupted.";
      break;
    }
    int n = block;
    if (!inputEnded) {
      const int got = source.read(inputs, n, report.error);
      if (got < 0) break;
      // Worked case: 1000 input frames, blocks of 512, tail 100. The second read gives 488, so end
      // = 512 + 488 + 100 = 1100; that block carries 488 input frames and 24 of tail, and the
      // third is cut to 76.
      if (got < n) {
        inputEnded = true;
        end = frame + got + plan.tailFrames;
      }
      report.inputFrames += got;
      for (int c = 0; c < nIn; ++c) std::fill(inputs[c] + got, inputs[c] + n, 0.0f);
    } else {
      for (int c = 0; c < nIn; ++c) std::fill_n(inputs[c], n, 0.0f);
    }
    if (inputEnded) n = static_cast<int>(std::min<int64_t>(n, end - frame));
    if (n <= 0) {
      report.wallSeconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      return true;
    }

    // Blocks are never split: with blocks of 512, a change due at frame 600 waits for the block at
    // 1024. Stopping at the first later entry relies on the plan being sorted.
    while (next < plan.changes.size() && frameOfChange[next] <= frame) {
      values[plan.changes[next].param] = plan.changes[next].value;
      ++next;
    }
    report.changesApplied = next;

    processor.process(inputs, nIn, outputs, 2, n, values);

    int64_t firstNonFinite = -1;
    for (int i = 0; i < n; ++i) {
      for (const float s : {outL[i], outR[i]}) {
        const float a = std::fabs(s);
        if (!std::isfinite(a)) {
          // NaN and infinity are counted but kept out of the peak; the whole block is scanned, and
          // the message names its first bad frame.
          if (report.nonFinite++ == 0) firstNonFinite = frame + i;
        } else if (a > report.peak) {
          report.peak = a;
        }
      }
    }
    if (firstNonFinite >= 0) {
      // Garbage is no render: stop before it reaches the output.
      char at[96];
      std::snprintf(at, sizeof at, "the output was not finite at %.3f s (frame %lld).",
                    static_cast<double>(firstNonFinite) / rate,
                    static_cast<long long>(firstNonFinite));
      report.error = at;
      break;
    }
    if (!sink.write(outL.data(), outR.data(), n, report.error)) break;
    frame += n;
    report.frames = frame;
    if (progress) progress(frame, inputEnded ? end : std::max(expected, frame));
  }
  if (report.error.empty()) report.error = "render failed.";
  report.wallSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return false;
}
