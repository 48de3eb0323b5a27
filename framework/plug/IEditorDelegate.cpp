/*
 * Owns the parameter array and passes messages, size limits and remembered editor state between
 * the plug-in and its editor. The remembered size and scale live here, while the flags stay with
 * the plug-in and are fetched or handed over through its virtual hooks. Nothing here resizes an
 * open editor.
 */
#include "framework/plug/IEditorDelegate.h"

#include <algorithm>

// A negative count becomes 0. mNParams is declared before mParams, so it is already set when it
// sizes the array.
IEditorDelegate::IEditorDelegate(int nParams)
    : mNParams(std::max(0, nParams)), mParams(std::make_unique<IParam[]>(mNParams)) {}

IParam* IEditorDelegate::GetParam(int paramIdx) {
  return paramIdx >= 0 && paramIdx < mNParams ? &mParams[paramIdx] : nullptr;
}

const IParam* IEditorDelegate::GetParam(int paramIdx) const {
  return paramIdx >= 0 && paramIdx < mNParams ? &mParams[paramIdx] : nullptr;
}

// Both hooks run for one index before the next index starts, so values that hooks read from other
// parameters should be in place before this call.
void IEditorDelegate::OnParamReset(EParamSource source) {
  for (int i = 0; i < mNParams; ++i) {
    OnParamChange(i);
    OnParamChangeUI(i, source);
  }
}

void IEditorDelegate::SendControlMsgFromDelegate(int ctrlTag, int msgTag, int dataSize,
                                                 const void* data) {
  if (!mUI) return;
  if (IEditorControl* control = mUI->GetControlWithTag(ctrlTag))
    control->OnMsgFromDelegate(msgTag, dataSize, data);
}

void IEditorDelegate::SetSizeConstraints(int minWidth, int maxWidth, int minHeight,
                                         int maxHeight) {
  // Keep the limits ordered whatever the caller passes.
  mMinWidth = std::min(minWidth, maxWidth);
  mMaxWidth = std::max(minWidth, maxWidth);
  mMinHeight = std::min(minHeight, maxHeight);
  mMaxHeight = std::max(minHeight, maxHeight);
}

// std::clamp needs low <= high, which SetSizeConstraints ensures. Until it is called all limits
// are 0 and every size becomes 0 x 0.
void IEditorDelegate::ConstrainEditorSize(int& width, int& height) const {
  width = std::clamp(width, mMinWidth, mMaxWidth);
  height = std::clamp(height, mMinHeight, mMaxHeight);
}

EditorState IEditorDelegate::GetEditorState() const {
  EditorState s;
  s.width = mEditorLastWidth;
  s.height = mEditorLastHeight;
  s.scale = mEditorLastScale;
  s.flags = GetEditorFlags();
  return s;
}

// The size is stored without ConstrainEditorSize, so that 0 can keep its meaning of the plug-in's
// own size.
void IEditorDelegate::SetEditorState(const EditorState& state) {
  RememberEditorSize(state.width, state.height, state.scale);
  SetEditorFlags(state.flags);
}

void IEditorDelegate::ResetEditorState() {
  EditorState defaults;
  defaults.flags = DefaultEditorFlags();
  SetEditorState(defaults);
}

void IEditorDelegate::RememberEditorSize(int width, int height, float scale) {
  mEditorLastWidth = width;
  mEditorLastHeight = height;
  mEditorLastScale = scale;
}
