#pragma once
// Parameter storage and the editor side of the plug-in: the hooks every parameter change
// runs, the current editor (absent while none is open), the make-graphics and layout slots,
// and the editor size limits.

#include <functional>
#include <memory>

#include "framework/plug/EditorState.h"
#include "framework/plug/IEditorGraphics.h"
#include "framework/plug/IParam.h"
#include "framework/plug/IPlugConstants.h"

class IEditorDelegate {
 public:
  using MakeGraphicsFunc = std::function<std::unique_ptr<IEditorGraphics>()>;
  using LayoutFunc = std::function<void(IEditorGraphics*)>;

  explicit IEditorDelegate(int nParams);
  virtual ~IEditorDelegate() = default;
  IEditorDelegate(const IEditorDelegate&) = delete;
  IEditorDelegate& operator=(const IEditorDelegate&) = delete;

  int NParams() const { return mNParams; }
  // Null for an index out of range.
  IParam* GetParam(int paramIdx);
  const IParam* GetParam(int paramIdx) const;

  // Index-only notification, run for every change on the thread that made it (the audio
  // thread for host automation): must not allocate, lock or block.
  virtual void OnParamChange(int /*paramIdx*/) {}
  // Editor-side hook (UI or host control thread, never the audio thread).
  virtual void OnParamChangeUI(int /*paramIdx*/, EParamSource /*source*/) {}
  // Runs both for every parameter in index order.
  void OnParamReset(EParamSource source);

  // The open editor, or null (UI thread).
  IEditorGraphics* GetUI() { return mUI; }
  // The editor host attaches its graphics on open and detaches them (null) on close.
  void SetUI(IEditorGraphics* ui) { mUI = ui; }
  // Sends a message to the control with the tag, if an editor is open and has one.
  void SendControlMsgFromDelegate(int ctrlTag, int msgTag, int dataSize, const void* data);

  MakeGraphicsFunc mMakeGraphicsFunc;
  LayoutFunc mLayoutFunc;

  void SetSizeConstraints(int minWidth, int maxWidth, int minHeight, int maxHeight);
  int GetMinWidth() const { return mMinWidth; }
  int GetMaxWidth() const { return mMaxWidth; }
  int GetMinHeight() const { return mMinHeight; }
  int GetMaxHeight() const { return mMaxHeight; }
  // Clamps a requested editor size to the limits.
  void ConstrainEditorSize(int& width, int& height) const;

  // The editor's last size (layout units) and draw scale with the plug-in's editor flags:
  // what the next opening restores and what the host saves with its project (UI thread).
  EditorState GetEditorState() const;
  void SetEditorState(const EditorState& state);
  // Back to the plug-in's own size, scale 1 and the default flags.
  void ResetEditorState();
  // The open editor reports every change of its size or draw scale here.
  void RememberEditorSize(int width, int height, float scale);
  // Plug-in state that belongs to the editor rather than to the sound (e.g. a drawer).
  virtual uint32_t GetEditorFlags() const { return 0; }
  virtual void SetEditorFlags(uint32_t /*flags*/) {}
  virtual uint32_t DefaultEditorFlags() const { return 0; }

 private:
  int mNParams;
  std::unique_ptr<IParam[]> mParams;
  IEditorGraphics* mUI = nullptr;
  int mMinWidth = 0, mMaxWidth = 0, mMinHeight = 0, mMaxHeight = 0;
  int mEditorLastWidth = 0, mEditorLastHeight = 0;
  float mEditorLastScale = 1.f;
};
