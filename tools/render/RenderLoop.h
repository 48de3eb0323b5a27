#pragma once
// The offline render loop: one reset with the initial values, then the input and the tail
// host block by host block, parameter changes applied at block starts. The block processor
// is the plug-in's own BlockDriver; tests may put a recorder in its place.

#include <csignal>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/ParamTable.h"
#include "tools/render/RenderOptions.h"

class BlockDriver;

// Where the input comes from: planar float, one or two channels.
class BlockSource {
 public:
  virtual ~BlockSource() = default;
  virtual int channels() const = 0;
  virtual double sampleRate() const = 0;
  // Expected number of frames (for progress); the input ends where read() first returns
  // fewer frames than asked.
  virtual int64_t frames() const = 0;
  // Up to n frames into ch[0..channels()-1]; the number read, or -1 with `error` set.
  virtual int read(float* const* ch, int n, std::string& error) = 0;
};

// Where the stereo output goes.
class BlockSink {
 public:
  virtual ~BlockSink() = default;
  virtual bool write(const float* left, const float* right, int n, std::string& error) = 0;
};

// The host side of the plug-in: reset once, then one call per host block.
class BlockProcessor {
 public:
  virtual ~BlockProcessor() = default;
  virtual void reset(double sampleRate, const ParamSnapshot& values) = 0;
  virtual void process(const float* const* inputs, int nIn, float* const* outputs, int nOut,
                       int nFrames, const ParamSnapshot& values) = 0;
};

// Drives a BlockDriver, the code the plug-in itself runs.
class DriverProcessor final : public BlockProcessor {
 public:
  DriverProcessor();
  ~DriverProcessor() override;
  void reset(double sampleRate, const ParamSnapshot& values) override;
  void process(const float* const* inputs, int nIn, float* const* outputs, int nOut, int nFrames,
               const ParamSnapshot& values) override;

 private:
  std::unique_ptr<BlockDriver> mDriver;  // large: keep it off the stack
};

// In-memory planar source (impulse, demo phrase, tests).
class MemorySource final : public BlockSource {
 public:
  MemorySource(std::vector<std::vector<float>> channels, double sampleRate);
  int channels() const override { return static_cast<int>(mChannels.size()); }
  double sampleRate() const override { return mSampleRate; }
  int64_t frames() const override;
  int read(float* const* ch, int n, std::string& error) override;

 private:
  std::vector<std::vector<float>> mChannels;
  double mSampleRate;
  int64_t mPosition = 0;
};

// Keeps the output in memory and passes it on to `next` when there is one.
class CaptureSink final : public BlockSink {
 public:
  explicit CaptureSink(BlockSink* next = nullptr) : mNext(next) {}
  bool write(const float* left, const float* right, int n, std::string& error) override;
  std::vector<std::vector<float>> channels{2};

 private:
  BlockSink* mNext;
};

struct RenderPlan {
  ParamSnapshot initial = defaultSnapshot();
  std::vector<ParamChange> changes;  // sorted by time
  int blockSize = 512;
  int64_t tailFrames = 0;  // rendered after the last input frame
};

struct RenderReport {
  int64_t frames = 0;         // output frames written
  int64_t inputFrames = 0;    // input frames consumed
  double peak = 0.0;          // largest |sample| of the output
  int64_t nonFinite = 0;      // output samples that were NaN or infinite (the render stops)
  double wallSeconds = 0.0;   // time the loop took
  size_t changesApplied = 0;  // the first changesApplied entries of the plan took effect
  std::string error;          // set when the render failed
};

// First frame at which a change at `seconds` takes effect: block starts at or after this
// frame apply it. A time within rounding of a whole frame counts as that frame.
int64_t changeFrame(double seconds, double sampleRate);

// Tail for the plan: the length the plug-in reports for the initial values, or a fixed time.
int64_t planTailFrames(const RenderOptions& options, const ParamSnapshot& initial, double sampleRate);

using ProgressFn = std::function<void(int64_t done, int64_t expectedTotal)>;

// Renders the whole source plus the tail. False with report.error on a read or write failure,
// on a block with output that is not finite (not passed to the sink), or when `cancel`
// becomes non-zero; the sink may then hold a partial render.
bool renderBlocks(BlockSource& source, BlockSink& sink, BlockProcessor& processor,
                  const RenderPlan& plan, RenderReport& report, const ProgressFn& progress = {},
                  const volatile std::sig_atomic_t* cancel = nullptr);
