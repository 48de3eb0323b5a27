/*
 * Answers the view's interface queries and turns its resize requests into a new host window size.
 */
#include "tools/host/editor/PlugFrame.h"

namespace host::editor {

using namespace vst3;

tresult PlugFrame::queryInterface(const TUID queried, void** obj) {
  if (!obj) return kInvalidArgument;
  *obj = nullptr;
  if (FUnknown::iid.matches(queried) || IPlugFrame::iid.matches(queried)) {
    *obj = static_cast<IPlugFrame*>(this);
    addRef();
    return kResultOk;
  }
  // Without a run loop this query falls through to kNoInterface.
  if (mLoop && IRunLoop::iid.matches(queried)) return mLoop->queryInterface(queried, obj);
  return kNoInterface;
}

tresult PlugFrame::resizeView(IPlugView* view, ViewRect* r) {
  if (!view || !r) return kInvalidArgument;
  const int w = r->right - r->left, h = r->bottom - r->top;
  if (w <= 0 || h <= 0) return kInvalidArgument;
  ++resizeRequests;
  if (onResize) onResize(w, h);
  // Only the size is passed on: a request of {10, 10, 410, 310} comes back as {0, 0, 400, 300}.
  ViewRect given{0, 0, w, h};
  return view->onSize(&given);
}

}  // namespace host::editor
