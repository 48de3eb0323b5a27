/*
 * Drives an editor's controls: pointer and key events change control or entry state and mark areas
 * dirty, and OnFrame turns those areas into pixel rectangles, redraws what meets them and presents
 * the result. Layout coordinates are unscaled; GetPixelScale takes them to backing pixels. One
 * entry at a time, a text box or a menu, lies over the controls and takes presses and keys first
 * while it is open. Layers, rectangle batches, shortcuts and text rest on the renderer's path,
 * bitmap and target primitives. Capture, hover, press and entry hold plain pointers, so
 * ControlRemoved has to run before a control is destroyed.
 */
#include "framework/graphics/IGraphics.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/graphics/IResources.h"
#include "framework/graphics/PixelFill.h"
#include "framework/plug/IParam.h"
#include "framework/plug/IPluginBase.h"

namespace {

// Bounding box of both. An empty rectangle adds nothing, so a total that starts empty is not
// stretched to the origin. {0,0,10,10} and {20,5,10,10} give {0,0,30,15}.
IPixelRect Unite(const IPixelRect& a, const IPixelRect& b) {
  if (a.Empty()) return b;
  if (b.Empty()) return a;
  const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  const int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
  return {x0, y0, x1 - x0, y1 - y0};
}

// The far edges are exclusive: a rectangle at x 0 with width 10 and one at x 10 only touch, and
// stay separate.
bool Overlap(const IPixelRect& a, const IPixelRect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// Overlapping rectangles are merged until none overlap, so no pixel is drawn twice.
void MergeRects(std::vector<IPixelRect>& rects) {
  // A merged box can cover pixels neither rectangle had and so reach one already checked, which is
  // why the search starts over after each merge. It ends because every merge removes one
  // rectangle.
  bool merged = true;
  while (merged) {
    merged = false;
    for (size_t i = 0; i < rects.size() && !merged; ++i) {
      for (size_t j = i + 1; j < rects.size(); ++j) {
        if (Overlap(rects[i], rects[j])) {
          rects[i] = Unite(rects[i], rects[j]);
          rects.erase(rects.begin() + static_cast<long>(j));
          merged = true;
          break;
        }
      }
    }
  }
}

// UTF-8 bytes of the form 10xxxxxx follow a lead byte and never start a character.
bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Counts the bytes that start a character, so a two-byte letter counts once.
int CodePoints(const std::string& s) {
  int n = 0;
  for (unsigned char c : s) n += IsContinuation(c) ? 0 : 1;
  return n;
}

// Cuts whole characters off the end until at most maxLength are left (0: no limit).
void HoldToLength(std::string& text, int maxLength) {
  if (maxLength <= 0) return;
  while (CodePoints(text) > maxLength) {
    // The text cannot be empty here, as it has more than maxLength characters and maxLength is at
    // least 1, so size() - 1 does not wrap.
    size_t cut = text.size() - 1;
    while (cut > 0 && IsContinuation(static_cast<unsigned char>(text[cut]))) --cut;
    // cut has walked back to the lead byte, so the last character goes with all its bytes.
    text.erase(cut);
  }
}

// Length of the well-formed UTF-8 sequence at s, or 0 (overlong forms, surrogates and
// code points beyond U+10FFFF are not well formed).
int SequenceLength(const unsigned char* s) {
  const unsigned char c = s[0];
  if (c < 0x80) return 1;
  int n;
  // Some lead bytes narrow the range of the second byte, and that is how the ill-formed cases are
  // caught without decoding. ED A0 80 would be the surrogate U+D800: after ED the second byte may
  // be at most 9F, so A0 is refused.
  unsigned lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) n = 2;
  else if (c == 0xE0) n = 3, lo = 0xA0;
  else if (c == 0xED) n = 3, hi = 0x9F;
  else if (c >= 0xE1 && c <= 0xEF) n = 3;
  else if (c == 0xF0) n = 4, lo = 0x90;
  else if (c >= 0xF1 && c <= 0xF3) n = 4;
  else if (c == 0xF4) n = 4, hi = 0x8F;
  else return 0;
  // The terminating zero fails this test and the one in the loop, so a sequence cut short by the
  // end of the string is refused before anything past the end is read.
  if (s[1] < lo || s[1] > hi) return 0;
  for (int i = 2; i < n; ++i)
    if (!IsContinuation(s[i])) return 0;
  return n;
}

// Renderers reject malformed UTF-8 (Cairo even stops drawing for good), so bad bytes
// become '?'. Returns str itself when it is well formed.
const char* WellFormed(const char* str, std::string& repaired) {
  // The first pass only checks, so well-formed text is not copied. Otherwise the result points
  // into repaired, which must outlive its use and stay unchanged until then.
  const auto* s = reinterpret_cast<const unsigned char*>(str);
  size_t i = 0;
  bool ok = true;
  while (s[i]) {
    const int n = SequenceLength(s + i);
    if (n == 0) {
      ok = false;
      break;
    }
    i += static_cast<size_t>(n);
  }
  if (ok) return str;
  repaired.clear();
  for (i = 0; s[i];) {
    const int n = SequenceLength(s + i);
    if (n == 0) {
      // One '?' stands for one bad byte and reading goes on at the next, so good characters after
      // it survive: 'a', E9, 'z' becomes "a?z".
      repaired += '?';
      ++i;
    } else {
      repaired.append(str + i, static_cast<size_t>(n));
      i += static_cast<size_t>(n);
    }
  }
  return repaired.c_str();
}

constexpr IColor kSelectionColor{255, 176, 200, 232};
// Inset of the entry's text in layout units, shared by measuring, hit testing and drawing so that
// they agree.
constexpr float kEntryPad = 3.f;

}  // namespace

// A frame rate of zero or less becomes 60. A scale that is not positive, NaN included, becomes 1
// before it is held to the default limits.
IGraphics::IGraphics(IPluginBase& plugin, int w, int h, int fps, float scale)
    : mPlugin(plugin),
      mWidth(static_cast<float>(w)),
      mHeight(static_cast<float>(h)),
      mInitialWidth(w),
      mInitialHeight(h),
      mFPS(fps > 0 ? fps : 60),
      mDrawScale(std::clamp(scale > 0.f ? scale : 1.f, kDefaultMinScale, kDefaultMaxScale)) {}

// Gestures still open at the host are ended first. The plain pointers and the entry are then
// dropped without a commit, so nothing refers to a control when the list is destroyed.
IGraphics::~IGraphics() {
  // Controls may still refer to the context while they go.
  EndFrameworkGestures();
  mCapture = mHover = mPressed = nullptr;
  mEntry = Entry();
  mControls.clear();
  mCornerResizer.reset();
}

// ---- controls -----------------------------------------------------------------------------

IControl* IGraphics::GetControl(int index) {
  if (index < 0 || index >= NControls()) return nullptr;
  return mControls[index].get();
}

IControl* IGraphics::GetControlWithTag(int tag) {
  auto it = mTags.find(tag);
  return it == mTags.end() ? nullptr : it->second;
}

// mAllDirty makes the next frame repaint the whole surface, whatever the single flags say.
void IGraphics::SetAllControlsDirty() {
  for (auto& c : mControls) c->mDirty = true;
  if (mCornerResizer) mCornerResizer->mDirty = true;
  mAllDirty = true;
}

// Rounded to the nearest whole number: 333 units at scale 1.5 are 499.5 and give 500. Resize
// passes these sizes to the window.
int IGraphics::Width() const { return static_cast<int>(std::lround(mWidth * mDrawScale)); }
int IGraphics::Height() const { return static_cast<int>(std::lround(mHeight * mDrawScale)); }

// Takes ownership, so the caller must not delete the control. The pointer returned is borrowed
// from the list.
IControl* IGraphics::AttachControl(IControl* control, int tag) {
  return AttachControl(std::unique_ptr<IControl>(control), tag);
}

IControl* IGraphics::AttachControl(std::unique_ptr<IControl> control, int tag) {
  if (!control) return nullptr;
  IControl* c = control.get();
  // Set before the values and OnAttached, so both can already reach this context.
  c->SetGraphics(this);
  if (tag != kNoTag) {
    c->SetTag(tag);
    // When a tag is used twice, the control attached last is the one found.
    mTags[tag] = c;
  } else if (c->GetTag() != kNoTag) {
    mTags[c->GetTag()] = c;
  }
  // Bound values take on their parameters' current state before the control is first drawn. Values
  // without a parameter keep what the control gave them.
  for (int i = 0; i < c->NVals(); ++i)
    if (const IParam* p = c->GetParam(i)) c->SetValue(p->GetNormalized(), i);
  c->mDirty = true;
  mControls.push_back(std::move(control));
  // Called last, when the control is in the list and can be found by its tag.
  c->OnAttached();
  return c;
}

void IGraphics::RemoveAllControls() {
  // Capture, hover, press and entry let go while the controls are still alive, because ending an
  // entry or a gesture may need them.
  for (auto& c : mControls) ControlRemoved(c.get());
  // Destroyed only once the list is empty, so a destructor that looks controls up finds none.
  std::vector<std::unique_ptr<IControl>> doomed = std::move(mControls);
  mControls.clear();
  mTags.clear();
  mAllDirty = true;
  doomed.clear();
}

// Only one resizer is held: a second is refused and destroyed with the argument. It is kept
// outside mControls, so it is drawn after the controls and hit before them wherever it stands.
bool IGraphics::AttachCornerResizer(std::unique_ptr<ICornerResizerControl> resizer) {
  if (!resizer || mCornerResizer) return false;
  mCornerResizer = std::move(resizer);
  mCornerResizer->SetGraphics(this);
  mCornerResizer->OnAttached();
  // Called by hand because no GeometryChanged follows, so the resizer can place itself for the
  // current size.
  mCornerResizer->OnResize();
  return true;
}

IControl* IGraphics::GetMouseControl(float x, float y) {
  if (mCornerResizer && !mCornerResizer->IsHidden() && mCornerResizer->IsHit(x, y))
    return mCornerResizer.get();
  // From last to first, the reverse of the drawing order, so the control seen on top gets the
  // pointer. Hidden, disabled and mouse-ignoring controls let it through to what lies below.
  for (auto it = mControls.rbegin(); it != mControls.rend(); ++it) {
    IControl& c = **it;
    if (c.IsHidden() || c.GetIgnoreMouse() || c.IsDisabled()) continue;
    if (c.IsHit(x, y)) return &c;
  }
  return nullptr;
}

void IGraphics::ForAllControls(const std::function<void(IControl&)>& f) {
  // By index: f may attach controls.
  for (size_t i = 0; i < mControls.size(); ++i) f(*mControls[i]);
}

// Drops every plain pointer to a control about to go and queues its area for repainting. It
// neither destroys the control nor takes it out of the list: that is left to the caller.
void IGraphics::ControlRemoved(IControl* c) {
  if (mPressed == c) EndFrameworkGestures();
  if (mCapture == c) mCapture = nullptr;
  if (mHover == c) {
    mHover = nullptr;
    HideTooltip();
  }
  // The entry is cancelled, not committed, so the leaving control gets no value from it.
  if (mEntry.kind != EntryKind::None && mEntry.control == c) CommitEntry(false);
  mPendingRects.push_back(c->GetRECT());
}

// ---- size and scale --------------------------------------------------------------------------

void IGraphics::SetScaleConstraints(float minScale, float maxScale) {
  // Written as negated comparisons so that NaN is refused too. The minimum must not exceed the
  // maximum, because MaxScaleFor clamps between the two.
  if (!(minScale > 0.f) || !(maxScale >= minScale)) return;
  mMinScale = minScale;
  mMaxScale = maxScale;
}

// Largest scale at which a layout of w by h fits the work area. With an area of 1920 by 1080, a
// layout of 800 by 600 and screen scale 1 it is the smaller of 2.4 and 1.8, then held to the
// limits. The minimum scale wins, so a very small work area can still be exceeded.
float IGraphics::MaxScaleFor(float w, float h) const {
  if (mWorkAreaW <= 0 || mWorkAreaH <= 0) return mMaxScale;
  const float fits = std::min(static_cast<float>(mWorkAreaW) / (w * mScreenScale),
                              static_cast<float>(mWorkAreaH) / (h * mScreenScale));
  return std::clamp(fits, mMinScale, mMaxScale);
}

float IGraphics::GetMaxScale() const { return MaxScaleFor(mWidth, mHeight); }

void IGraphics::UpdateWorkArea() {
  int w = 0, h = 0;
  // Without a window or a usable answer both sides become 0, which MaxScaleFor reads as unknown
  // and so applies no work area limit.
  if (!mWindow || !mWindow->GetWorkArea(w, h) || w <= 0 || h <= 0) w = h = 0;
  mWorkAreaW = w;
  mWorkAreaH = h;
  ShrinkToWorkArea();
}

// Only ever reduces the scale. The window is not asked to resize here, and Resize clamps to the
// same limit, so a second call changes nothing.
void IGraphics::ShrinkToWorkArea() {
  if (mDrawScale > GetMaxScale())
    Resize(static_cast<int>(mWidth), static_cast<int>(mHeight), GetMaxScale(), false);
}

void IGraphics::Resize(int w, int h, float scale, bool resizeWindow) {
  // Bad sizes and a NaN scale leave everything as it was, with no callback.
  if (w <= 0 || h <= 0 || !(scale > 0.f)) return;
  // The limit for the new layout size (an opened drawer makes the editor taller).
  scale = std::clamp(scale, mMinScale, MaxScaleFor(static_cast<float>(w), static_cast<float>(h)));
  const bool changed = static_cast<float>(w) != mWidth || static_cast<float>(h) != mHeight ||
                       scale != mDrawScale;
  if (!changed) return;
  // The entry and the tooltip were placed for the old size, so they are closed before it changes.
  CancelUserInput();
  HideTooltip();
  mWidth = static_cast<float>(w);
  mHeight = static_cast<float>(h);
  mDrawScale = scale;
  // Backing, layers and controls have the new geometry before the window and the callback hear of
  // it.
  GeometryChanged();
  if (resizeWindow && mWindow) mWindow->RequestResize(Width(), Height());
  if (mOnResize) mOnResize(*this);
}

void IGraphics::SetScreenScale(float scale) {
  // The negated test refuses NaN as well. An equal scale returns early, since a geometry change
  // rebuilds every layer.
  if (!(scale > 0.f) || scale == mScreenScale) return;
  mScreenScale = scale;
  GeometryChanged();
  // A higher screen scale lowers the limit: 800 units fit a 1920 pixel width up to scale 2.4 at
  // screen scale 1, but only up to 1.2 at screen scale 2.
  ShrinkToWorkArea();
}

void IGraphics::GeometryChanged() {
  // Layers hold pixels of the old scale: they are rebuilt, never stretched.
  InvalidateLayers();
  // The surface has its new size before the controls' OnResize runs, so what they work out there
  // matches it.
  EnsureBacking();
  SetAllControlsDirty();
  for (size_t i = 0; i < mControls.size(); ++i) mControls[i]->OnResize();
  if (mCornerResizer) mCornerResizer->OnResize();
}

// Runs every frame and returns at once while the size holds. A surface is at least one pixel each
// way, and a new one is repainted in full.
void IGraphics::EnsureBacking() {
  const float ps = GetPixelScale();
  const int w = std::max(1, static_cast<int>(std::lround(mWidth * ps)));
  const int h = std::max(1, static_cast<int>(std::lround(mHeight * ps)));
  if (w == mBackingW && h == mBackingH) return;
  mBackingW = w;
  mBackingH = h;
  OnBackingResized(w, h);
  mAllDirty = true;
}

// Rounds outwards so partly covered pixels are included, then cuts to the surface. At pixel scale
// 1.5 a span from 10.2 to 20.1 is 15.3 to 30.15 and becomes pixels 15 up to 31, a width of 16.
// What lies wholly outside comes back empty.
IPixelRect IGraphics::ToPixels(const IRECT& r) const {
  const float ps = GetPixelScale();
  const int x0 = std::max(0, static_cast<int>(std::floor(r.L * ps)));
  const int y0 = std::max(0, static_cast<int>(std::floor(r.T * ps)));
  const int x1 = std::min(mBackingW, static_cast<int>(std::ceil(r.R * ps)));
  const int y1 = std::min(mBackingH, static_cast<int>(std::ceil(r.B * ps)));
  if (x1 <= x0 || y1 <= y0) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

// ---- frame ---------------------------------------------------------------------------------

void IGraphics::AttachWindow(IGraphicsWindow* window) {
  // Null detaches: the work area then becomes unknown and no window calls are made.
  mWindow = window;
  // A scale saved on a larger screen opens at what fits this one; whoever opened the
  // window tells the host the size that results.
  UpdateWorkArea();
  // A window just attached has shown nothing yet, so it is given the current cursor and a full
  // repaint.
  if (mWindow) {
    mWindow->SetCursor(mCursor);
    mAllDirty = true;
  }
}

void IGraphics::DrawControl(IControl& c) {
  const size_t openLayers = mLayerStack.size();
  PathTransformSave();
  PathClear();
  // A disabled control is drawn as one group and faded as a whole, so its overlapping shapes do
  // not show through each other. The group opens before the control's layers and must close after
  // them.
  if (c.IsDisabled()) BeginGroup();
  c.Draw(*this);
  // A control that forgot to end its layers must not redirect everything after it.
  while (mLayerStack.size() > openLayers) EndLayer();
  if (c.IsDisabled()) EndGroup(0.25f);
  PathClear();
  PathTransformRestore();
}

IFrameStats IGraphics::OnFrame() {
  EnsureBacking();
  IFrameStats stats;

  // Tooltip timer: the pointer has rested on the hovered control for another frame.
  if (mTooltipsEnabled && mHover && !mCapture && mEntry.kind == EntryKind::None &&
      !mTooltipShown && mHover->GetTooltip()[0] != '\0') {
    ++mRestFrames;
    // Multiplied out to avoid a rounded division: a delay of 500 ms at 60 frames a second is
    // reached at frame 30, as 30 * 1000 equals 500 * 60. The wide type keeps the products from
    // overflowing.
    if (static_cast<long long>(mRestFrames) * 1000 >= static_cast<long long>(mTooltipDelayMs) * mFPS) {
      mTooltipShown = true;
      if (mWindow) mWindow->ShowTooltip(mHover->GetTooltip(), ToPixels(mHover->GetRECT()));
    }
  }

  std::vector<IPixelRect> rects;
  auto consider = [&](IControl& c) {
    if (c.IsHidden()) {
      // A control that was just hidden leaves its area to be repainted once.
      if (c.mDirty) {
        rects.push_back(ToPixels(c.GetRECT()));
        c.mDirty = false;
      }
      return;
    }
    if (c.IsDirty()) {
      // In a full repaint the rectangle is not needed, but the control must still be marked clean
      // or it would be drawn again next frame.
      if (!mAllDirty) rects.push_back(ToPixels(c.GetRECT()));
      // Clean before drawing: a redraw asked for while this frame draws is kept.
      c.SetClean();
    }
  };
  // By index throughout: a control may attach others while it is asked or drawn.
  for (size_t i = 0; i < mControls.size(); ++i) consider(*mControls[i]);
  if (mCornerResizer) consider(*mCornerResizer);
  if (mAllDirty) {
    // One rectangle for the whole surface replaces those collected so far and makes the pending
    // ones unnecessary.
    rects.assign(1, IPixelRect{0, 0, mBackingW, mBackingH});
  } else {
    for (const IRECT& r : mPendingRects) rects.push_back(ToPixels(r));
    if (mEntryDirty) rects.push_back(ToPixels(mEntry.dirtyArea));
  }
  // Reset before any drawing, so that requests made while controls draw are kept for the next
  // frame.
  mPendingRects.clear();
  mEntryDirty = false;
  mAllDirty = false;
  // Areas outside the surface came back empty and need neither merging nor drawing.
  rects.erase(std::remove_if(rects.begin(), rects.end(),
                             [](const IPixelRect& r) { return r.Empty(); }),
              rects.end());
  MergeRects(rects);

  const float ps = GetPixelScale();
  for (const IPixelRect& px : rects) {
    // Back to layout units from whole pixels, so the clip covers each chosen pixel completely.
    const IRECT clip(px.x / ps, px.y / ps, (px.x + px.w) / ps, (px.y + px.h) / ps);
    BeginClippedDraw(clip);
    // Every visible control that meets the area is redrawn, clean ones too, in list order: the
    // area is painted again from the bottom up, and a control skipped here would be missing from
    // it.
    for (size_t i = 0; i < mControls.size(); ++i) {
      IControl* c = mControls[i].get();
      if (c->IsHidden() || !c->GetRECT().Intersects(clip)) continue;
      DrawControl(*c);
      ++stats.controlsDrawn;
    }
    if (mCornerResizer && !mCornerResizer->IsHidden() &&
        mCornerResizer->GetRECT().Intersects(clip)) {
      DrawControl(*mCornerResizer);
      ++stats.controlsDrawn;
    }
    // After the controls and the resizer, so the box or menu lies on top.
    if (mEntry.kind != EntryKind::None && mEntry.dirtyArea.Intersects(clip)) DrawEntry();
    EndClippedDraw();
    stats.dirty = Unite(stats.dirty, px);
    // The rectangles do not overlap after merging, so the sum counts each pixel once, while
    // stats.dirty is their bounding box and may hold more.
    stats.pixelsTouched += px.Area();
    ++stats.dirtyRects;
  }
  stats.rects = std::move(rects);

  if (mWindow && !stats.dirty.Empty()) {
    const IPixelImage image = GetPixelImage();
    // A renderer that offers no pixels yields null data; the window then gets a null image along
    // with the area.
    mWindow->Present(image.data ? &image : nullptr, stats.dirty);
  }
  mLastFrame = stats;
  return stats;
}

// ---- mouse ----------------------------------------------------------------------------------

void IGraphics::EndFrameworkGestures() {
  // The list is emptied before the plug-in is called, so a nested call finds nothing left to end
  // twice. Only gestures in the Open state were begun with the host, so only those are ended.
  const int n = mNGestureParams;
  mNGestureParams = 0;
  mPressed = nullptr;
  for (int i = 0; i < n; ++i)
    if (mGestureStates[i] == GestureState::Open) mPlugin.EndInformHostOfParamChange(mGestureParams[i]);
}

// Opens the host gesture at the first value the control sends during a press, so a click that
// changes nothing reports no edit. Later values find the state Open and do nothing here.
void IGraphics::BeforeValueFromControl(int paramIdx) {
  for (int i = 0; i < mNGestureParams; ++i) {
    if (mGestureParams[i] == paramIdx && mGestureStates[i] == GestureState::Pending) {
      mGestureStates[i] = GestureState::Open;
      mPlugin.BeginInformHostOfParamChange(paramIdx);
    }
  }
}

// When a control begins its own gesture while the press gesture is still pending, the latter steps
// aside so the host does not see two nested ones. Once the control ends its own, the state is
// Pending again and a later value can open the press gesture. One already Open is left alone.
void IGraphics::ControlGestureChanged(int paramIdx, bool open) {
  for (int i = 0; i < mNGestureParams; ++i) {
    if (mGestureParams[i] != paramIdx) continue;
    if (open && mGestureStates[i] == GestureState::Pending)
      mGestureStates[i] = GestureState::ControlsOwn;
    else if (!open && mGestureStates[i] == GestureState::ControlsOwn)
      mGestureStates[i] = GestureState::Pending;
  }
}

void IGraphics::DispatchMouseDown(IControl* c, float x, float y, const IMouseMod& mod) {
  // Ends what an earlier press may have left before the gesture list is filled anew.
  EndFrameworkGestures();
  mCapture = c;
  mPressed = c;
  // One edit gesture per bound parameter spans the rest of the press once it sends a value,
  // so every edit the control sends while the button is held reaches the host inside it.
  for (int i = 0; i < c->NVals() && mNGestureParams < 8; ++i) {
    const int idx = c->GetParamIdx(i);
    if (idx >= 0 && c->GetParam(i)) {
      mGestureStates[mNGestureParams] = GestureState::Pending;
      mGestureParams[mNGestureParams++] = idx;
    }
  }
  // Last, because the control may send a value from within it, and the gesture list and capture
  // have to be ready by then.
  c->OnMouseDown(x, y, mod);
}

void IGraphics::OnMouseDown(float x, float y, const IMouseMod& mod) {
  HideTooltip();
  mRestFrames = 0;
  mLastX = x;
  mLastY = y;
  if (mEntry.kind == EntryKind::Text) {
    if (mEntry.bounds.Contains(x, y)) {
      // The position is found with the old caret, which EntryTextLeft scrolls by, and stored
      // afterwards. Anchor and caret being equal means nothing is selected.
      mEntry.caret = mEntry.anchor = EntryPosAt(x);
      MarkEntryDirty();
      return;
    }
    CommitEntry(false);  // a click elsewhere is a focus loss
    return;
  }
  if (mEntry.kind == EntryKind::Menu) {
    for (int i = 0; i < static_cast<int>(mEntry.items.size()); ++i) {
      if (GetMenuItemRECT(i).Contains(x, y)) {
        mEntry.highlight = i;
        CommitEntry(true);
        return;
      }
    }
    // A press outside the items closes the menu without a value and stops here: the control
    // underneath is not pressed.
    CommitEntry(false);
    return;
  }
  if (IControl* c = GetMouseControl(x, y)) DispatchMouseDown(c, x, y, mod);
}

void IGraphics::OnMouseUp(float x, float y, const IMouseMod& mod) {
  mLastX = x;
  mLastY = y;
  if (IControl* c = mCapture) {
    // Released before the call, so the control no longer counts as captured while it handles the
    // button.
    mCapture = nullptr;
    c->OnMouseUp(x, y, mod);
  }
  // After OnMouseUp, so a value sent on release still falls inside the gesture.
  EndFrameworkGestures();
  UpdateHover(x, y, mod);
}

void IGraphics::OnMouseMove(float x, float y, const IMouseMod& mod) {
  // Taken before the last position is overwritten; drags are passed on as differences from the
  // previous event.
  const float dX = x - mLastX, dY = y - mLastY;
  mLastX = x;
  mLastY = y;
  if (mCapture && (mod.L || mod.R)) {
    if (dX != 0.f || dY != 0.f) mCapture->OnMouseDrag(x, y, dX, dY, mod);
    return;
  }
  if (mCapture) {
    // The button came up outside the window; finish the drag here.
    IControl* c = mCapture;
    mCapture = nullptr;
    c->OnMouseUp(x, y, mod);
    EndFrameworkGestures();
  }
  // An event that reports no movement does not restart the tooltip's rest time.
  if (dX != 0.f || dY != 0.f) {
    HideTooltip();
    mRestFrames = 0;
  }
  UpdateHover(x, y, mod);
}

void IGraphics::OnMouseDblClick(float x, float y, const IMouseMod& mod) {
  if (mEntry.kind != EntryKind::None) {
    // With an entry open the second click counts as an ordinary press, for instance to place the
    // caret.
    OnMouseDown(x, y, mod);
    return;
  }
  HideTooltip();
  mLastX = x;
  mLastY = y;
  IControl* c = GetMouseControl(x, y);
  if (!c) return;
  // Such controls get a full press with capture and gestures, so fast clicks and drags work on
  // them. The others get only the double-click call, without capture.
  if (c->GetMouseDblAsSingleClick()) {
    DispatchMouseDown(c, x, y, mod);
  } else {
    c->OnMouseDblClick(x, y, mod);
  }
}

void IGraphics::OnMouseWheel(float x, float y, const IMouseMod& mod, float delta) {
  // The wheel is ignored while an entry is open or a button is held on a control.
  if (mEntry.kind != EntryKind::None || mCapture) return;
  HideTooltip();
  if (IControl* c = GetMouseControl(x, y)) c->OnMouseWheel(x, y, mod, delta);
}

void IGraphics::OnMouseOut() {
  HideTooltip();
  // A drag that leaves the window keeps its control hovered; the release sorts it out through
  // UpdateHover.
  if (!mCapture) SetHoverControl(nullptr, mLastX, mLastY, IMouseMod());
}

void IGraphics::UpdateHover(float x, float y, const IMouseMod& mod) {
  if (!mMouseOverEnabled) return;
  SetHoverControl(GetMouseControl(x, y), x, y, mod);
}

// The old control hears OnMouseOut before the new one is recorded. OnMouseOver is repeated for
// each update over the same control, and a null control means the pointer is over nothing.
void IGraphics::SetHoverControl(IControl* c, float x, float y, const IMouseMod& mod) {
  if (c != mHover) {
    HideTooltip();
    mRestFrames = 0;
    if (mHover) mHover->OnMouseOut();
    mHover = c;
  }
  if (c && c->GetWantsMouseOver()) c->OnMouseOver(x, y, mod);
}

void IGraphics::EnableTooltips(bool enable) {
  mTooltipsEnabled = enable;
  if (!enable) HideTooltip();
}

void IGraphics::HideTooltip() {
  if (mTooltipShown && mWindow) mWindow->ShowTooltip(nullptr, IPixelRect());
  mTooltipShown = false;
}

void IGraphics::SetMouseCursor(ECursor cursor) {
  if (cursor == mCursor) return;
  mCursor = cursor;
  if (mWindow) mWindow->SetCursor(cursor);
}

void IGraphics::HideMouseCursor(bool hide, bool returnToStart) {
  // A repeated hide must not overwrite the position remembered by the first one.
  if (hide == mCursorHidden) return;
  mCursorHidden = hide;
  if (hide) {
    mCursorReturn = returnToStart;
    mHideX = mLastX;
    mHideY = mLastY;
    if (mWindow) mWindow->HideCursor(true);
    return;
  }
  if (mCursorReturn) {
    const float ps = GetPixelScale();
    // Moved back while still hidden, so the cursor reappears where it vanished. The last position
    // is set to match, or the next move would look like a long jump.
    if (mWindow) mWindow->MoveCursor(mHideX * ps, mHideY * ps);
    mLastX = mHideX;
    mLastY = mHideY;
  }
  if (mWindow) mWindow->HideCursor(false);
}

// ---- value entry --------------------------------------------------------------------------

void IGraphics::PromptUserInput(IControl& control, const IRECT& bounds, int valIdx) {
  // An open entry is cancelled first, as there is room for one only. The new one is built aside
  // and moved in when complete.
  CancelUserInput();
  HideTooltip();
  const IParam* p = control.GetParam(valIdx);
  Entry e;
  e.control = &control;
  e.valIdx = valIdx;
  e.style = control.GetTextEntryText();
  e.maxLength = control.GetTextEntryLength();
  if (p && p->NDisplayTexts() > 0 && p->NumSteps() > 0) {
    // A menu of the display texts, one per value (steps + 1), below the rectangle.
    e.kind = EntryKind::Menu;
    const int n = p->NumSteps() + 1;
    for (int i = 0; i < n; ++i) {
      // Held to the parameter's range, since adding up steps in floating point can land slightly
      // outside. The value is kept beside its text, so choosing an item needs no parsing.
      const double plain = p->Constrain(p->GetMin() + i * p->GetStep());
      e.items.push_back(p->GetDisplay(plain));
      e.itemValues.push_back(plain);
      // An exact comparison: if the current value is none of the listed ones, the highlight keeps
      // its initial state.
      if (plain == p->Value()) e.highlight = i;
    }
    float w = bounds.W();
    IText measure = e.style;
    for (const std::string& item : e.items) {
      IRECT b;
      w = std::max(w, MeasureText(measure, item.c_str(), b) + 4.f * kEntryPad);
    }
    const float itemH = e.style.mSize * 1.5f;
    float top = bounds.B;
    const float total = itemH * static_cast<float>(n);
    // Opens above when there is no room below. In an editor 300 high with the rectangle from 250
    // to 270, four items of 21 would end at 354, so the menu starts at 166. One too tall for that
    // starts at the top edge.
    if (top + total > mHeight) top = std::max(0.f, bounds.T - total);
    // Moves left just far enough to keep the right side inside the editor, but not beyond its left
    // edge.
    float left = std::min(bounds.L, std::max(0.f, mWidth - w));
    e.bounds = IRECT(left, top, left + w, top + total);
    // One unit wider than the box, so that its soft outer edge is repainted too.
    e.dirtyArea = e.bounds.GetPadded(1.f);
  } else {
    e.kind = EntryKind::Text;
    e.text = p ? p->GetDisplay() : std::string();
    HoldToLength(e.text, e.maxLength);
    // Anchor at the start and caret at the end select the whole text, so the first typed character
    // replaces it.
    e.anchor = 0;
    e.caret = static_cast<int>(e.text.size());
    e.bounds = bounds;
    e.dirtyArea = bounds.GetPadded(1.f);
  }
  mEntry = std::move(e);
  mEntryDirty = true;
}

IRECT IGraphics::ValueEntryRECTAround(const IControl& control, const IRECT& around,
                                      int valIdx) const {
  IText style = control.GetTextEntryText();
  // Width is measured along the line, so a rotated label style must not affect it.
  style.mAngle = 0.f;
  std::vector<std::string> texts;
  if (const IParam* p = control.GetParam(valIdx)) {
    // Digits are the same width in the faces we use: the ends of the range are the longest
    // numbers, a sign included.
    const std::string unit = p->GetLabel()[0] ? std::string(" ") + p->GetLabel() : "";
    for (const double v : {p->GetMin(), p->GetMax()}) texts.push_back(p->GetDisplay(v) + unit);
    for (int i = 0; i < p->NDisplayTexts(); ++i)
      texts.push_back(p->GetDisplay(p->GetMin() + i * p->GetStep()));
  }
  float w = 0.f;
  IRECT line;
  for (const std::string& t : texts) w = std::max(w, MeasureText(style, t.c_str(), line));
  // Without a parameter only a line height is needed. The width stays 0, and the box comes out 8
  // units wide: twice the padding of 3, plus 2.
  if (texts.empty()) MeasureText(style, "0", line);
  // Room for the padding both sides and the caret after the last character.
  w += 2.f * kEntryPad + 2.f;
  const float h = line.H() + 2.f * kEntryPad;
  IRECT r = around.GetCentredInside(w, h);
  // Inside the editor where it can be: a box at the edge slides in rather than being cut.
  const float dx = std::max(0.f, -r.L) - std::max(0.f, r.R - mWidth);
  const float dy = std::max(0.f, -r.T) - std::max(0.f, r.B - mHeight);
  return IRECT(r.L + dx, r.T + dy, r.R + dx, r.B + dy);
}

void IGraphics::PromptTextEntry(IControl& control, const IRECT& bounds, const std::string& text) {
  CancelUserInput();
  HideTooltip();
  Entry e;
  e.kind = EntryKind::Text;
  e.control = &control;
  e.style = control.GetTextEntryText();
  e.maxLength = control.GetTextEntryLength();
  e.text = text;
  HoldToLength(e.text, e.maxLength);
  // Caret at the end, nothing selected: the offered text is extended, not replaced.
  e.caret = e.anchor = static_cast<int>(e.text.size());
  e.bounds = bounds;
  e.dirtyArea = bounds.GetPadded(1.f);
  mEntry = std::move(e);
  mEntryDirty = true;
}

void IGraphics::MarkEntryDirty() { mEntryDirty = true; }

void IGraphics::CancelUserInput() {
  if (mEntry.kind != EntryKind::None) CommitEntry(false);
}

void IGraphics::OnFocusLost() { CancelUserInput(); }

// The caret may lie on either side of the anchor, so the ends are sorted here. Both are byte
// offsets on character boundaries, not character counts.
int IGraphics::GetTextEntrySelStart() const { return std::min(mEntry.caret, mEntry.anchor); }
int IGraphics::GetTextEntrySelEnd() const { return std::max(mEntry.caret, mEntry.anchor); }

// Drawing and hit testing both use this. The row height has to match the one PromptUserInput sized
// the menu with, or the rows would not fill the box.
IRECT IGraphics::GetMenuItemRECT(int item) const {
  if (mEntry.kind != EntryKind::Menu || item < 0 || item >= static_cast<int>(mEntry.items.size()))
    return IRECT();
  const float itemH = mEntry.style.mSize * 1.5f;
  const float t = mEntry.bounds.T + itemH * static_cast<float>(item);
  return IRECT(mEntry.bounds.L, t, mEntry.bounds.R, t + itemH);
}

void IGraphics::CommitEntry(bool commit) {
  // Moved out and reset before the control is told, so the control finds no entry open and may
  // start a new one from its callback without this one overwriting it.
  Entry e = std::move(mEntry);
  mEntry = Entry();
  // What the box covered is painted again in either case, commit or cancel.
  mPendingRects.push_back(e.dirtyArea);
  if (!commit || !e.control) return;
  if (e.kind == EntryKind::Text) {
    e.control->OnTextEntryCompletion(e.text.c_str(), e.valIdx);
  } else if (e.kind == EntryKind::Menu && e.highlight >= 0) {
    // The parameter is looked up again and the stored plain value normalized, as OnValueEntered
    // takes the normalized form.
    if (const IParam* p = e.control->GetParam(e.valIdx))
      e.control->OnValueEntered(p->ToNormalized(e.itemValues[e.highlight]), e.valIdx);
  }
}

// False tells the caller that the key was not used, which happens only when no entry is open.
bool IGraphics::OnKeyDown(const IKeyPress& key) {
  if (mEntry.kind == EntryKind::None) return false;
  return EntryKey(key);
}

void IGraphics::EntryDelete(bool forward) {
  std::string& t = mEntry.text;
  int a = GetTextEntrySelStart(), b = GetTextEntrySelEnd();
  // With a selection just that is erased. Otherwise the range grows by one whole character: with a
  // two-byte letter after 'a' and the caret at 3, backspace widens it from 3 to 1 and removes both
  // bytes.
  if (a == b) {
    if (forward) {
      if (b >= static_cast<int>(t.size())) return;
      ++b;
      while (b < static_cast<int>(t.size()) && IsContinuation(static_cast<unsigned char>(t[b]))) ++b;
    } else {
      if (a <= 0) return;
      --a;
      while (a > 0 && IsContinuation(static_cast<unsigned char>(t[a]))) --a;
    }
  }
  t.erase(static_cast<size_t>(a), static_cast<size_t>(b - a));
  mEntry.caret = mEntry.anchor = a;
}

void IGraphics::EntryInsert(const char* text) {
  std::string add(text);
  // Control characters are never typed into the box.
  add.erase(std::remove_if(add.begin(), add.end(),
                           [](char ch) { return static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f; }),
            add.end());
  if (add.empty()) return;
  const int a = GetTextEntrySelStart(), b = GetTextEntrySelEnd();
  std::string next = mEntry.text;
  next.replace(static_cast<size_t>(a), static_cast<size_t>(b - a), add);
  // Counted after the selection is replaced, so at the limit a selected character can still be
  // exchanged. An insertion that is too long is refused as a whole, leaving text and selection as
  // they were.
  if (mEntry.maxLength > 0 && CodePoints(next) > mEntry.maxLength) return;
  mEntry.text = std::move(next);
  mEntry.caret = mEntry.anchor = a + static_cast<int>(add.size());
}

// Consumes every key while an entry is open, including those with no effect, so none of them is
// passed on as unused.
bool IGraphics::EntryKey(const IKeyPress& key) {
  MarkEntryDirty();
  if (mEntry.kind == EntryKind::Menu) {
    const int n = static_cast<int>(mEntry.items.size());
    switch (key.VK) {
      case kVK_UP: mEntry.highlight = std::max(0, mEntry.highlight - 1); return true;
      case kVK_DOWN: mEntry.highlight = std::min(n - 1, mEntry.highlight + 1); return true;
      // Return with nothing highlighted closes the menu like a cancel.
      case kVK_RETURN: CommitEntry(mEntry.highlight >= 0); return true;
      case kVK_ESCAPE: CommitEntry(false); return true;
      default: return true;
    }
  }
  std::string& t = mEntry.text;
  const int len = static_cast<int>(t.size());
  // Moves by one character: it keeps going in the same direction while it stands on a continuation
  // byte, and the clamp stops it at both ends of the text.
  auto step = [&](int pos, int dir) {
    pos += dir;
    while (pos > 0 && pos < len && IsContinuation(static_cast<unsigned char>(t[pos]))) pos += dir;
    return std::clamp(pos, 0, len);
  };
  // The anchor stays behind when extending, which is what makes or changes a selection; otherwise
  // it follows and clears it.
  auto moveTo = [&](int pos, bool extend) {
    mEntry.caret = pos;
    if (!extend) mEntry.anchor = pos;
  };
  const bool hasSel = mEntry.caret != mEntry.anchor;
  switch (key.VK) {
    case kVK_RETURN: CommitEntry(true); return true;
    case kVK_ESCAPE: CommitEntry(false); return true;
    case kVK_BACK: EntryDelete(false); return true;
    case kVK_DELETE: EntryDelete(true); return true;
    case kVK_LEFT:
      // Without Shift an arrow collapses the selection to the edge on its side and moves no
      // further.
      if (hasSel && !key.S) moveTo(GetTextEntrySelStart(), false);
      else moveTo(step(mEntry.caret, -1), key.S);
      return true;
    case kVK_RIGHT:
      if (hasSel && !key.S) moveTo(GetTextEntrySelEnd(), false);
      else moveTo(step(mEntry.caret, +1), key.S);
      return true;
    case kVK_HOME: moveTo(0, key.S); return true;
    case kVK_END: moveTo(len, key.S); return true;
    case kVK_A:
      if (key.C) {
        mEntry.anchor = 0;
        mEntry.caret = len;
        return true;
      }
      // A plain A goes on below and is typed like any other character.
      break;
    case kVK_TAB:
    case kVK_UP:
    case kVK_DOWN: return true;
    default: break;
  }
  // Key combinations with C set are not typed, though they are still consumed.
  if (!key.C && key.utf8[0] != '\0') EntryInsert(key.utf8);
  return true;
}

// Measuring and drawing share this style, so caret, selection and click positions line up with the
// text.
IText IGraphics::EntryTextStyle() const {
  IText s = mEntry.style;
  s.mAlign = EAlign::Near;
  s.mVAlign = EVAlign::Middle;
  s.mAngle = 0.f;
  return s;
}

// Measures everything before pos, a byte offset that must lie on a character boundary so that no
// character is cut in half.
float IGraphics::EntryAdvance(int pos) const {
  IRECT b;
  return MeasureText(EntryTextStyle(), mEntry.text.substr(0, static_cast<size_t>(pos)).c_str(), b);
}

float IGraphics::EntryTextLeft() const {
  // Text longer than the box scrolls so the caret stays in view.
  const IRECT& r = mEntry.bounds;
  const float room = r.W() - 2.f * kEntryPad;
  // With a box from 10 to 66 the room is 50. A caret 70 into the text shifts the start from 13 to
  // -7, which puts the caret at 63, just inside the right padding.
  return r.L + kEntryPad - std::max(0.f, EntryAdvance(mEntry.caret) - room);
}

int IGraphics::EntryPosAt(float x) const {
  // The boundary between characters nearest to x.
  const std::string& t = mEntry.text;
  const float left = EntryTextLeft();
  int best = 0;
  float bestDist = std::fabs(x - left);
  for (size_t i = 1; i <= t.size(); ++i) {
    // Offsets inside a character are skipped, so a click cannot place the caret within one. On a
    // tie the earlier boundary stays.
    if (i < t.size() && IsContinuation(static_cast<unsigned char>(t[i]))) continue;
    const float d = std::fabs(x - (left + EntryAdvance(static_cast<int>(i))));
    if (d < bestDist) {
      bestDist = d;
      best = static_cast<int>(i);
    }
  }
  return best;
}

void IGraphics::DrawEntry() {
  PathTransformSave();
  PathClear();
  IText style = mEntry.style;
  style.mAngle = 0.f;
  if (mEntry.kind == EntryKind::Menu) {
    FillRect(style.mTextEntryBGColor, mEntry.bounds);
    for (int i = 0; i < static_cast<int>(mEntry.items.size()); ++i) {
      const IRECT r = GetMenuItemRECT(i);
      if (i == mEntry.highlight) FillRect(kSelectionColor, r);
      DrawText(EntryTextStyle(), mEntry.items[i].c_str(),
               IRECT(r.L + 2.f * kEntryPad, r.T, r.R - kEntryPad, r.B));
    }
    DrawRect(style.mTextEntryFGColor, mEntry.bounds.GetPadded(-0.5f));
  } else {
    const IRECT& r = mEntry.bounds;
    FillRect(style.mTextEntryBGColor, r);
    // Text longer than the box would otherwise run out over its neighbours on either side.
    PathClipRegion(r);
    const IText s = EntryTextStyle();
    const float left = EntryTextLeft();
    const int a = GetTextEntrySelStart(), b = GetTextEntrySelEnd();
    if (a != b)
      FillRect(kSelectionColor, IRECT(left + EntryAdvance(a), r.T + 1.f, left + EntryAdvance(b), r.B - 1.f));
    DrawText(s, mEntry.text.c_str(), IRECT(left, r.T, left, r.B));
    // The caret on the middle of a pixel column, so it stays one sharp pixel wide.
    const float ps = GetPixelScale();
    // At pixel scale 2 a caret at 10.3 is at pixel 20.6; the middle of column 20 is 20.5, which is
    // 10.25 in layout units. The line is 1 / ps thick and fills just that column.
    const float cx = (std::floor((left + EntryAdvance(mEntry.caret)) * ps) + 0.5f) / ps;
    DrawLine(style.mTextEntryFGColor, cx, r.T + 2.f, cx, r.B - 2.f, nullptr, 1.f / ps);
  }
  PathTransformRestore();
  if (mEntry.kind == EntryKind::Text) DrawRect(style.mTextEntryFGColor, mEntry.bounds.GetPadded(-0.5f));
  PathClear();
}

// ---- resources -----------------------------------------------------------------------------

bool IGraphics::LoadFont(const char* fontID, const char* resourceName) {
  if (!fontID || !*fontID) return false;
  // Loading the same ID again succeeds without touching the renderer.
  if (HasFont(fontID)) return true;
  const IResource res = FindEmbeddedResource(resourceName);
  if (!res.Valid() || !LoadAPIFont(fontID, res.data, res.size)) return false;
  // Recorded only once the renderer has accepted the data, as HasFont and ResolveFontID rely on
  // this list.
  mFontIDs.emplace_back(fontID);
  return true;
}

bool IGraphics::HasFont(const char* fontID) const {
  return fontID && std::find(mFontIDs.begin(), mFontIDs.end(), fontID) != mFontIDs.end();
}

// An unknown ID falls back to the first font loaded, so text still appears; the result is empty
// when no font is loaded.
std::string IGraphics::ResolveFontID(const char* fontID) const {
  if (fontID && *fontID && HasFont(fontID)) return fontID;
  return mFontIDs.empty() ? std::string() : mFontIDs.front();
}

IBitmap IGraphics::LoadBitmap(const char* resourceName) {
  const std::string key = resourceName ? resourceName : "";
  auto it = mBitmaps.find(key);
  if (it != mBitmaps.end()) return it->second;
  IBitmap bitmap;
  const IResource res = FindEmbeddedResource(key.c_str());
  if (res.Valid()) {
    if (std::unique_ptr<APIBitmap> b = LoadAPIBitmap(res.data, res.size))
      bitmap = IBitmap(std::shared_ptr<APIBitmap>(std::move(b)));
  }
  // A missing or broken resource is remembered too, so it is looked for once.
  mBitmaps.emplace(key, bitmap);
  return bitmap;
}

void IGraphics::DrawFittedBitmap(const IBitmap& bitmap, const IRECT& r, const IBlend* blend) {
  if (bitmap.IsValid() && !r.Empty()) DrawAPIBitmap(*bitmap.GetAPIBitmap(), r, blend);
}

// ---- layers ---------------------------------------------------------------------------------

namespace {

// Image sizes are limited (Cairo: 32767 pixels a side).
bool FitsAnImage(const IRECT& px) {
  constexpr float kMaxSide = 32767.f;
  // NaN fails these comparisons, so sizes that are not numbers are refused along with those too
  // small or too large.
  return px.W() >= 1.f && px.W() <= kMaxSide && px.H() >= 1.f && px.H() <= kMaxSide &&
         std::isfinite(px.L) && std::isfinite(px.T);
}

}  // namespace

void IGraphics::StartLayer(IControl* control, const IRECT& r) {
  const float ps = GetPixelScale();
  // On whole pixels, so drawing the layer back copies pixels one to one.
  IRECT px = r.GetScaled(ps).GetPixelAligned();
  // A rectangle too large for an image, or not finite, gets a one-pixel layer that draws
  // nothing useful instead of failing.
  if (!FitsAnImage(px)) px = IRECT(0.f, 0.f, 1.f, 1.f);
  // Worked back from the aligned pixels rather than taken from r, so bitmap and bounds cover
  // exactly the same area.
  const IRECT bounds = px.GetScaled(1.f / ps);
  const int w = static_cast<int>(px.W());
  const int h = static_cast<int>(px.H());
  auto layer = std::make_unique<ILayer>(CreateAPIBitmap(w, h, ps), bounds, control,
                                        mLayerGeneration);
  PushDrawTarget(*layer->mBitmap, bounds);
  // The stack owns the layer while it is drawn into; EndLayer hands it back. Layers therefore nest
  // and end in reverse order.
  mLayerStack.push_back({std::move(layer)});
}

// On success the caller's pointer is emptied until EndLayer returns the layer. On failure it is
// untouched, and the layer has to be built again with StartLayer.
bool IGraphics::ResumeLayer(ILayerPtr& layer) {
  if (!CheckLayer(layer)) return false;
  PushDrawTarget(*layer->mBitmap, layer->Bounds());
  mLayerStack.push_back({std::move(layer)});
  return true;
}

ILayerPtr IGraphics::EndLayer() {
  if (mLayerStack.empty()) return nullptr;
  ILayerPtr layer = std::move(mLayerStack.back().layer);
  mLayerStack.pop_back();
  // The layer is still held here, so its bitmap outlives its time as the draw target.
  PopDrawTarget();
  return layer;
}

// True when the pixels can be reused: not marked invalid, made since layers were last invalidated,
// and made at the present scale. The scale is stored unchanged in the bitmap, so an exact
// comparison is right.
bool IGraphics::CheckLayer(const ILayerPtr& layer) const {
  return layer && layer->mBitmap && !layer->mInvalid && layer->mGeneration == mLayerGeneration &&
         layer->mBitmap->GetScale() == GetPixelScale();
}

void IGraphics::DrawLayer(const ILayerPtr& layer, const IBlend* blend) {
  // A layer made at another scale would be an enlarged or shrunk bitmap: never drawn.
  if (!layer || !layer->mBitmap || layer->mBitmap->GetScale() != GetPixelScale()) return;
  // Only the scale is checked on the way here. Whether the content is out of date is for the
  // caller to ask with CheckLayer.
  DrawAPIBitmap(*layer->mBitmap, layer->Bounds(), blend);
}

// ---- runs of small rectangles ------------------------------------------------------------------

void IRectBatch::Add(const IRECT& r, const IColor& c) {
  // Layout units to buffer pixels, cut to the clip: at scale 2 with origin 10, an edge at 7 lands
  // on 4.
  const float l = std::max(r.L * mScale - mOriginX, mClip[0]);
  const float t = std::max(r.T * mScale - mOriginY, mClip[1]);
  const float rr = std::min(r.R * mScale - mOriginX, mClip[2]);
  const float b = std::min(r.B * mScale - mOriginY, mClip[3]);
  // Nothing is left after clipping, or a coordinate is NaN.
  if (!(rr > l) || !(b > t)) return;
  int slot = 0;
  while (slot < mSeenCount && !(mSeen[slot] == c)) ++slot;
  if (slot == mSeenCount) {
    // Remembers the last two colours so that runs alternating between two are converted once each.
    // Slots 0 and 1 fill first, after which the flip of mSeenNext replaces them in turn.
    slot = mSeenCount < 2 ? mSeenCount++ : (mSeenNext ^= 1);
    mSeen[slot] = c;
    uint8_t pixel[4];
    mGraphics->SolidPixel(c, 1.f, pixel);
    mSeenSource[slot] = pixelfill::MakeSource(pixel);
  }
  if (pixelfill::Paint(mPixels, mStride, l, t, rr, b, mSeenSource[slot])) mAny = true;
}

void IGraphics::SolidPixel(const IColor& c, float opacity, uint8_t bgra[4]) const {
  // Blue comes first to match the byte order of the pixels. Without the clamp a component of 256
  // would wrap to 0 in the cast.
  const uint8_t straight[4] = {static_cast<uint8_t>(std::clamp(c.B, 0, 255)),
                               static_cast<uint8_t>(std::clamp(c.G, 0, 255)),
                               static_cast<uint8_t>(std::clamp(c.R, 0, 255)),
                               static_cast<uint8_t>(std::clamp(c.A, 0, 255))};
  pixelfill::Premultiply(straight, opacity, bgra);
}

void IGraphics::FillRects(const IRECT& area, const std::function<void(IRectBatch&)>& paint) {
  // An area that is not finite is bad input: nothing is drawn.
  if (!paint || !std::isfinite(area.L) || !std::isfinite(area.T) || !std::isfinite(area.R) ||
      !std::isfinite(area.B))
    return;
  const float ps = GetPixelScale();
  const IRECT exact = area.GetScaled(ps);
  IRectBatch batch;
  batch.mGraphics = this;
  batch.mScale = ps;

  // Straight into the target where it can be reached: no image to clear and draw.
  PixelTarget target;
  if (OpenPixelTarget(target)) {
    // Add subtracts its origin while the target's origin is added to coordinates, hence the minus.
    batch.mOriginX = -target.originX;
    batch.mOriginY = -target.originY;
    // The tightest of three limits: the target's own clip, the area asked for and the buffer's
    // edges. The last one keeps writes inside the memory.
    batch.mClip[0] = std::max({target.clip[0], exact.L + target.originX, 0.f});
    batch.mClip[1] = std::max({target.clip[1], exact.T + target.originY, 0.f});
    batch.mClip[2] = std::min({target.clip[2], exact.R + target.originX,
                               static_cast<float>(target.width)});
    batch.mClip[3] = std::min({target.clip[3], exact.B + target.originY,
                               static_cast<float>(target.height)});
    batch.mPixels = target.data;
    batch.mStride = target.stride;
    paint(batch);
    // Tells the renderer that its pixels changed without its own drawing calls.
    PixelTargetWritten();
    return;
  }

  // On whole pixels of the target, so the image is drawn one to one. An area larger than an
  // image can be is first cut down to the target.
  IRECT px = exact.GetPixelAligned();
  if (!FitsAnImage(px)) {
    // The draw target is the innermost open layer, or the whole editor when none is open.
    const IRECT target = mLayerStack.empty() ? GetBounds() : mLayerStack.back().layer->Bounds();
    px = area.Intersect(target).GetScaled(ps).GetPixelAligned();
    if (!FitsAnImage(px)) return;
  }
  const int w = static_cast<int>(px.W()), h = static_cast<int>(px.H());
  // Computed as size_t because the largest image, 32767 pixels each way, needs about 4.29 billion
  // bytes, more than an int holds.
  const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
  // Taken out for the call, so a FillRects inside paint gets an image of its own.
  std::vector<unsigned char> pixels = std::move(mRectPixels);
  // The buffer only grows and is kept between calls. Just the part in use is cleared, so the image
  // starts fully transparent.
  if (pixels.size() < bytes) pixels.resize(bytes);
  std::memset(pixels.data(), 0, bytes);
  batch.mOriginX = px.L;
  batch.mOriginY = px.T;
  // The area within the image: a rectangle is painted only where both hold it.
  const float clip[4] = {std::max(0.f, exact.L - px.L), std::max(0.f, exact.T - px.T),
                         std::min(px.W(), exact.R - px.L), std::min(px.H(), exact.B - px.T)};
  std::copy(clip, clip + 4, batch.mClip);
  batch.mPixels = pixels.data();
  batch.mStride = w * 4;
  paint(batch);
  // If no rectangle touched the image it is still blank, and drawing it would be wasted work.
  if (batch.mAny) DrawPixelImage({pixels.data(), w, h, w * 4}, px.GetScaled(1.f / ps));
  mRectPixels = std::move(pixels);
}

// ---- paths and shortcuts ---------------------------------------------------------------------

void IGraphics::PathRect(const IRECT& r) {
  PathMoveTo(r.L, r.T);
  PathLineTo(r.R, r.T);
  PathLineTo(r.R, r.B);
  PathLineTo(r.L, r.B);
  PathClose();
}

void IGraphics::PathRoundRect(const IRECT& r, float cornerRadius) {
  // At most half the shorter side, so that neighbouring corners do not overlap: 15 on a 40 by 20
  // rectangle becomes 10. A radius of zero or less gives square corners.
  const float cr = std::min({cornerRadius, 0.5f * r.W(), 0.5f * r.H()});
  if (!(cr > 0.f)) {
    PathRect(r);
    return;
  }
  PathMoveTo(r.L + cr, r.T);
  // Angles are in degrees, clockwise from straight up, so 0 to 90 leads from the top edge round to
  // the right one. The corners follow in that order and the edges join them.
  PathArc(r.R - cr, r.T + cr, cr, 0.f, 90.f);
  PathArc(r.R - cr, r.B - cr, cr, 90.f, 180.f);
  PathArc(r.L + cr, r.B - cr, cr, 180.f, 270.f);
  PathArc(r.L + cr, r.T + cr, cr, 270.f, 360.f);
  PathClose();
}

void IGraphics::PathCircle(float cx, float cy, float r) {
  // Starts at the top, where angle 0 lies, so no stray line leads to the beginning of the arc.
  PathMoveTo(cx, cy - r);
  PathArc(cx, cy, r, 0.f, 360.f);
  PathClose();
}

void IGraphics::PathTriangle(float x1, float y1, float x2, float y2, float x3, float y3) {
  PathMoveTo(x1, y1);
  PathLineTo(x2, y2);
  PathLineTo(x3, y3);
  PathClose();
}

void IGraphics::DrawLine(const IColor& c, float x1, float y1, float x2, float y2,
                         const IBlend* blend, float thickness) {
  // As in the other shortcuts, a path still being built is discarded here, so they must not be
  // mixed into one.
  PathClear();
  PathMoveTo(x1, y1);
  PathLineTo(x2, y2);
  PathStroke(c, thickness, IStrokeOptions(), blend);
}

void IGraphics::DrawRect(const IColor& c, const IRECT& r, const IBlend* blend, float thickness) {
  PathClear();
  PathRect(r);
  PathStroke(c, thickness, IStrokeOptions(), blend);
}

void IGraphics::FillRect(const IPattern& p, const IRECT& r, const IBlend* blend) {
  PathClear();
  PathRect(r);
  PathFill(p, IFillOptions(), blend);
}

void IGraphics::DrawRoundRect(const IColor& c, const IRECT& r, float cornerRadius,
                              const IBlend* blend, float thickness) {
  PathClear();
  PathRoundRect(r, cornerRadius);
  PathStroke(c, thickness, IStrokeOptions(), blend);
}

void IGraphics::FillRoundRect(const IPattern& p, const IRECT& r, float cornerRadius,
                              const IBlend* blend) {
  PathClear();
  PathRoundRect(r, cornerRadius);
  PathFill(p, IFillOptions(), blend);
}

void IGraphics::DrawArc(const IColor& c, float cx, float cy, float r, float a1, float a2,
                        const IBlend* blend, float thickness, ELineCap cap) {
  PathClear();
  // Left open, so the stroke follows the curve alone and the cap style shows at both ends.
  PathArc(cx, cy, r, a1, a2);
  PathStroke(c, thickness, IStrokeOptions(cap, ELineJoin::Miter), blend);
}

void IGraphics::DrawCircle(const IColor& c, float cx, float cy, float r, const IBlend* blend,
                           float thickness) {
  PathClear();
  PathCircle(cx, cy, r);
  PathStroke(c, thickness, IStrokeOptions(), blend);
}

void IGraphics::FillCircle(const IPattern& p, float cx, float cy, float r, const IBlend* blend) {
  PathClear();
  PathCircle(cx, cy, r);
  PathFill(p, IFillOptions(), blend);
}

void IGraphics::FillTriangle(const IPattern& p, float x1, float y1, float x2, float y2, float x3,
                             float y3, const IBlend* blend) {
  PathClear();
  PathTriangle(x1, y1, x2, y2, x3, y3);
  PathFill(p, IFillOptions(), blend);
}

void IGraphics::DrawRadialLine(const IColor& c, float cx, float cy, float angle, float rMin,
                               float rMax, const IBlend* blend, float thickness, ELineCap cap) {
  float x1, y1, x2, y2;
  // Both ends lie on the same angle at different radii, so the line points away from the centre
  // without touching it when rMin is above zero.
  PointOnCircle(cx, cy, rMin, angle, x1, y1);
  PointOnCircle(cx, cy, rMax, angle, x2, y2);
  PathClear();
  PathMoveTo(x1, y1);
  PathLineTo(x2, y2);
  PathStroke(c, thickness, IStrokeOptions(cap, ELineJoin::Miter), blend);
}

// ---- text -------------------------------------------------------------------------------------

namespace {
// Keeps a size that is zero, negative, infinite or NaN from reaching the renderer.
bool Drawable(const IText& text) { return std::isfinite(text.mSize) && text.mSize > 0.f; }
}  // namespace

float IGraphics::MeasureText(const IText& text, const char* str, IRECT& bounds) const {
  if (!Drawable(text)) {
    // Undrawable text takes no room: the bounds shrink to their own top left corner.
    bounds = IRECT(bounds.L, bounds.T, bounds.L, bounds.T);
    return 0.f;
  }
  std::string repaired;
  // Repaired just as DrawText does it, so the measured width belongs to the characters that will
  // be drawn. Null is measured as empty text.
  return DoMeasureText(text, WellFormed(str ? str : "", repaired), bounds);
}

void IGraphics::DrawText(const IText& text, const char* str, const IRECT& bounds,
                         const IBlend* blend) {
  if (!str || !*str || !Drawable(text) || !std::isfinite(text.mAngle)) return;
  // Declared here so that it lives until DoDrawText returns, as the pointer passed on may lead
  // into it.
  std::string repaired;
  DoDrawText(text, WellFormed(str, repaired), bounds, blend);
}
