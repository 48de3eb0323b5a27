#include "framework/graphics/EditorSession.h"

#include "framework/graphics/IControl.h"
#include "framework/plug/IPluginBase.h"

namespace {

void rememberSize(IPluginBase& plug, IGraphics& g) {
  plug.RememberEditorSize(static_cast<int>(g.WidthLayout()), static_cast<int>(g.HeightLayout()),
                          g.GetDrawScale());
}

}  // namespace

std::unique_ptr<IGraphics> OpenEditorGraphics(IPluginBase& plug, float screenScale) {
  if (plug.GetUI() || !plug.mMakeGraphicsFunc) return nullptr;
  std::unique_ptr<IEditorGraphics> made = plug.mMakeGraphicsFunc();
  IGraphics* g = IGraphics::AsGraphics(made.get());
  if (!g) return nullptr;
  made.release();
  std::unique_ptr<IGraphics> graphics(g);

  const EditorState st = plug.GetEditorState();
  const int w = st.width > 0 ? st.width : static_cast<int>(g->WidthLayout());
  const int h = st.height > 0 ? st.height : static_cast<int>(g->HeightLayout());
  g->Resize(w, h, st.scale, false);
  g->SetScreenScale(screenScale);
  plug.SetUI(g);
  if (plug.mLayoutFunc) plug.mLayoutFunc(g);
  auto previous = g->mOnResize;
  g->mOnResize = [&plug, previous](IGraphics& resized) {
    if (previous) previous(resized);
    rememberSize(plug, resized);
  };
  rememberSize(plug, *g);
  return graphics;
}

void CloseEditorGraphics(IPluginBase& plug, IGraphics& graphics) {
  rememberSize(plug, graphics);
  graphics.mOnResize = nullptr;
  if (plug.GetUI() == &graphics) plug.SetUI(nullptr);
}

void ApplyEditorState(IPluginBase& plug, IGraphics& g) {
  const EditorState st = plug.GetEditorState();
  const int w = st.width > 0 ? st.width : g.GetInitialWidth();
  const int h = st.height > 0 ? st.height : g.GetInitialHeight();
  // The layout reads the drawer and the size it opens at: build it again for them.
  g.RemoveAllControls();
  g.Resize(w, h, st.scale, true);
  if (plug.mLayoutFunc) plug.mLayoutFunc(&g);
  g.SetAllControlsDirty();
}

void ShowParameterValues(IGraphics& g) {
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
