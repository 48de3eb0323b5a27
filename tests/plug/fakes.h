/*
 * Records what the plug-in sends outwards, so that tests can compare it afterwards. Edits to the
 * host land in one event list in call order, which is how nested gestures become visible. The
 * editor owns its controls and finds them by tag or index, and each control keeps counts, flags
 * and copies of what it was sent. Nothing here calls back into the plug-in, and the records grow
 * until a test clears them.
 */
#pragma once
// Stand-ins for what surrounds the plug-in: a host that records edit gestures and an editor
// whose controls record what the plug-in asked of them.

#include <memory>
#include <string>
#include <vector>

#include "framework/plug/IEditorGraphics.h"
#include "framework/plug/IHostCallback.h"

struct FakeHost : IHostCallback {
  struct Event {
    char kind;  // 'B'egin, 'P'erform, 'E'nd
    int param;
    double value;
  };
  std::vector<Event> events;

  // Begin and end carry no value, so their 0 means nothing; only 'P' events hold a normalized
  // value.
  void BeginEdit(int p) override { events.push_back({'B', p, 0.0}); }
  void PerformEdit(int p, double n) override { events.push_back({'P', p, n}); }
  void EndEdit(int p) override { events.push_back({'E', p, 0.0}); }

  // "B0 P0 E0 ..." without values, for comparing gesture order.
  std::string gestures() const {
    std::string s;
    for (const Event& e : events) {
      if (!s.empty()) s += ' ';
      // A char plus a std::string joins text, so 'B' and 13 give "B13".
      s += e.kind + std::to_string(e.param);
    }
    return s;
  }
};

struct FakeControl : IEditorControl {
  int tag = -1;
  int param = -1;
  int dirtyCount = 0;
  int triggeredCount = 0;
  bool hidden = false;
  bool muted = false;
  std::vector<double> valuesFromDelegate;
  std::vector<std::vector<unsigned char>> messages;
  std::vector<int> messageTags;

  FakeControl(int t, int p) : tag(t), param(p) {}
  int GetTag() const override { return tag; }
  int NVals() const override { return 1; }
  int GetParamIdx(int) const override { return param; }
  void SetValueFromDelegate(double n, int) override { valuesFromDelegate.push_back(n); }
  void SetDirty(bool triggerAction, int) override {
    ++dirtyCount;
    // Counted apart from plain redraws, so a test can tell a repaint from a request to run the
    // control's action.
    if (triggerAction) ++triggeredCount;
  }
  void OnMsgFromDelegate(int msgTag, int size, const void* data) override {
    messageTags.push_back(msgTag);
    const auto* b = static_cast<const unsigned char*>(data);
    // Copies the bytes, so a test can read the message after the sender's buffer is gone.
    messages.emplace_back(b, b + size);
  }
  void Hide(bool h) override { hidden = h; }
  bool IsHidden() const override { return hidden; }
  bool SetMuted(bool m) override {
    // Compared before the new state is stored, since the return value tells whether anything
    // changed.
    const bool changed = m != muted;
    muted = m;
    return changed;
  }
};

struct FakeEditor : IEditorGraphics {
  std::vector<std::unique_ptr<FakeControl>> controls;
  int allDirtyCount = 0;

  FakeControl* add(int tag, int param) {
    // Held by pointer, so the address returned to a test stays valid when the list grows.
    controls.push_back(std::make_unique<FakeControl>(tag, param));
    return controls.back().get();
  }
  // The cast holds because the list contains nothing but FakeControl objects.
  FakeControl* tagged(int tag) { return static_cast<FakeControl*>(GetControlWithTag(tag)); }
  void clearDirty() {
    for (auto& c : controls) c->dirtyCount = c->triggeredCount = 0;
    allDirtyCount = 0;
  }

  int NControls() const override { return static_cast<int>(controls.size()); }
  IEditorControl* GetControl(int i) override {
    return i >= 0 && i < NControls() ? controls[i].get() : nullptr;
  }
  IEditorControl* GetControlWithTag(int tag) override {
    // The first match wins when a tag occurs twice, in the order the controls were added.
    for (auto& c : controls)
      if (c->tag == tag) return c.get();
    return nullptr;
  }
  void SetAllControlsDirty() override {
    ++allDirtyCount;
    // Raises each control's own count as well, so a full redraw also shows up in dirtyCount.
    for (auto& c : controls) c->SetDirty(false, -1);
  }
  int Width() const override { return 1000; }
  int Height() const override { return 550; }
};
