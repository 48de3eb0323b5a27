/*
 * Carries parameter values between the host, the editor and the parameter objects. State goes
 * through a byte chunk as a run of doubles, while editor gestures go through a begin, send, end
 * sequence to the host callback. Both ways of sending a value end in one shared step that informs
 * the host and then runs the plug-in's hooks.
 */
#include "framework/plug/IPluginBase.h"

#include <algorithm>
#include <cmath>

namespace {
// Building a std::string from a null pointer is undefined, so a null name in the configuration
// becomes an empty one.
const char* orEmpty(const char* s) { return s ? s : ""; }
}  // namespace

IPluginBase::IPluginBase(const IPlugConfig& c)
    : IEditorDelegate(c.nParams),
      mPluginName(orEmpty(c.pluginName)),
      mProductName(orEmpty(c.productName)),
      mMfrName(orEmpty(c.mfrName)),
      mChannelIOStr(orEmpty(c.channelIOStr)),
      mVersion(c.vendorVersion),
      mUniqueID(c.uniqueID),
      mMfrID(c.mfrID),
      mEditorWidth(c.plugWidth),
      mEditorHeight(c.plugHeight),
      mHasUI(c.plugHasUI),
      mHostResize(c.plugHostResize),
      mTimer([this] { OnIdle(); }, kIdleIntervalMs) {
  SetSizeConstraints(c.plugMinWidth, c.plugMaxWidth, c.plugMinHeight, c.plugMaxHeight);
}

bool IPluginBase::SerializeParams(IByteChunk& chunk) const {
  for (int i = 0; i < NParams(); ++i) chunk.PutDouble(GetParam(i)->Value());
  return true;
}

int IPluginBase::UnserializeParams(const IByteChunk& chunk, int startPos) {
  int pos = startPos;
  // With two and a half values left (20 bytes), the first two parameters are set, the third read
  // fails, and the remaining parameters keep what they held.
  for (int i = 0; i < NParams() && pos >= 0; ++i) {
    double v = 0.0;
    pos = chunk.GetDouble(v, pos);
    if (pos >= 0) GetParam(i)->Set(v);  // constrained: NaN becomes the default
  }
  OnParamReset(kPresetRecall);
  return pos;
}

void IPluginBase::BeginInformHostOfParamChange(int paramIdx) {
  if (GetParam(paramIdx) && mHost) mHost->BeginEdit(paramIdx);
}

void IPluginBase::SendParameterValueFromUI(int paramIdx, double normalizedValue) {
  IParam* param = GetParam(paramIdx);
  // NaN has to be stopped here because std::clamp would let it through.
  if (!param || std::isnan(normalizedValue)) return;
  normalizedValue = std::clamp(normalizedValue, 0.0, 1.0);
  param->SetNormalized(normalizedValue);
  informHostOfValue(paramIdx);
}

void IPluginBase::SendParameterPlainValueFromUI(int paramIdx, double plainValue) {
  IParam* param = GetParam(paramIdx);
  if (!param || std::isnan(plainValue)) return;
  param->Set(plainValue);
  informHostOfValue(paramIdx);
}

// Callers must have checked paramIdx: the parameter is dereferenced here without a null test.
void IPluginBase::informHostOfValue(int paramIdx) {
  // The host records what the parameter now holds (a stepped value lands on its step).
  if (mHost) mHost->PerformEdit(paramIdx, GetParam(paramIdx)->GetNormalized());
  OnParamChange(paramIdx);
  OnParamChangeUI(paramIdx, kUI);
}

void IPluginBase::EndInformHostOfParamChange(int paramIdx) {
  if (GetParam(paramIdx) && mHost) mHost->EndEdit(paramIdx);
}
