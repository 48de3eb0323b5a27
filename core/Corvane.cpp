/*
 * Joins the framework's callbacks to the block driver and to the editor. Each non-empty audio
 * block takes a fresh snapshot of the parameters through the driver and leaves the Flare state in
 * an atomic, which the idle hook passes to the Flare key. A parameter change has two callbacks:
 * one recomputes the tail length, the other updates the sound's name and the controls. Recalling a
 * whole sound runs the second for every parameter, under a flag that keeps the name from turning
 * custom.
 */
#include "core/Corvane.h"

#include <algorithm>
#include <cmath>

#include "core/ControlTags.h"
#include "core/EditorSize.h"
#include "core/FactoryInfo.h"
#include "core/ParamBinding.h"
#include "presets/FactoryPresets.h"

namespace {

IPlugConfig makeConfig() {
  IPlugConfig c;
  c.nParams = kNumParams;
  c.nPresets = 1;
  // Mono to mono or stereo to stereo; with one output the driver averages the engine's two
  // channels.
  c.channelIOStr = "1-1 2-2";
  c.pluginName = corvane::kPluginName;
  c.productName = corvane::kProductName;
  c.mfrName = corvane::kMfrName;
  c.vendorVersion = corvane::kVendorVersion;
  c.uniqueID = static_cast<int>(corvane::kUniqueId);
  c.mfrID = static_cast<int>(corvane::kMfrId);
  c.latency = 0;
  c.minSampleRate = BlockDriver::kMinSampleRate;
  c.maxSampleRate = BlockDriver::kMaxSampleRate;
  c.plugDoesMidiIn = c.plugDoesMidiOut = c.plugDoesMPE = false;
  c.plugDoesChunks = false;
  c.plugType = 0;
  c.plugHasUI = true;
  c.plugWidth = 1000;
  c.plugHeight = 550;
  c.plugHostResize = false;
  // A third and three times the 1000 by 550 above (550 / 3 = 183.3, cut to 183); the constructor
  // then writes the limits for the drawer state.
  c.plugMinWidth = 333;
  c.plugMaxWidth = 3000;
  c.plugMinHeight = 183;
  c.plugMaxHeight = 1650;
  c.bundleID = "";
  c.appGroupID = "";
  return c;
}

// Parameters whose change moves the tail length.
bool setsTail(int idx) {
  // Must cover each value that tailLengthSamples and tailIsInfinite read; one left out would
  // change without the host hearing of the new tail.
  return idx == kMode || idx == kDecay || idx == kFreeze || idx == kFlareRelease ||
         idx == kDualHorizon || idx == kHorizonRatio;
}

// Parameters the decay preview draws.
bool drawnByDisplay(int idx) {
  return idx == kPreDelay || idx == kSize || idx == kDecay || idx == kFreeze ||
         idx == kDualHorizon || idx == kHorizonRatio;
}

void markDirty(IEditorGraphics* ui, int tag) {
  if (!ui) return;
  if (IEditorControl* c = ui->GetControlWithTag(tag)) c->SetDirty(false);
}

// Unlike markDirty this does not test `ui`, so callers check it first, as UpdateModeVisibility
// does.
void hideTag(IEditorGraphics* ui, int tag, bool hide) {
  if (IEditorControl* c = ui->GetControlWithTag(tag)) c->Hide(hide);
}

}  // namespace

Corvane::Corvane() : IPlug(makeConfig()) {
  for (int i = 0; i < kNumParams; ++i) initParamFromDef(*GetParam(i), i);
  // mDrawerOpen is still false here, so these are the limits of the closed editor.
  WriteEditorSizeLimits();
#ifdef CORVANE_EDITOR
  mMakeGraphicsFunc = [this] { return MakeEditorGraphics(); };
  mLayoutFunc = [this](IEditorGraphics* ui) { LayoutEditor(ui); };
#endif
}

uint32_t Corvane::GetEditorFlags() const {
  return (mDrawerOpen ? kEditorFlagDrawerOpen : 0u) | (mSunMotion ? kEditorFlagSunMotion : 0u);
}

// The drawer flag holds only until LayoutEditor, which sets it again from the editor's height.
// Other bits are ignored.
void Corvane::SetEditorFlags(uint32_t flags) {
  mDrawerOpen = (flags & kEditorFlagDrawerOpen) != 0;
  mSunMotion = (flags & kEditorFlagSunMotion) != 0;
}

ParamSnapshot Corvane::GetSnapshot() const {
  ParamSnapshot s;
  for (int i = 0; i < kNumParams; ++i) s[i] = GetParam(i)->Value();
  return s;
}

template <typename Sample>
void Corvane::processBlock(const Sample* const* inputs, Sample* const* outputs, int nFrames) {
  if (nFrames <= 0) return;
  // One snapshot serves the whole block, so a parameter moved meanwhile is heard from the next
  // block on.
  mDriver.process(inputs, NInChansConnected(), outputs, NOutChansConnected(), nFrames,
                  GetSnapshot());
  // Relaxed order is enough: the flag stands alone and no other data is read on the strength of
  // it.
  mFlareActive.store(mDriver.isFlareActive(), std::memory_order_relaxed);
}

void Corvane::ProcessBlock(const double* const* inputs, double* const* outputs, int nFrames) {
  processBlock(inputs, outputs, nFrames);
}

void Corvane::ProcessBlock(const float* const* inputs, float* const* outputs, int nFrames) {
  processBlock(inputs, outputs, nFrames);
}

void Corvane::OnReset() {
  mDriver.reset(GetSampleRate(), GetSnapshot());
  // The driver clears its own flag in reset, but this copy is otherwise written only after a
  // block, so the key would stay lit while no audio runs.
  mFlareActive.store(false, std::memory_order_relaxed);
  UpdateTailLength();
}

// Depends on the sample rate too, hence the call in OnReset. Decay 2 s, Flare Release 500 ms and
// Dual Horizon off at 48 kHz give (2 + 0.65 + 0.5 + 0.25) * 48000, about 163200 samples.
void Corvane::UpdateTailLength() { SetTailSize(tailLengthSamples(GetSnapshot(), GetSampleRate())); }

void Corvane::OnParamChange(int paramIdx) {
  if (setsTail(paramIdx)) UpdateTailLength();
}

void Corvane::OnParamChangeUI(int paramIdx, EParamSource source) {
  if (!mApplyingSnapshot) mSoundName = kCustomSoundName;
  IEditorGraphics* ui = GetUI();
  markDirty(ui, kCtrlTagPresets);
  if (drawnByDisplay(paramIdx)) markDirty(ui, kCtrlTagDisplay);
  if (paramIdx != kMode) return;

  UpdateModeVisibility(ui);
  // Leaving Eclipse in the editor lets go of a frozen tail; automation and restores never do.
  if (source == kUI && GetParam(kMode)->Int() != 2 && GetParam(kFreeze)->Value() >= 0.5) {
    BeginInformHostOfParamChange(kFreeze);
    SendParameterValueFromUI(kFreeze, 0.0);
    EndInformHostOfParamChange(kFreeze);
    // Looks the editor up again instead of reusing `ui`, which was read before the calls into the
    // host.
    if (IEditorGraphics* now = GetUI())
      if (IEditorControl* c = now->GetControlWithTag(kCtrlTagFreeze)) c->SetValueFromDelegate(0.0, 0);
  }
}

void Corvane::OnIdle() {
  // Sent on every idle call, changed or not, so a newly opened editor shows the right state at the
  // next one.
  const uint8_t active = IsFlareActive() ? 1 : 0;
  SendControlMsgFromDelegate(kCtrlTagFlareKey, kMsgTagFlareActive, 1, &active);
}

int Corvane::UnserializeState(const IByteChunk& chunk, int startPos) {
  // Parameters added after the first fourteen come back at their defaults when an older,
  // shorter state holds no value for them.
  for (int i = kOzariWind; i <= kHorizonRatio; ++i) GetParam(i)->Set(kParamDefs[i].defaultValue);
  // Has to follow the loop above, or the defaults would overwrite restored values.
  const int pos = UnserializeParams(chunk, startPos);
  // A restored project never starts with Flare on.
  GetParam(kFlare)->Set(0.0);
  // A factory sound loaded through the host's own preset menu shows its name.
  if (const FactoryPreset* factory = findFactoryPresetWithValues(GetSnapshot()))
    mSoundName = factory->name;
  return pos;
}

void Corvane::ApplySnapshot(const ParamSnapshot& snapshot, const std::string& name) {
  mApplyingSnapshot = true;
  for (int i = 0; i < kNumParams; ++i) {
    const IParam& param = *GetParam(i);
    // Constrained before use, so the host and the controls are given the same value even when the
    // snapshot's lies out of range.
    const double plain = param.Constrain(snapshot[i]);
    const double n = std::clamp(param.ToNormalized(plain), 0.0, 1.0);
    BeginInformHostOfParamChange(i);
    SendParameterPlainValueFromUI(i, plain);
    if (IEditorGraphics* ui = GetUI()) {
      // The search goes on after a match, since several controls can show one parameter: the sun
      // dial and the mode caption are both built on kMode.
      for (int c = 0; c < ui->NControls(); ++c) {
        IEditorControl* control = ui->GetControl(c);
        if (!control) continue;
        for (int v = 0; v < control->NVals(); ++v)
          if (control->GetParamIdx(v) == i) control->SetValueFromDelegate(n, v);
      }
    }
    // Passing kDelegate skips the Freeze release meant for kUI; otherwise a sound that leaves Mode
    // 2 could send an extra Freeze edit in mid-recall.
    OnParamChangeUI(i, kDelegate);
    EndInformHostOfParamChange(i);
  }
  mApplyingSnapshot = false;
  mSoundName = name;
  UpdateModeVisibility(GetUI());
  if (IEditorGraphics* ui = GetUI()) ui->SetAllControlsDirty();
}

void Corvane::WriteEditorSizeLimits() {
  // Callers change mDrawerOpen first, then call this.
  const EditorSizeLimits& l = EditorLimitsFor(mDrawerOpen);
  SetSizeConstraints(l.minWidth, l.maxWidth, l.minHeight, l.maxHeight);
}

void MarkSunArtDirty(IEditorGraphics* ui) { markDirty(ui, kCtrlTagSunMode); }

void Corvane::UpdateModeVisibility(IEditorGraphics* ui) {
  if (!ui) return;
  // Modes 0, 1 and 2 each show their own pair of controls. The pairs share slots A and B, so a
  // control left unhidden would overlap another.
  const int m = GetParam(kMode)->Int();
  hideTag(ui, kCtrlTagBloom, m != 0);
  hideTag(ui, kCtrlTagDrift, m != 0);
  hideTag(ui, kCtrlTagRadiance, m != 1);
  hideTag(ui, kCtrlTagDefinition, m != 1);
  hideTag(ui, kCtrlTagOrbit, m != 2);
  hideTag(ui, kCtrlTagFreeze, m != 2);
  // ToggleDrawer shows or hides all drawer controls alike, this veil included, so it must call
  // this function afterwards to hide the veil again in Mode 2.
  hideTag(ui, kCtrlTagEclipseVeil, !(mDrawerOpen && m != 2));
  if (IEditorControl* replace = ui->GetControlWithTag(kCtrlTagReplace))
    if (replace->SetMuted(m != 2)) replace->SetDirty(false);
  markDirty(ui, kCtrlTagDisplay);
}
