#pragma once
// The plug-in: 24 parameters, the block driver, tail length, reactions to parameter changes,
// the Flare-state message, state restore and whole-sound recall.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "core/BlockDriver.h"
#include "core/ParamTable.h"
#include "core/SnapshotFuncs.h"
#include "framework/plug/IPlug.h"

class IControl;
class IGraphics;

// Redraws the sun dial (its artwork follows the motion flag); nothing without an editor.
void MarkSunArtDirty(IEditorGraphics* ui);

class Corvane final : public IPlug {
 public:
  static constexpr const char* kInitialSoundName = "CURRENT SOUND";
  static constexpr const char* kCustomSoundName = "CUSTOM SOUND";

  Corvane();
  ~Corvane() override = default;

  // Audio thread.
  void ProcessBlock(const double* const* inputs, double* const* outputs, int nFrames) override;
  void ProcessBlock(const float* const* inputs, float* const* outputs, int nFrames) override;
  // Host thread.
  void OnReset() override;
  int UnserializeState(const IByteChunk& chunk, int startPos) override;
  // Any thread: keeps the tail length in step with the parameters that set it.
  void OnParamChange(int paramIdx) override;
  // UI (or host control) thread.
  void OnParamChangeUI(int paramIdx, EParamSource source) override;
  void OnIdle() override;
  // The drawer and the sun's motion are kept with the editor's size in the host's project.
  static constexpr uint32_t kEditorFlagDrawerOpen = 1u << 0;
  static constexpr uint32_t kEditorFlagSunMotion = 1u << 1;
  uint32_t GetEditorFlags() const override;
  void SetEditorFlags(uint32_t flags) override;
  uint32_t DefaultEditorFlags() const override { return kEditorFlagSunMotion; }

  void UpdateTailLength();
  bool IsTailInfinite() const override { return tailIsInfinite(GetSnapshot()); }
  ParamSnapshot GetSnapshot() const;
  // Recalls a sound as host edits, in index order (UI thread).
  void ApplySnapshot(const ParamSnapshot& snapshot, const std::string& name);
  // Mode-dependent visibility of the editor's controls; nothing without an editor.
  void UpdateModeVisibility(IEditorGraphics* ui);

  // Editor (UI thread). The delegate's make-graphics and layout functions.
  std::unique_ptr<IEditorGraphics> MakeEditorGraphics();
  void LayoutEditor(IEditorGraphics* ui);
  // Attaches a control that lives in the drawer (tag -1 for none) and lists it there.
  IControl* AttachDrawerControl(IGraphics& g, IControl* control, int tag = -1);
  // Opens or closes the drawer, resizing the editor and the host window; nothing without
  // an editor.
  void ToggleDrawer();
  // The size limits of the current drawer state.
  void WriteEditorSizeLimits();

  const std::string& GetSoundName() const { return mSoundName; }
  bool IsFlareActive() const { return mFlareActive.load(std::memory_order_relaxed); }
  const BlockDriver& GetDriver() const { return mDriver; }

  // Stands for the engine, the chunk buffers and the last prepared rate.
  BlockDriver mDriver;
  // Written by the audio thread after each block, read by the idle hook.
  std::atomic<bool> mFlareActive{false};
  bool mDrawerOpen = false;
  bool mSunMotion = true;
  bool mApplyingSnapshot = false;
  std::string mSoundName = kInitialSoundName;
  // Drawer controls of the open editor (owned by the editor).
  std::vector<IEditorControl*> mDrawerControls;

 private:
  template <typename Sample>
  void processBlock(const Sample* const* inputs, Sample* const* outputs, int nFrames);
};
