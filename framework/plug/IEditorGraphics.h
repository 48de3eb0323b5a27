#pragma once
// What the plug-in may do with an open editor, without knowing how it is drawn. The
// graphics framework's context and controls implement these; the plug-in reaches controls
// only by tag or by iterating them. All calls on the UI thread.

class IEditorControl {
 public:
  virtual ~IEditorControl() = default;

  // Control tag, or -1 when the control has none.
  virtual int GetTag() const = 0;
  // Number of value slots and the parameter bound to one of them (-1 when unbound).
  virtual int NVals() const = 0;
  virtual int GetParamIdx(int valIdx = 0) const = 0;

  // Shows a value the plug-in set (normalised), without sending it back as an edit.
  virtual void SetValueFromDelegate(double normalizedValue, int valIdx = 0) = 0;
  // Requests a redraw; with triggerAction the control's action runs too.
  virtual void SetDirty(bool triggerAction = false, int valIdx = -1) = 0;
  // A message from the plug-in: tag, byte count, bytes.
  virtual void OnMsgFromDelegate(int msgTag, int dataSize, const void* data) = 0;

  // Hidden controls are neither drawn nor hit.
  virtual void Hide(bool hide) = 0;
  virtual bool IsHidden() const = 0;
  // A muted control draws itself subdued but stays usable; returns whether the flag changed.
  // Controls without a muted look ignore it.
  virtual bool SetMuted(bool /*muted*/) { return false; }
};

class IEditorGraphics {
 public:
  virtual ~IEditorGraphics() = default;

  virtual int NControls() const = 0;
  virtual IEditorControl* GetControl(int index) = 0;
  // The control registered under the tag, or null.
  virtual IEditorControl* GetControlWithTag(int tag) = 0;
  virtual void SetAllControlsDirty() = 0;
  // Current editor size in pixels at the current draw scale.
  virtual int Width() const = 0;
  virtual int Height() const = 0;
};
