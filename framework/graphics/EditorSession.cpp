#include "framework/graphics/EditorSession.h"

#include <algorithm>
#include <cmath>

#include "framework/graphics/IGraphics.h"
#include "framework/plug/IParam.h"
#include "framework/plug/IPluginBase.h"

namespace {

int toPixels(float layout, float scale) {
  return std::max(1, static_cast<int>(std::lround(layout * scale)));
}

}  // namespace

EditorSession::EditorSession(IPluginBase& plug) : mPlug(plug) {}

EditorSession::~EditorSession() { Close(); }

bool EditorSession::Open() {
  if (mGraphics || mPlug.GetUI() || !mPlug.mMakeGraphicsFunc) return false;
  std::unique_ptr<IEditorGraphics> made = mPlug.mMakeGraphicsFunc();
  IGraphics* g = IGraphics::AsGraphics(made.get());
  if (!g) return false;
  made.release();
  mGraphics.reset(g);

  // The size and draw scale the editor had when it was last closed (or in the project).
  const EditorState st = mPlug.GetEditorState();
  const int w = st.width > 0 ? st.width : static_cast<int>(g->WidthLayout());
  const int h = st.height > 0 ? st.height : static_cast<int>(g->HeightLayout());
  g->Resize(w, h, st.scale, false);
  g->SetScreenScale(mScreenScale);
  mPlug.SetUI(g);
  if (mPlug.mLayoutFunc) mPlug.mLayoutFunc(g);
  auto previous = g->mOnResize;
  g->mOnResize = [this, previous](IGraphics& graphics) {
    if (previous) previous(graphics);
    rememberSize();
  };
  rememberSize();
  return true;
}

void EditorSession::Close() {
  if (!mGraphics) return;
  rememberSize();
  mGraphics->mOnResize = nullptr;
  if (mPlug.GetUI() == mGraphics.get()) mPlug.SetUI(nullptr);
  mGraphics.reset();
}

void EditorSession::SetScreenScale(float scale) {
  mScreenScale = scale;
  if (mGraphics) mGraphics->SetScreenScale(scale);
}

void EditorSession::LayoutSize(float& w, float& h) const {
  if (mGraphics) {
    w = mGraphics->WidthLayout();
    h = mGraphics->HeightLayout();
    return;
  }
  const EditorState s = mPlug.GetEditorState();
  w = static_cast<float>(s.width > 0 ? s.width : mPlug.GetEditorWidth());
  h = static_cast<float>(s.height > 0 ? s.height : mPlug.GetEditorHeight());
}

float EditorSession::PixelScale() const {
  if (mGraphics) return mGraphics->GetPixelScale();
  const float drawScale = std::clamp(mPlug.GetEditorState().scale, IGraphics::kDefaultMinScale,
                                     IGraphics::kDefaultMaxScale);
  return drawScale * mScreenScale;
}

void EditorSession::CurrentPixels(int& w, int& h) const {
  float lw = 0.f, lh = 0.f;
  LayoutSize(lw, lh);
  // The same rounding the graphics use for their backing image.
  w = toPixels(lw, PixelScale());
  h = toPixels(lh, PixelScale());
}

void EditorSession::ConstrainPixels(int& w, int& h) const {
  float lw = 0.f, lh = 0.f;
  LayoutSize(lw, lh);
  float lo = mGraphics ? mGraphics->GetMinScale() : IGraphics::kDefaultMinScale;
  float hi = mGraphics ? mGraphics->GetMaxScale() : IGraphics::kDefaultMaxScale;
  // The plug-in's size limits (pixels at screen scale 1) narrow the draw scale further.
  if (mPlug.GetMaxWidth() > 0 && mPlug.GetMaxHeight() > 0) {
    lo = std::max({lo, mPlug.GetMinWidth() / lw, mPlug.GetMinHeight() / lh});
    hi = std::min({hi, mPlug.GetMaxWidth() / lw, mPlug.GetMaxHeight() / lh});
  }
  if (hi < lo) hi = lo;
  const float wanted =
      std::min(std::max(w, 1) / (lw * mScreenScale), std::max(h, 1) / (lh * mScreenScale));
  const float s = std::clamp(wanted, lo, hi) * mScreenScale;
  w = toPixels(lw, s);
  h = toPixels(lh, s);
}

void EditorSession::FollowHostSize(int w, int h) {
  if (!mGraphics) return;
  int cw = 0, ch = 0;
  CurrentPixels(cw, ch);
  if (cw == w && ch == h) return;
  float lw = 0.f, lh = 0.f;
  LayoutSize(lw, lh);
  const float s = std::min(w / (lw * mScreenScale), h / (lh * mScreenScale));
  mGraphics->Resize(static_cast<int>(lw), static_cast<int>(lh), s, false);
}

void EditorSession::rememberSize() {
  if (!mGraphics) return;
  mPlug.RememberEditorSize(static_cast<int>(mGraphics->WidthLayout()),
                           static_cast<int>(mGraphics->HeightLayout()), mGraphics->GetDrawScale());
}

void EditorSession::ApplyEditorState() {
  if (!mGraphics) return;
  const EditorState st = mPlug.GetEditorState();
  const int w = st.width > 0 ? st.width : mGraphics->GetInitialWidth();
  const int h = st.height > 0 ? st.height : mGraphics->GetInitialHeight();
  // The layout reads the drawer and the size it opens at: build it again for them.
  mGraphics->RemoveAllControls();
  mGraphics->Resize(w, h, st.scale, true);
  if (mPlug.mLayoutFunc) mPlug.mLayoutFunc(mGraphics.get());
  mGraphics->SetAllControlsDirty();
}

void EditorSession::Tick() {
  mPlug.GetTimer().Tick();
  if (!mGraphics) return;
  showParameterValues();
  mGraphics->OnFrame();
}

void EditorSession::showParameterValues() {
  // Values change from many places: host automation (on the audio thread), a host's value
  // calls, a restored state, another control bound to the same parameter. Every control
  // shows what its parameter holds by the next frame, on this thread. The control under a
  // drag is left alone: it is the one changing the value.
  IGraphics& g = *mGraphics;
  const IControl* held = g.GetCapturedControl();
  for (int i = 0; i < g.NControls(); ++i) {
    IControl* c = g.GetControl(i);
    if (c == held) continue;
    for (int v = 0; v < c->NVals(); ++v) {
      const IParam* p = c->GetParam(v);
      if (!p) continue;
      const double n = p->GetNormalized();
      if (c->GetValue(v) != n) c->SetValueFromDelegate(n, v);
    }
  }
}
