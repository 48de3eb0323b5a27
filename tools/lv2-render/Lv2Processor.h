#pragma once
// Corvane.lv2 as the offline renderer's block processor: the same plan, block by block,
// through a lilv host instead of the driver itself. Parameters are control ports by symbol;
// a factory sound comes from the bundle's own preset.

#include <memory>
#include <string>

#include "tools/lv2-render/LilvHost.h"
#include "tools/render/RenderLoop.h"

class Lv2Processor final : public BlockProcessor {
 public:
  // Loads the plug-in from the bundle; null with `error` set when it cannot be used.
  static std::unique_ptr<Lv2Processor> Make(const std::string& bundleDir, const std::string& presetName,
                                            int blockSize, std::string& error);
  void reset(double sampleRate, const ParamSnapshot& values) override;
  void process(const float* const* inputs, int nIn, float* const* outputs, int nOut, int nFrames,
               const ParamSnapshot& values) override;
  LilvHost& host() { return mHost; }
  const std::string& error() const { return mError; }

 private:
  void writeChanged(const ParamSnapshot& values);

  LilvHost mHost;
  std::string mPresetName;
  int mBlockSize = 512;
  int mParamPort[kNumParams] = {};
  ParamSnapshot mWritten{};
  std::string mError;
};
