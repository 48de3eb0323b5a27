#include "framework/vst3/Vst3EditorView.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/graphics/EditorSession.h"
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

void putUtf8(char out[8], char16 c) {
  std::memset(out, 0, 8);
  if (c >= 0xD800 && c < 0xE000) return;  // a lone surrogate types nothing
  std::string s;
  AppendUtf8(s, c);
  std::memcpy(out, s.data(), s.size());
}

int toPixels(float layout, float scale) {
  return std::max(1, static_cast<int>(std::lround(layout * scale)));
}

}  // namespace

EditorView::EditorView(::IPluginBase& plug, FUnknown* owner, std::function<void(EditorView*)> onGone,
                       FUnknown* hostContext)
    : mPlug(plug), mOwner(owner), mOnGone(std::move(onGone)), mHostContext(hostContext) {
  if (mOwner) mOwner->addRef();
  if (mHostContext) mHostContext->addRef();
}

EditorView::~EditorView() {
  if (mGraphics) removed();
  if (mFrame) mFrame->release();
  if (mOnGone) mOnGone(this);
  if (mHostContext) mHostContext->release();
  if (mOwner) mOwner->release();
}

tresult EditorView::queryInterface(const TUID queried, void** obj) {
  if (!obj) return kInvalidArgument;
  *obj = nullptr;
  if (!queried) return kInvalidArgument;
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
  const uint32 n = mRefCount.drop();
  if (n == 0) delete this;
  return n;
}

// ---- size

void EditorView::layoutSize(float& w, float& h) const {
  if (mGraphics) {
    w = mGraphics->WidthLayout();
    h = mGraphics->HeightLayout();
    return;
  }
  const EditorState s = mPlug.GetEditorState();
  w = static_cast<float>(s.width > 0 ? s.width : mPlug.GetEditorWidth());
  h = static_cast<float>(s.height > 0 ? s.height : mPlug.GetEditorHeight());
}

float EditorView::pixelScale() const {
  if (mGraphics) return mGraphics->GetPixelScale();
  const float drawScale = std::clamp(mPlug.GetEditorState().scale, IGraphics::kDefaultMinScale,
                                     IGraphics::kDefaultMaxScale);
  return drawScale * mScreenScale;
}

void EditorView::currentPixels(int& w, int& h) const {
  float lw = 0.f, lh = 0.f;
  layoutSize(lw, lh);
  // The same rounding the graphics use for their backing image.
  w = toPixels(lw, pixelScale());
  h = toPixels(lh, pixelScale());
}

bool EditorView::requestHostSize(int w, int h) {
  tresult r = kResultFalse;
  if (mFrame) {
    ViewRect rect{0, 0, w, h};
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
  currentPixels(w, h);
  *size = ViewRect{0, 0, w, h};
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
  if (!mGraphics) return kResultOk;
  int cw = 0, ch = 0;
  currentPixels(cw, ch);
  if ((cw != w || ch != h) && !mInHostResize) {
    // The host chose the size: the draw scale follows it, within its limits.
    float lw = 0.f, lh = 0.f;
    layoutSize(lw, lh);
    const float s = std::min(w / (lw * mScreenScale), h / (lh * mScreenScale));
    mGraphics->Resize(static_cast<int>(lw), static_cast<int>(lh), s, false);
  }
  if (mWindow) mWindow->setSize(w, h);
  return kResultOk;
}

tresult EditorView::canResize() { return mPlug.GetHostResize() ? kResultTrue : kResultFalse; }

tresult EditorView::checkSizeConstraint(ViewRect* rect) {
  if (!rect) return kInvalidArgument;
  float lw = 0.f, lh = 0.f;
  layoutSize(lw, lh);
  float lo = mGraphics ? mGraphics->GetMinScale() : IGraphics::kDefaultMinScale;
  float hi = mGraphics ? mGraphics->GetMaxScale() : IGraphics::kDefaultMaxScale;
  // The plug-in's size limits (pixels at screen scale 1) narrow the draw scale further.
  if (mPlug.GetMaxWidth() > 0 && mPlug.GetMaxHeight() > 0) {
    lo = std::max({lo, mPlug.GetMinWidth() / lw, mPlug.GetMinHeight() / lh});
    hi = std::min({hi, mPlug.GetMaxWidth() / lw, mPlug.GetMaxHeight() / lh});
  }
  if (hi < lo) hi = lo;
  const int w = rect->right - rect->left, h = rect->bottom - rect->top;
  const float wanted = std::min(std::max(w, 1) / (lw * mScreenScale), std::max(h, 1) / (lh * mScreenScale));
  const float s = std::clamp(wanted, lo, hi) * mScreenScale;
  rect->right = rect->left + toPixels(lw, s);
  rect->bottom = rect->top + toPixels(lh, s);
  return kResultTrue;
}

tresult EditorView::setContentScaleFactor(float factor) {
  if (!std::isfinite(factor) || !(factor > 0.f)) return kInvalidArgument;
  factor = std::clamp(factor, kMinContentScale, kMaxContentScale);
  mHostGaveScale = true;
  if (factor == mScreenScale) return kResultTrue;
  mScreenScale = factor;
  if (mGraphics) {
    mGraphics->SetScreenScale(factor);
    int w = 0, h = 0;
    currentPixels(w, h);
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
  if (mGraphics) return kResultFalse;
  mGraphics = OpenEditorGraphics(mPlug, mScreenScale);
  if (!mGraphics) return kResultFalse;
  IGraphics* g = mGraphics.get();

  mWindow = makeViewWindow(type);
  ViewCallbacks callbacks;
  callbacks.tick = [this] { tick(); };
  callbacks.requestResize = [this](int pw, int ph) { return requestHostSize(pw, ph); };
  callbacks.monitorScale = [this](float scale) {
    if (mHostGaveScale) return;
    setContentScaleFactor(scale);
    mHostGaveScale = false;
  };
  callbacks.hostContext = mHostContext;
  if (!mWindow || !mWindow->open(parent, *g, mFrame, callbacks)) {
    mWindow.reset();
    mPlug.SetUI(nullptr);
    mGraphics.reset();
    return kResultFalse;
  }
  // The host sized its window from an earlier answer (the scale may have changed since).
  int pw = 0, ph = 0;
  currentPixels(pw, ph);
  if (pw != mHostW || ph != mHostH) requestHostSize(pw, ph);
  return kResultOk;
}

tresult EditorView::removed() {
  if (!mGraphics) return kResultFalse;
  if (mWindow) mWindow->close();
  mWindow.reset();
  CloseEditorGraphics(mPlug, *mGraphics);
  mGraphics.reset();
  return kResultOk;
}

void EditorView::applyEditorState() {
  if (mGraphics) ApplyEditorState(mPlug, *mGraphics);
}

void EditorView::tick() {
  mPlug.GetTimer().Tick();
  if (!mGraphics) return;
  ShowParameterValues(*mGraphics);
  mGraphics->OnFrame();
}

// ---- input the host forwards

tresult EditorView::onWheel(float) {
  // The editor's own window receives the wheel with the pointer's position.
  return kResultFalse;
}

tresult EditorView::onKeyDown(char16 key, int16 keyCode, int16 modifiers) {
  if (!mGraphics) return kResultFalse;
  const bool shift = modifiers & 0x1, alt = modifiers & 0x2, ctrl = modifiers & 0x4;
  IKeyPress k(keyFromViewCode(keyCode), nullptr, shift, ctrl, alt);
  if (k.VK == kVK_NONE && key >= 0x20 && !ctrl && !alt) putUtf8(k.utf8, key);
  if (k.VK == kVK_NONE && ctrl && (key == 'a' || key == 'A' || keyCode == 128 + ('A' - 0x30)))
    k.VK = kVK_A;
  if (k.VK == kVK_SPACE) putUtf8(k.utf8, u' ');
  return mGraphics->OnKeyDown(k) ? kResultTrue : kResultFalse;
}

tresult EditorView::onKeyUp(char16, int16, int16) {
  // Releases belong to whoever took the press: the open text box or menu.
  const bool entryOpen = mGraphics && (mGraphics->IsTextEntryOpen() || mGraphics->IsMenuOpen());
  return entryOpen ? kResultTrue : kResultFalse;
}

tresult EditorView::onFocus(TBool state) {
  if (!state && mGraphics) mGraphics->OnFocusLost();
  return kResultOk;
}

tresult EditorView::setFrame(IPlugFrame* frame) {
  if (frame == mFrame) return kResultOk;
  if (frame) frame->addRef();
  if (mFrame) mFrame->release();
  mFrame = frame;
  return kResultOk;
}

}  // namespace vst3
