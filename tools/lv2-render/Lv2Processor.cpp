#include "tools/lv2-render/Lv2Processor.h"

#include "core/FactoryInfo.h"
#include "framework/lv2/Lv2Plugin.h"
#include "presets/FactoryPresets.h"

std::unique_ptr<Lv2Processor> Lv2Processor::Make(const std::string& bundleDir,
                                                 const std::string& presetName, int blockSize,
                                                 std::string& error) {
  auto p = std::make_unique<Lv2Processor>();
  if (!p->mHost.load(bundleDir, corvane::kLv2Uri, error)) return nullptr;
  for (int i = 0; i < kNumParams; ++i) {
    const std::string symbol = lv2::portSymbol(kParamDefs[i].name);
    p->mParamPort[i] = p->mHost.portIndex(symbol);
    if (p->mParamPort[i] < 0) {
      error = "the bundle has no control port '" + symbol + "'.";
      return nullptr;
    }
  }
  p->mPresetName = presetName;
  p->mBlockSize = blockSize;
  return p;
}

void Lv2Processor::reset(double sampleRate, const ParamSnapshot& values) {
  // renderBlocks has no way to fail here: a failed instance renders nothing (the caller
  // checks error() and the output).
  if (!mHost.instantiate(sampleRate, mBlockSize, mError)) return;
  const FactoryPreset* preset = findFactoryPreset(mPresetName.c_str());
  ParamSnapshot fromPreset = defaultSnapshot();
  if (preset) {
    // The sound as the bundle describes it; what the command line set on top of it follows.
    if (!mHost.applyPreset(preset->name, mError)) return;
    fromPreset = preset->values;
  }
  for (int i = 0; i < kNumParams; ++i) {
    if (!preset || values[i] != fromPreset[i]) mHost.control(mParamPort[i]) = static_cast<float>(values[i]);
    mWritten[i] = values[i];
  }
  mHost.activate();
}

void Lv2Processor::writeChanged(const ParamSnapshot& values) {
  for (int i = 0; i < kNumParams; ++i) {
    if (values[i] == mWritten[i]) continue;
    mWritten[i] = values[i];
    mHost.control(mParamPort[i]) = static_cast<float>(values[i]);
  }
}

void Lv2Processor::process(const float* const* inputs, int nIn, float* const* outputs, int nOut,
                           int nFrames, const ParamSnapshot& values) {
  if (!mHost.handle()) return;
  writeChanged(values);
  // A mono source feeds both inputs, as the driver does it.
  const float* in[2] = {nIn > 0 ? inputs[0] : nullptr, nIn > 1 ? inputs[1] : (nIn > 0 ? inputs[0] : nullptr)};
  float* out[2] = {nOut > 0 ? outputs[0] : nullptr, nOut > 1 ? outputs[1] : nullptr};
  mHost.run(in, out, nFrames);
}
