/*
 * Presents the plug-in's editor to a VST 3 host as a reference-counted view. Attaching opens the
 * editor session, then a native window on the session's graphics; removal undoes the two in
 * reverse. Size changes run both ways: the editor asks through the host's frame, the host answers
 * or decides through onSize, and the last size known to the host is remembered so that the two can
 * be brought into line. Keys the host forwards are translated and offered to the graphics, whose
 * answer tells the host whether they were used.
 */
#include "framework/vst3/Vst3EditorView.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/graphics/IGraphics.h"
#include "framework/plug/IParam.h"
#include "framework/plug/IPluginBase.h"
#include "framework/plug/Utf8.h"

namespace vst3 {

namespace {

// Host UI scales beyond these are not screens but mistakes.
constexpr float kMinContentScale = 0.5f, kMaxContentScale = 4.f;

// The view interface's virtual key codes for the keys the editor's text box and menu use.
int keyFromViewCode(int16 code) {
  // Codes 4 and 19 both mean return. An unlisted code gives kVK_NONE, which makes onKeyDown fall
  // back on the character.
  switch (code) {
    case 1: return kVK_BACK;
    case 2: return kVK_TAB;
    case 4:
    case 19: return kVK_RETURN;
    case 6: return kVK_ESCAPE;
    case 7: return kVK_SPACE;
    case 9: return kVK_END;
    case 10: return kVK_HOME;
    case 11: return kVK_LEFT;
    case 12: return kVK_UP;
    case 13: return kVK_RIGHT;
    case 14: return kVK_DOWN;
    case 22: return kVK_DELETE;
    default: return kVK_NONE;
  }
}

// Zeroing all 8 bytes keeps the text terminated, as one UTF-16 unit needs at most three: U+20AC
// gives E2 82 AC and then zeros.
void putUtf8(char out[8], char16 c) {
  std::memset(out, 0, 8);
  if (c >= 0xD800 && c < 0xE000) return;  // a lone surrogate types nothing
  std::string s;
  AppendUtf8(s, c);
  std::memcpy(out, s.data(), s.size());
}

}  // namespace

EditorView::EditorView(::IPluginBase& plug, FUnknown* owner, std::function<void(EditorView*)> onGone,
                       FUnknown* hostContext)
    : mPlug(plug), mOwner(owner), mOnGone(std::move(onGone)), mHostContext(hostContext), mSession(plug) {
  // Both references are held for the whole life of the view and given back in the destructor.
  if (mOwner) mOwner->addRef();
  if (mHostContext) mHostContext->addRef();
}

EditorView::~EditorView() {
  // A host may drop the view without calling removed(). Closing comes before the frame is
  // released, because the window was opened with that frame.
  if (mSession.IsOpen()) removed();
  if (mFrame) mFrame->release();
  if (mOnGone) mOnGone(this);
  if (mHostContext) mHostContext->release();
  if (mOwner) mOwner->release();
}

tresult EditorView::queryInterface(const TUID queried, void** obj) {
  if (!obj) return kInvalidArgument;
  *obj = nullptr;
  if (!queried) return kInvalidArgument;
  // FUnknown and IPlugView get the same pointer, so the view shows one identity to a host that
  // compares them.
  if (FUnknown::iid.matches(queried) || IPlugView::iid.matches(queried))
    *obj = static_cast<IPlugView*>(this);
  else if (IPlugViewContentScaleSupport::iid.matches(queried))
    *obj = static_cast<IPlugViewContentScaleSupport*>(this);
  else
    return kNoInterface;
  addRef();
  return kResultOk;
}

uint32 EditorView::addRef() { return mRefCount.add(); }

uint32 EditorView::release() {
  // The count is kept in a local because no member may be touched after the delete.
  const uint32 n = mRefCount.drop();
  if (n == 0) delete this;
  return n;
}

// ---- size

bool EditorView::requestHostSize(int w, int h) {
  // Without a frame the result stays false, yet the window still takes the new size below.
  tresult r = kResultFalse;
  if (mFrame) {
    ViewRect rect{0, 0, w, h};
    // A host may call onSize from inside resizeView. The flag stops that call from fitting the
    // draw scale to a size the editor itself asked for.
    mInHostResize = true;
    r = mFrame->resizeView(this, &rect);
    mInHostResize = false;
  }
  // Hosts that answer later (or not at all) with onSize: the editor takes its size now.
  if (mHostW != w || mHostH != h) {
    mHostW = w;
    mHostH = h;
    if (mWindow) mWindow->setSize(w, h);
  }
  return r == kResultOk;
}

tresult EditorView::getSize(ViewRect* size) {
  if (!size) return kInvalidArgument;
  int w = 0, h = 0;
  mSession.CurrentPixels(w, h);
  *size = ViewRect{0, 0, w, h};
  // Remember what the host was told; attached() compares against it and asks for a resize if the
  // scale has changed in between.
  mHostW = w;
  mHostH = h;
  return kResultOk;
}

tresult EditorView::onSize(ViewRect* newSize) {
  if (!newSize) return kInvalidArgument;
  const int w = newSize->right - newSize->left, h = newSize->bottom - newSize->top;
  if (w <= 0 || h <= 0) return kInvalidArgument;
  mHostW = w;
  mHostH = h;
  // Before the session opens, the size is only noted.
  if (!mSession.IsOpen()) return kResultOk;
  // The host chose the size: the draw scale follows it, within its limits.
  if (!mInHostResize) mSession.FollowHostSize(w, h);
  if (mWindow) mWindow->setSize(w, h);
  return kResultOk;
}

tresult EditorView::canResize() { return mPlug.GetHostResize() ? kResultTrue : kResultFalse; }

tresult EditorView::checkSizeConstraint(ViewRect* rect) {
  if (!rect) return kInvalidArgument;
  int w = rect->right - rect->left, h = rect->bottom - rect->top;
  // Only the right and bottom edges move: with left at 10 and a width constrained to 300, right
  // becomes 310.
  mSession.ConstrainPixels(w, h);
  rect->right = rect->left + w;
  rect->bottom = rect->top + h;
  return kResultTrue;
}

tresult EditorView::setContentScaleFactor(float factor) {
  if (!std::isfinite(factor) || !(factor > 0.f)) return kInvalidArgument;
  factor = std::clamp(factor, kMinContentScale, kMaxContentScale);
  // Set before the early return, so that a host repeating the current scale still takes precedence
  // over the monitor's.
  mHostGaveScale = true;
  if (factor == mSession.ScreenScale()) return kResultTrue;
  mSession.SetScreenScale(factor);
  if (mSession.IsOpen()) {
    int w = 0, h = 0;
    mSession.CurrentPixels(w, h);
    // With no open session no resize is requested here; attached() catches up later.
    requestHostSize(w, h);
  }
  return kResultTrue;
}

// ---- lifetime of the native view

tresult EditorView::isPlatformTypeSupported(FIDString type) {
  return isSupportedPlatformType(type) ? kResultTrue : kResultFalse;
}

tresult EditorView::attached(void* parent, FIDString type) {
  if (!parent || !isSupportedPlatformType(type)) return kInvalidArgument;
  // One editor at a time: the plug-in keeps a single current editor.
  if (!mSession.Open()) return kResultFalse;
  IGraphics* g = mSession.Graphics();

  mWindow = makeViewWindow(type);
  ViewCallbacks callbacks;
  callbacks.tick = [this] { tick(); };
  callbacks.requestResize = [this](int pw, int ph) { return requestHostSize(pw, ph); };
  callbacks.monitorScale = [this](float scale) {
    if (mHostGaveScale) return;
    setContentScaleFactor(scale);
    // setContentScaleFactor has just marked the scale as the host's. Clearing the mark lets later
    // monitor changes through.
    mHostGaveScale = false;
  };
  callbacks.hostContext = mHostContext;
  if (!mWindow || !mWindow->open(parent, *g, mFrame, callbacks)) {
    mWindow.reset();
    // A session left open would make the other methods treat the view as attached.
    mSession.Close();
    return kResultFalse;
  }
  // The host sized its window from an earlier answer (the scale may have changed since).
  int pw = 0, ph = 0;
  mSession.CurrentPixels(pw, ph);
  if (pw != mHostW || ph != mHostH) requestHostSize(pw, ph);
  return kResultOk;
}

tresult EditorView::removed() {
  if (!mSession.IsOpen()) return kResultFalse;
  // The window closes first, since it was opened on graphics obtained from the session.
  if (mWindow) mWindow->close();
  mWindow.reset();
  mSession.Close();
  return kResultOk;
}

void EditorView::applyEditorState() { mSession.ApplyEditorState(); }

void EditorView::tick() { mSession.Tick(); }

// ---- input the host forwards

tresult EditorView::onWheel(float) {
  // The editor's own window receives the wheel with the pointer's position.
  return kResultFalse;
}

tresult EditorView::onKeyDown(char16 key, int16 keyCode, int16 modifiers) {
  if (!mSession.IsOpen()) return kResultFalse;
  const bool shift = modifiers & 0x1, alt = modifiers & 0x2, ctrl = modifiers & 0x4;
  IKeyPress k(keyFromViewCode(keyCode), nullptr, shift, ctrl, alt);
  // Only a key without a virtual code, ctrl or alt types its character; control characters below
  // 0x20 are dropped.
  if (k.VK == kVK_NONE && key >= 0x20 && !ctrl && !alt) putUtf8(k.utf8, key);
  // Ctrl+A may come as a character or as a key code, here 128 + (65 - 48) = 145.
  if (k.VK == kVK_NONE && ctrl && (key == 'a' || key == 'A' || keyCode == 128 + ('A' - 0x30)))
    k.VK = kVK_A;
  // A space sent as a virtual key skipped the character branch above, so its text is filled in
  // here.
  if (k.VK == kVK_SPACE) putUtf8(k.utf8, u' ');
  return graphics()->OnKeyDown(k) ? kResultTrue : kResultFalse;
}

tresult EditorView::onKeyUp(char16, int16, int16) {
  // Releases belong to whoever took the press: the open text box or menu.
  const bool entryOpen = mSession.IsOpen() && (graphics()->IsTextEntryOpen() || graphics()->IsMenuOpen());
  return entryOpen ? kResultTrue : kResultFalse;
}

tresult EditorView::onFocus(TBool state) {
  if (!state && mSession.IsOpen()) graphics()->OnFocusLost();
  return kResultOk;
}

tresult EditorView::setFrame(IPlugFrame* frame) {
  if (frame == mFrame) return kResultOk;
  // The new frame gains its reference before the old one loses its own; null just clears.
  if (frame) frame->addRef();
  if (mFrame) mFrame->release();
  mFrame = frame;
  return kResultOk;
}

}  // namespace vst3
