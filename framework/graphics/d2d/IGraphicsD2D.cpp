/*
 * Draws with Direct2D on a Direct3D 11 device into bitmaps and keeps a CPU copy of the finished
 * backing image. Path points become pixels as they arrive; larger fills, strokes, text and images
 * go through Blended, which draws directly or by way of a scratch bitmap and CPU arithmetic.
 * mTargets is the stack of bitmaps being drawn, backing first, and mState holds the transform and
 * clip in force. Tiny solid rectangles gather in mBatch, which FlushBatch must draw before other
 * drawing or a change of target. Finish ends the drawing, reads changed pixels into mPixels and
 * handles device loss.
 */
#include "framework/graphics/d2d/IGraphicsD2D.h"

#include <d2d1_1helper.h>
#include <dxgi.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/graphics/d2d/D2DArc.h"
#include "framework/graphics/d2d/D2DComposite.h"
#include "framework/graphics/d2d/D2DImage.h"

// A bitmap of ours and its device object, which is made again for a new device. Decoded
// images keep their pixels for that; a layer's pixels are lost with the device (the layer
// is invalidated then and rebuilt by its control).
class D2DBitmap final : public APIBitmap {
 public:
  D2DBitmap(int w, int h, float scale, bool target) : APIBitmap(w, h, scale), mTarget(target) {}
  // True for bitmaps that are drawn into: Resolve creates these as targets and clears them. The
  // others are uploaded from mPixels.
  bool mTarget;
  std::vector<uint8_t> mPixels;
  ComPtr<ID2D1Bitmap1> mDevice;
  // The value of mDeviceGen when mDevice was made. Resolve makes the bitmap again when the two
  // differ.
  int mGeneration = 0;
};

namespace {

using Matrix = D2D1_MATRIX_3X2_F;

constexpr Matrix kIdentity{1, 0, 0, 1, 0, 0};

// a, then b.
Matrix Then(const Matrix& a, const Matrix& b) {
  // Points are row vectors, so the left matrix acts first. Then(Scaling(2, 2), Translation(10, 0))
  // takes x = 3 to 16; the other order takes it to 26.
  return {a._11 * b._11 + a._12 * b._21,         a._11 * b._12 + a._12 * b._22,
          a._21 * b._11 + a._22 * b._21,         a._21 * b._12 + a._22 * b._22,
          a._31 * b._11 + a._32 * b._21 + b._31, a._31 * b._12 + a._32 * b._22 + b._32};
}

Matrix Translation(float x, float y) { return {1, 0, 0, 1, x, y}; }
Matrix Scaling(float x, float y) { return {x, 0, 0, y, 0, 0}; }
// Clockwise on screen (y down).
Matrix Rotation(float degrees) {
  const double a = degrees * 3.14159265358979323846 / 180.0;
  const float c = static_cast<float>(std::cos(a)), s = static_cast<float>(std::sin(a));
  // At 90 degrees c is 0 and s is 1, so the point (1, 0) goes to (0, 1), straight down on screen.
  return {c, s, -s, c, 0, 0};
}

D2D1_POINT_2F Apply(const Matrix& m, float x, float y) {
  return {x * m._11 + y * m._21 + m._31, x * m._12 + y * m._22 + m._32};
}

// Bounding box of the rectangle r under m.
D2D1_RECT_F ApplyToRect(const Matrix& m, const IRECT& r) {
  // Under a rotation a different corner can be the extreme on each side, so all four are mapped. A
  // square of side 10 turned by 45 degrees gives a box about 14.14 wide.
  const D2D1_POINT_2F p[4] = {Apply(m, r.L, r.T), Apply(m, r.R, r.T), Apply(m, r.L, r.B),
                              Apply(m, r.R, r.B)};
  D2D1_RECT_F o{p[0].x, p[0].y, p[0].x, p[0].y};
  for (const auto& q : p) {
    o.left = std::min(o.left, q.x);
    o.top = std::min(o.top, q.y);
    o.right = std::max(o.right, q.x);
    o.bottom = std::max(o.bottom, q.y);
  }
  return o;
}

D2D1_RECT_F Intersect(const D2D1_RECT_F& a, const D2D1_RECT_F& b) {
  D2D1_RECT_F r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
  // Rectangles that do not meet collapse to zero size instead of a negative one: 0 to 10 against
  // 20 to 30 gives left 20 and right 20.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

D2D1_COLOR_F ToColor(const IColor& c) {
  // Channels outside 0 to 255 are clamped before scaling. The colour stays straight, not
  // premultiplied, which is what Direct2D brushes take.
  auto f = [](int v) { return std::clamp(v, 0, 255) / 255.f; };
  return {f(c.R), f(c.G), f(c.B), f(c.A)};
}

D2D1_EXTEND_MODE ToExtend(EPatternExtend e) {
  switch (e) {
    case EPatternExtend::Repeat: return D2D1_EXTEND_MODE_WRAP;
    case EPatternExtend::Reflect: return D2D1_EXTEND_MODE_MIRROR;
    default: return D2D1_EXTEND_MODE_CLAMP;  // Direct2D has no "none": the end colours pad
  }
}

D2D1_CAP_STYLE ToCap(ELineCap c) {
  switch (c) {
    case ELineCap::Round: return D2D1_CAP_STYLE_ROUND;
    case ELineCap::Square: return D2D1_CAP_STYLE_SQUARE;
    default: return D2D1_CAP_STYLE_FLAT;
  }
}

D2D1_LINE_JOIN ToJoin(ELineJoin j) {
  switch (j) {
    case ELineJoin::Round: return D2D1_LINE_JOIN_ROUND;
    case ELineJoin::Bevel: return D2D1_LINE_JOIN_BEVEL;
    default: return D2D1_LINE_JOIN_MITER_OR_BEVEL;  // a miter past the limit is bevelled
  }
}

D2D1_BITMAP_PROPERTIES1 BitmapProps(D2D1_BITMAP_OPTIONS options) {
  D2D1_BITMAP_PROPERTIES1 p{};
  p.pixelFormat = {DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED};
  // At 96 dpi one device-independent unit is one pixel, so sizes, clips and destination rectangles
  // can be given in pixels.
  p.dpiX = p.dpiY = 96.f;
  p.bitmapOptions = options;
  return p;
}

}  // namespace

// ---- construction ---------------------------------------------------------------------------

IGraphicsD2D::IGraphicsD2D(IPluginBase& plugin, int w, int h, int fps, float scale)
    : IGraphics(plugin, w, h, fps, scale) {
  const HRESULT co = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // Success means a CoUninitialize is owed. That includes S_FALSE, returned when the thread was
  // already initialised in this mode; a refused change of mode owes nothing.
  mComInitialised = SUCCEEDED(co);  // a host that chose another model keeps it
  D2D1_FACTORY_OPTIONS options{D2D1_DEBUG_LEVEL_NONE};
  // A single-threaded factory does no locking, so it and the resources made from it must be used
  // from one thread at a time.
  D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory1), &options,
                    mFactory.PutVoid());
  // An isolated factory shares no DirectWrite state with other code in the host process.
  DWriteCreateFactory(DWRITE_FACTORY_TYPE_ISOLATED, __uuidof(IDWriteFactory),
                      reinterpret_cast<IUnknown**>(mDWrite.Put()));
  CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                   __uuidof(IWICImagingFactory), mWIC.PutVoid());
  if (mDWrite) {
    mFonts = std::make_unique<D2DFontLibrary>(mDWrite.Get());
    // Plain coverage, no contrast boost: the same weight of strokes as the Linux build.
    mDWrite->CreateCustomRenderingParams(1.f, 0.f, 0.f, DWRITE_PIXEL_GEOMETRY_FLAT,
                                         DWRITE_RENDERING_MODE_NATURAL_SYMMETRIC,
                                         mTextParams.Put());
  }
  // Comes after the text parameters are made, because CreateDevice applies them to the new
  // context.
  if (mFactory) CreateDevice();
  // A backing image from the start, so drawing before the first frame has a target.
  EnsureBacking();
}

IGraphicsD2D::~IGraphicsD2D() {
  // Controls may hold layers; they go with the controls, before the device.
  RemoveAllControls();
  // Ends an open drawing while the context and the backing still exist. The bitmaps are let go
  // after it, and then the device.
  Finish();
  mTargets.clear();
  mBacking.reset();
  ReleaseDevice();
  mFonts.reset();
  mWIC.Reset();
  mDWrite.Reset();
  mFactory.Reset();
  // Comes after mWIC is released, since that factory was created through COM.
  if (mComInitialised) CoUninitialize();
}

bool IGraphicsD2D::CreateDevice() {
  // Hardware is tried first, then WARP, the software rasteriser, so drawing still works without a
  // usable graphics card. Direct2D needs the BGRA flag to share the device.
  const D3D_DRIVER_TYPE types[] = {D3D_DRIVER_TYPE_HARDWARE, D3D_DRIVER_TYPE_WARP};
  for (D3D_DRIVER_TYPE type : types) {
    if (SUCCEEDED(D3D11CreateDevice(nullptr, type, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT,
                                    nullptr, 0, D3D11_SDK_VERSION, mD3D.Put(), nullptr,
                                    nullptr)))
      break;
  }
  if (!mD3D) return false;
  ComPtr<IDXGIDevice> dxgi = mD3D.As<IDXGIDevice>();
  if (!dxgi || FAILED(mFactory->CreateDevice(dxgi.Get(), mDevice.Put())) ||
      FAILED(mDevice->CreateDeviceContext(D2D1_DEVICE_CONTEXT_OPTIONS_NONE, mContext.Put()))) {
    // A half-built device is dropped whole, so the drawing methods need to test only mContext to
    // know whether they can draw.
    ReleaseDevice();
    return false;
  }
  mContext->SetDpi(96.f, 96.f);
  // Coordinates given to the context are pixels. The scale from layout units is part of mState.ctm
  // instead, so changing the unit mode or dpi would scale everything twice.
  mContext->SetUnitMode(D2D1_UNIT_MODE_PIXELS);
  mContext->SetAntialiasMode(D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
  // Layers are transparent: ClearType needs an opaque background.
  mContext->SetTextAntialiasMode(D2D1_TEXT_ANTIALIAS_MODE_GRAYSCALE);
  if (mTextParams) mContext->SetTextRenderingParams(mTextParams.Get());
  // Bitmaps and the solid brush made for an earlier device no longer match this number and are
  // made again at their next use.
  ++mDeviceGen;
  return true;
}

void IGraphicsD2D::ReleaseDevice() {
  // The open drawing goes with the context, so no EndDraw is owed. Left true, this would stop
  // EnsureDrawing from calling BeginDraw on the next context.
  mDrawing = false;
  mSolid.Reset();
  mScratch.Reset();
  mScratchSize = {0, 0};
  mReadBack.Reset();
  mContext.Reset();
  mDevice.Reset();
  mD3D.Reset();
}

// Returns the bitmap's object on the current device, making it at first use or after a device
// change; null without a device or when creation fails. Call it before pushing a clip, because the
// Clear for a new target is confined to the clip in force.
ID2D1Bitmap1* IGraphicsD2D::Resolve(D2DBitmap& b) {
  if (!mContext) return nullptr;
  if (b.mDevice && b.mGeneration == mDeviceGen) return b.mDevice.Get();
  const D2D1_SIZE_U size{static_cast<UINT32>(b.W()), static_cast<UINT32>(b.H())};
  const D2D1_BITMAP_PROPERTIES1 props =
      BitmapProps(b.mTarget ? D2D1_BITMAP_OPTIONS_TARGET : D2D1_BITMAP_OPTIONS_NONE);
  const void* data = b.mPixels.empty() ? nullptr : b.mPixels.data();
  if (FAILED(mContext->CreateBitmap(size, data, static_cast<UINT32>(b.W()) * 4, &props,
                                    b.mDevice.Put())))
    return nullptr;
  // Set before EnsureDrawing below, which may resolve this same bitmap as the current target. The
  // matching number makes that inner call return at once; without it a second bitmap would be
  // made.
  b.mGeneration = mDeviceGen;
  if (b.mTarget) {
    // A new target starts transparent.
    EnsureDrawing();
    // Clear works on the context's target, so the one in force is put back afterwards. This lets a
    // layer be created in the middle of drawing into another bitmap.
    ComPtr<ID2D1Image> previous;
    mContext->GetTarget(previous.Put());
    mContext->SetTarget(b.mDevice.Get());
    mContext->Clear(D2D1_COLOR_F{0, 0, 0, 0});
    mContext->SetTarget(previous.Get());
  }
  return b.mDevice.Get();
}

D2DBitmap& IGraphicsD2D::CurrentTarget() { return *mTargets.back().bitmap; }

void IGraphicsD2D::EnsureDrawing() {
  if (mDrawing || !mContext) return;
  mContext->BeginDraw();
  // Set before Resolve, which calls EnsureDrawing again for a new target. Otherwise BeginDraw
  // would be called twice.
  mDrawing = true;
  if (!mTargets.empty()) mContext->SetTarget(Resolve(CurrentTarget()));
}

void IGraphicsD2D::Finish() {
  // Comes before the test of mDrawing, because drawing the batch may open a drawing that then has
  // to be ended here.
  FlushBatch();
  if (!mDrawing) return;
  mDrawing = false;
  HRESULT hr = mContext->EndDraw();
  // Replaces the result of EndDraw once, so the recovery from a lost device can be run on demand.
  if (mSimulateLoss) {
    mSimulateLoss = false;
    hr = static_cast<HRESULT>(D2DERR_RECREATE_TARGET);
  }
  if (hr == static_cast<HRESULT>(D2DERR_RECREATE_TARGET)) {
    HandleDeviceLoss();
    return;
  }
  // With the backing unchanged, for example after drawing only into a layer, mPixels is still
  // current and the read-back is skipped.
  if (!mHasChanged || !mBacking) return;
  mHasChanged = false;
  ID2D1Bitmap1* backing = Resolve(*mBacking);
  if (!backing) return;
  // A bitmap that is a target cannot be mapped, so pixels pass through this CPU-readable one of
  // the same size. It is kept until the backing is resized or the device released.
  if (!mReadBack) {
    const D2D1_BITMAP_PROPERTIES1 props =
        BitmapProps(D2D1_BITMAP_OPTIONS_CPU_READ | D2D1_BITMAP_OPTIONS_CANNOT_DRAW);
    if (FAILED(mContext->CreateBitmap(
            {static_cast<UINT32>(mBacking->W()), static_cast<UINT32>(mBacking->H())}, nullptr,
            0, &props, mReadBack.Put())))
      return;
  }
  const D2D1_POINT_2U at{mChanged.left, mChanged.top};
  D2D1_MAPPED_RECT mapped{};
  if (FAILED(mReadBack->CopyFromBitmap(&at, backing, &mChanged)) ||
      FAILED(mReadBack->Map(D2D1_MAP_OPTIONS_READ, &mapped)))
    return;
  // Only the changed columns of the changed rows are copied, at the same position in both images.
  // A box from left 10 to right 25 copies 60 bytes per row, starting at byte 40. The mapped pitch
  // can be larger than the stride of mPixels, so rows are copied one by one.
  const size_t rowBytes = static_cast<size_t>(mChanged.right - mChanged.left) * 4;
  const size_t stride = static_cast<size_t>(mBacking->W()) * 4;
  for (UINT32 y = mChanged.top; y < mChanged.bottom; ++y)
    std::memcpy(mPixels.data() + y * stride + mChanged.left * 4,
                mapped.bits + y * mapped.pitch + mChanged.left * 4, rowBytes);
  mReadBack->Unmap();
}

void IGraphicsD2D::HandleDeviceLoss() {
  ReleaseDevice();
  // Layers and groups being drawn have lost their pixels, so only the backing stays on the stack.
  // The saved states and frame clips go with them.
  mTargets.resize(1);
  mState.ctm = mTargets[0].base;
  mStack.clear();
  mFrameClips.clear();
  // Keeps the Finish below from reading the newly cleared backing over mPixels, which holds the
  // last finished frame.
  mHasChanged = false;
  if (!CreateDevice()) return;
  // The last finished frame goes back into the new backing, so nothing goes blank while
  // everything is redrawn on the next frame.
  if (mBacking && !mPixels.empty()) {
    if (ID2D1Bitmap1* backing = Resolve(*mBacking)) {
      // Resolve has opened a drawing to clear the new backing. It is ended here so that the clear
      // is carried out before the saved pixels are copied in, not after.
      Finish();
      const D2D1_RECT_U all{0, 0, static_cast<UINT32>(mBacking->W()),
                            static_cast<UINT32>(mBacking->H())};
      backing->CopyFromMemory(&all, mPixels.data(), static_cast<UINT32>(mBacking->W()) * 4);
    }
  }
  InvalidateLayers();
  SetAllControlsDirty();
}

bool IGraphicsD2D::ReadPixels(ID2D1Bitmap1* source, const D2D1_RECT_U& r,
                              std::vector<uint8_t>& out, UINT32& pitch) {
  // Copies region r through a temporary bitmap of the same size into tightly packed rows, with
  // pitch = 4 * width. On failure it returns false and leaves out and pitch as they were.
  const D2D1_SIZE_U size{r.right - r.left, r.bottom - r.top};
  const D2D1_BITMAP_PROPERTIES1 props =
      BitmapProps(D2D1_BITMAP_OPTIONS_CPU_READ | D2D1_BITMAP_OPTIONS_CANNOT_DRAW);
  ComPtr<ID2D1Bitmap1> cpu;
  const D2D1_POINT_2U origin{0, 0};
  D2D1_MAPPED_RECT mapped{};
  if (FAILED(mContext->CreateBitmap(size, nullptr, 0, &props, cpu.Put())) ||
      FAILED(cpu->CopyFromBitmap(&origin, source, &r)) ||
      FAILED(cpu->Map(D2D1_MAP_OPTIONS_READ, &mapped)))
    return false;
  pitch = size.width * 4;
  out.resize(static_cast<size_t>(pitch) * size.height);
  for (UINT32 y = 0; y < size.height; ++y)
    std::memcpy(out.data() + y * pitch, mapped.bits + y * mapped.pitch, pitch);
  cpu->Unmap();
  return true;
}

// ---- targets ------------------------------------------------------------------------------

void IGraphicsD2D::OnBackingResized(int wPx, int hPx) {
  // Pending work is finished while mTargets still points at the old backing, whose width also sets
  // the row length of mBatch.
  FlushBatch();
  Finish();
  mBacking = std::make_unique<D2DBitmap>(wPx, hPx, 1.f, true);
  mPixels.assign(static_cast<size_t>(wPx) * hPx * 4, 0);
  mReadBack.Reset();
  mTargets.clear();
  Target t;
  t.bitmap = mBacking.get();
  const float ps = GetPixelScale();
  // The backing bitmap has scale 1, and layout units become pixels through this base transform. At
  // a pixel scale of 1.5, x = 100 lands on pixel 150.
  t.base = Scaling(ps, ps);
  mTargets.push_back(std::move(t));
  mState.ctm = mTargets[0].base;
  // The clip is held in target pixels, not layout units, so later transforms do not move it.
  mState.clip = {0, 0, static_cast<float>(wPx), static_cast<float>(hPx)};
  mStack.clear();
  mFrameClips.clear();
  mHasChanged = false;
}

void IGraphicsD2D::BeginClippedDraw(const IRECT& r) {
  FlushBatch();
  EnsureDrawing();
  if (!mContext || !mBacking) return;
  const float ps = GetPixelScale();
  // A frame is drawn into the backing, so targets left on the stack above it are dropped.
  mTargets.resize(1);
  mTargets[0].base = Scaling(ps, ps);
  mContext->SetTarget(Resolve(*mBacking));
  // EndClippedDraw takes this back, so the two calls come in pairs. While an entry is here,
  // NoteDrawing leaves the changed box alone.
  mFrameClips.push_back(mState);
  mState.ctm = mTargets[0].base;
  const D2D1_RECT_F all{0, 0, static_cast<float>(mBacking->W()),
                        static_cast<float>(mBacking->H())};
  // Whole pixels make the aliased clear and the read-back cover the same area. At scale 1.25 a
  // left edge of 10 gives 12.5 and starts at pixel 13.
  const D2D1_RECT_F px{std::round(r.L * ps), std::round(r.T * ps), std::round(r.R * ps),
                       std::round(r.B * ps)};
  mState.clip = Intersect(px, all);
  mContext->SetTransform(kIdentity);
  // Clear ignores the transform and fills everything inside the clip, so the clip is what keeps
  // the rest of the backing.
  mContext->PushAxisAlignedClip(mState.clip, D2D1_ANTIALIAS_MODE_ALIASED);
  mContext->Clear(D2D1_COLOR_F{0, 0, 0, 0});
  mContext->PopAxisAlignedClip();
  const D2D1_RECT_U changed{static_cast<UINT32>(mState.clip.left),
                            static_cast<UINT32>(mState.clip.top),
                            static_cast<UINT32>(mState.clip.right),
                            static_cast<UINT32>(mState.clip.bottom)};
  if (!mHasChanged) {
    mChanged = changed;
    mHasChanged = true;
  } else {
    // A box still waiting for read-back grows to hold both areas: 0 to 10 and 30 to 40 become 0 to
    // 40.
    mChanged = {std::min(mChanged.left, changed.left), std::min(mChanged.top, changed.top),
                std::max(mChanged.right, changed.right),
                std::max(mChanged.bottom, changed.bottom)};
  }
}

void IGraphicsD2D::EndClippedDraw() {
  FlushBatch();
  if (!mFrameClips.empty()) {
    mState = mFrameClips.back();
    mFrameClips.pop_back();
  }
  // Ends the drawing and brings the rectangle's pixels into mPixels, where GetPixelImage finds
  // them.
  Finish();
}

void IGraphicsD2D::PushDrawTarget(APIBitmap& bitmap, const IRECT& r) {
  // The batch is laid out for the current target and belongs beneath whatever is drawn next, so it
  // is drawn before the switch.
  FlushBatch();
  auto& b = static_cast<D2DBitmap&>(bitmap);
  Target t;
  t.bitmap = &b;
  const float s = b.GetScale();
  // The layer's pixel (0, 0) is the layout point (r.L, r.T). With r.L = 20 and scale 2, x = 25
  // lands on pixel 10.
  t.base = Then(Translation(-r.L, -r.T), Scaling(s, s));
  // The outer transform, clip, saved states and path wait in the target until PopDrawTarget, so
  // drawing in the layer cannot change them. The members are cleared after the move because a
  // moved-from container has no promised content.
  t.state = mState;
  t.stack = std::move(mStack);
  t.path = std::move(mPath);
  mStack.clear();
  mPath.clear();
  mHasPoint = false;
  mState.ctm = t.base;
  mState.clip = {0, 0, static_cast<float>(b.W()), static_cast<float>(b.H())};
  mTargets.push_back(std::move(t));
  EnsureDrawing();
  if (mContext) mContext->SetTarget(Resolve(b));
}

void IGraphicsD2D::PopDrawTarget() {
  FlushBatch();
  // The backing at index 0 is not popped, so an unmatched call leaves the stack as it is.
  if (mTargets.size() < 2) return;
  Target t = std::move(mTargets.back());
  mTargets.pop_back();
  mState = t.state;
  mStack = std::move(t.stack);
  mPath = std::move(t.path);
  mHasPoint = false;
  // Needed only while a drawing is open. Otherwise EnsureDrawing sets the target at the next
  // BeginDraw.
  if (mContext && mDrawing) mContext->SetTarget(Resolve(CurrentTarget()));
}

void IGraphicsD2D::BeginGroup() {
  FlushBatch();
  const D2DBitmap& current = CurrentTarget();
  // The group has the full size and the base transform of the current target, so the transform,
  // clip and path carry on unchanged and its pixels line up one to one when it is drawn back.
  auto group = std::make_unique<D2DBitmap>(current.W(), current.H(), current.GetScale(), true);
  Target t;
  t.bitmap = group.get();
  t.base = mTargets.back().base;
  t.state = mState;
  // The target owns the group's bitmap, and the raw pointer taken above stays valid through the
  // move. A non-null group also tells EndGroup that BeginGroup pushed this target.
  t.group = std::move(group);
  mTargets.push_back(std::move(t));
  EnsureDrawing();
  if (mContext) mContext->SetTarget(Resolve(CurrentTarget()));
}

void IGraphicsD2D::EndGroup(float opacity) {
  FlushBatch();
  // A target pushed for a layer has no group and is left for PopDrawTarget.
  if (mTargets.size() < 2 || !mTargets.back().group) return;
  Target t = std::move(mTargets.back());
  mTargets.pop_back();
  // Brings back the clip from before the group, so clips set inside it do not cut the group when
  // it is drawn below.
  mState = t.state;
  EnsureDrawing();
  if (!mContext) return;
  ID2D1Bitmap1* group = Resolve(*t.group);
  mContext->SetTarget(Resolve(CurrentTarget()));
  if (!group) return;
  mContext->SetTransform(kIdentity);
  PushClip();
  // The opacity is applied once to the finished group. Two opaque shapes that overlap at opacity
  // 0.5 cover 0.5 where they cross, not the 0.75 that separate draws would give.
  mContext->DrawBitmap(group, nullptr, std::clamp(opacity, 0.f, 1.f),
                       D2D1_INTERPOLATION_MODE_NEAREST_NEIGHBOR, nullptr, nullptr);
  PopClip();
}

// ---- blends --------------------------------------------------------------------------------

void IGraphicsD2D::PushClip() {
  // mState.clip is in target pixels, and Direct2D fixes a clip with the transform set at this
  // moment. The context must therefore hold the identity or, for the scratch bitmap, the plain
  // offset.
  mContext->PushAxisAlignedClip(mState.clip, D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
}

void IGraphicsD2D::PopClip() { mContext->PopAxisAlignedClip(); }

template <typename Paint>
void IGraphicsD2D::Blended(const IBlend* blend, D2D1_RECT_F bounds, Paint&& paint) {
  // Runs paint under the current clip with the blend's operator. bounds is the pixel area the
  // paint can touch. paint receives the shift from target pixels to the bitmap it draws into, and
  // one that sets its own transform must append that shift.
  FlushBatch();
  EnsureDrawing();
  if (!mContext) return;
  D2DBitmap& target = CurrentTarget();
  ID2D1Bitmap1* targetBitmap = Resolve(target);
  if (!targetBitmap) return;
  NoteDrawing();
  const EBlend method = blend ? blend->mMethod : EBlend::SrcOver;
  // Direct2D's own operator is source over, so the paint goes straight to the target and bounds is
  // not used.
  if (method == EBlend::SrcOver) {
    mContext->SetTransform(kIdentity);
    PushClip();
    paint(kIdentity);
    PopClip();
    return;
  }

  // Source-atop and destination-out: the source alone into a scratch bitmap, then the
  // arithmetic over the pixels it can touch.
  const D2D1_RECT_F area = Intersect(
      Intersect(bounds, mState.clip),
      D2D1_RECT_F{0, 0, static_cast<float>(target.W()), static_cast<float>(target.H())});
  // The area is widened to whole pixels: 10.2 to 14.1 becomes 10 to 15, five pixels, so partly
  // covered edge pixels are blended too.
  const int x0 = static_cast<int>(std::floor(area.left));
  const int y0 = static_cast<int>(std::floor(area.top));
  const int x1 = std::min(target.W(), static_cast<int>(std::ceil(area.right)));
  const int y1 = std::min(target.H(), static_cast<int>(std::ceil(area.bottom)));
  if (x1 <= x0 || y1 <= y0) return;
  const UINT32 w = static_cast<UINT32>(x1 - x0), h = static_cast<UINT32>(y1 - y0);
  // The scratch bitmap is reused and grows on each side separately: 100 by 20 and then 30 by 50
  // gives 100 by 50. Only its top left w by h corner is used below.
  if (!mScratch || mScratchSize.width < w || mScratchSize.height < h) {
    mScratchSize = {std::max(w, mScratchSize.width), std::max(h, mScratchSize.height)};
    const D2D1_BITMAP_PROPERTIES1 props = BitmapProps(D2D1_BITMAP_OPTIONS_TARGET);
    if (FAILED(mContext->CreateBitmap(mScratchSize, nullptr, 0, &props, mScratch.Put()))) {
      mScratchSize = {0, 0};
      return;
    }
  }
  mContext->SetTarget(mScratch.Get());
  mContext->SetTransform(kIdentity);
  // Clears what an earlier blend left in the corner about to be used. Old pixels there would
  // otherwise count as source.
  mContext->PushAxisAlignedClip(D2D1_RECT_F{0, 0, static_cast<float>(w), static_cast<float>(h)},
                                D2D1_ANTIALIAS_MODE_ALIASED);
  mContext->Clear(D2D1_COLOR_F{0, 0, 0, 0});
  mContext->PopAxisAlignedClip();
  // Moves the area's corner to the scratch origin: with x0 = 40, a shape at pixel 45 is drawn at
  // 5. It is set before PushClip so that the clip shifts as well.
  const Matrix offset = Translation(static_cast<float>(-x0), static_cast<float>(-y0));
  mContext->SetTransform(offset);
  PushClip();
  paint(offset);
  PopClip();
  mContext->SetTransform(kIdentity);
  mContext->SetTarget(targetBitmap);
  // Carries out the queued drawing, so both read-backs see finished pixels.
  mContext->Flush();

  std::vector<uint8_t> src, dst;
  UINT32 srcPitch = 0, dstPitch = 0;
  const D2D1_RECT_U region{static_cast<UINT32>(x0), static_cast<UINT32>(y0),
                           static_cast<UINT32>(x1), static_cast<UINT32>(y1)};
  if (!ReadPixels(mScratch.Get(), D2D1_RECT_U{0, 0, w, h}, src, srcPitch) ||
      !ReadPixels(targetBitmap, region, dst, dstPitch))
    return;
  // Methods other than SrcOver and SrcAtop are done as destination-out.
  if (method == EBlend::SrcAtop)
    d2dcomposite::SrcAtop(dst.data(), static_cast<int>(dstPitch), src.data(),
                          static_cast<int>(srcPitch), static_cast<int>(w), static_cast<int>(h));
  else
    d2dcomposite::DstOut(dst.data(), static_cast<int>(dstPitch), src.data(),
                         static_cast<int>(srcPitch), static_cast<int>(w), static_cast<int>(h));
  // Pixels the paint did not cover have source alpha 0, which both operations leave unchanged, so
  // the whole rectangle can be written back.
  targetBitmap->CopyFromMemory(&region, dst.data(), dstPitch);
}

void IGraphicsD2D::NoteDrawing() {
  // Inside a frame BeginClippedDraw has set the box already, and with a layer or group on top the
  // drawing does not go into the backing.
  if (mTargets.size() == 1 && mFrameClips.empty() && mBacking) {
    // Drawn outside a frame (tests, snapshots): the whole backing may have changed.
    mChanged = {0, 0, static_cast<UINT32>(mBacking->W()), static_cast<UINT32>(mBacking->H())};
    mHasChanged = true;
  }
}

void IGraphicsD2D::FlushBatch() {
  if (!mBatchPending) return;
  mBatchPending = false;
  const int stride = CurrentTarget().W() * 4;
  const int x0 = mBatchBox[0], y0 = mBatchBox[1], x1 = mBatchBox[2], y1 = mBatchBox[3];
  // Points at the box's first pixel in a buffer laid out like the target. With a width of 200 and
  // the corner at (10, 3) that is 3 * 800 + 40 = byte 2440.
  uint8_t* first = mBatch.data() + static_cast<long>(y0) * stride + x0 * 4;
  EnsureDrawing();
  if (mContext) {
    const D2D1_BITMAP_PROPERTIES1 props = BitmapProps(D2D1_BITMAP_OPTIONS_NONE);
    ComPtr<ID2D1Bitmap1> overlay;
    // The rectangles were blended with each other on the CPU, so one source-over draw of their
    // common box stands for all of them. Passing the buffer's full stride lets the upload skip
    // from row to row.
    if (SUCCEEDED(mContext->CreateBitmap(
            {static_cast<UINT32>(x1 - x0), static_cast<UINT32>(y1 - y0)}, first,
            static_cast<UINT32>(stride), &props, overlay.Put()))) {
      mContext->SetTransform(kIdentity);
      // No clip is pushed here: FillRectOver was given the clip when the pixels were written.
      const D2D1_RECT_F dest{static_cast<float>(x0), static_cast<float>(y0),
                             static_cast<float>(x1), static_cast<float>(y1)};
      mContext->DrawBitmap(overlay.Get(), &dest, 1.f, D2D1_INTERPOLATION_MODE_NEAREST_NEIGHBOR,
                           nullptr, nullptr);
    }
  }
  // PathFill blends over what the buffer holds, so the used part must be transparent again. With
  // all of it zero, the next batch can also use a different row length.
  for (int y = y0; y < y1; ++y)
    std::memset(mBatch.data() + static_cast<long>(y) * stride + x0 * 4, 0,
                static_cast<size_t>(x1 - x0) * 4);
}

// ---- paths ----------------------------------------------------------------------------------

D2D1_POINT_2F IGraphicsD2D::ToPixels(float x, float y) const { return Apply(mState.ctm, x, y); }

IGraphicsD2D::Figure& IGraphicsD2D::OpenFigure() {
  // A segment added after PathClose begins a new figure at the closed one's start, which is where
  // PathClose left mPoint.
  if (mPath.empty() || mPath.back().closed) {
    Figure f;
    f.start = mPoint;
    mPath.push_back(std::move(f));
  }
  return mPath.back();
}

void IGraphicsD2D::PathClear() {
  mPath.clear();
  mHasPoint = false;
}

void IGraphicsD2D::PathClose() {
  if (mPath.empty() || mPath.back().closed) return;
  mPath.back().closed = true;
  mPoint = mPath.back().start;
}

void IGraphicsD2D::PathMoveTo(float x, float y) {
  if (!mPath.empty() && !mPath.back().closed && mPath.back().segments.empty())
    mPath.pop_back();  // a lone move is replaced
  Figure f;
  // Points are converted with the transform in force now, so a later change of transform does not
  // move what is already in the path.
  f.start = mPoint = ToPixels(x, y);
  mPath.push_back(std::move(f));
  mHasPoint = true;
}

void IGraphicsD2D::PathLineTo(float x, float y) {
  // Without a current point, a line only sets one, as in Cairo.
  if (!mHasPoint) {
    PathMoveTo(x, y);
    return;
  }
  Segment s;
  s.to = ToPixels(x, y);
  OpenFigure().segments.push_back(s);
  mPoint = s.to;
}

void IGraphicsD2D::PathCubicBezierTo(float c1x, float c1y, float c2x, float c2y, float x2,
                                     float y2) {
  // Without a current point the curve starts at its first control point, as in Cairo.
  if (!mHasPoint) PathMoveTo(c1x, c1y);
  Segment s;
  s.cubic = true;
  s.c1 = ToPixels(c1x, c1y);
  s.c2 = ToPixels(c2x, c2y);
  s.to = ToPixels(x2, y2);
  OpenFigure().segments.push_back(s);
  mPoint = s.to;
}

void IGraphicsD2D::PathArc(float cx, float cy, float r, float a1, float a2) {
  // Also turns away NaN, which fails every comparison. A zero radius adds nothing, not even the
  // centre that ArcToCubics would report.
  if (!(r > 0.f)) return;
  d2darc::ArcToCubics(
      cx, cy, r, a1, a2,
      [&](double x, double y) {
        // An arc is joined to an existing current point by a straight line. The pieces are in
        // layout units and converted one by one, so an uneven scale turns the arc into part of an
        // ellipse. A full circle arrives as four cubics.
        if (mHasPoint)
          PathLineTo(static_cast<float>(x), static_cast<float>(y));
        else
          PathMoveTo(static_cast<float>(x), static_cast<float>(y));
      },
      [&](double ax, double ay, double bx, double by, double x, double y) {
        PathCubicBezierTo(static_cast<float>(ax), static_cast<float>(ay),
                          static_cast<float>(bx), static_cast<float>(by),
                          static_cast<float>(x), static_cast<float>(y));
      });
}

// The state holds the clip along with the transform, so a restore also undoes PathClipRegion.
void IGraphicsD2D::PathTransformSave() { mStack.push_back(mState); }

void IGraphicsD2D::PathTransformRestore() {
  if (mStack.empty()) return;
  mState = mStack.back();
  mStack.pop_back();
}

void IGraphicsD2D::PathTransformTranslate(float x, float y) {
  // The new step acts before the transform in force, in its local units: after a scale of 2, a
  // translation by 5 moves things by 10.
  mState.ctm = Then(Translation(x, y), mState.ctm);
}

void IGraphicsD2D::PathTransformRotate(float degrees) {
  mState.ctm = Then(Rotation(degrees), mState.ctm);
}

void IGraphicsD2D::PathTransformScale(float x, float y) {
  mState.ctm = Then(Scaling(x, y), mState.ctm);
}

void IGraphicsD2D::PathClipRegion(const IRECT& r) {
  // The clip stays an upright box. Under a rotation it is the bounding box of the turned
  // rectangle, and repeated calls can only shrink it until the state is restored.
  mState.clip = Intersect(mState.clip, ApplyToRect(mState.ctm, r));
}

// Curves go to Direct2D as lines within a tenth of a pixel: finer than Direct2D's own
// flattening, and wine's Direct2D can split some Bézier outlines forever when filling.
// Wang's bound gives the number of pieces for the tolerance.
void IGraphicsD2D::AddFlattenedCubic(ID2D1GeometrySink* sink, D2D1_POINT_2F p0, const Segment& s) {
  constexpr float kTolerance = 0.1f;  // pixels
  const D2D1_POINT_2F p1 = s.c1, p2 = s.c2, p3 = s.to;
  const float ax = p0.x - 2 * p1.x + p2.x, ay = p0.y - 2 * p1.y + p2.y;
  const float bx = p1.x - 2 * p2.x + p3.x, by = p1.y - 2 * p2.y + p3.y;
  // m is the larger second difference of the control points, a measure of how far the curve bends
  // from evenly spaced points on a line.
  const float m = std::sqrt(std::max(ax * ax + ay * ay, bx * bx + by * by));
  // With m = 30 pixels this is sqrt(0.75 * 30 / 0.1) = 15 pieces.
  const float pieces = std::ceil(std::sqrt(0.75f * m / kTolerance));
  // Evenly spaced points on a line give m = 0 and one piece. Anything not finite also gives one,
  // tested before the cast because converting such a value to int is undefined.
  const int n = std::isfinite(pieces) ? std::clamp(static_cast<int>(pieces), 1, 512) : 1;
  for (int i = 1; i < n; ++i) {
    const float t = static_cast<float>(i) / n, u = 1.f - t;
    const float a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    sink->AddLine({a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y});
  }
  // The end point is added as given, not evaluated, so the next segment starts exactly where this
  // one ends.
  sink->AddLine(p3);
}

// The geometry is in target pixels, as mPath is, so it is drawn without the layout transform. Null
// means that creation failed or there is nothing to draw.
ComPtr<ID2D1Geometry> IGraphicsD2D::BuildGeometry(EFillRule rule) {
  ComPtr<ID2D1PathGeometry> geometry;
  ComPtr<ID2D1GeometrySink> sink;
  if (!mFactory || FAILED(mFactory->CreatePathGeometry(geometry.Put())) ||
      FAILED(geometry->Open(sink.Put())))
    return {};
  sink->SetFillMode(rule == EFillRule::EvenOdd ? D2D1_FILL_MODE_ALTERNATE
                                               : D2D1_FILL_MODE_WINDING);
  bool any = false;
  for (const Figure& f : mPath) {
    // A figure with only a move has no outline. A path made of nothing else returns null below.
    if (f.segments.empty()) continue;
    any = true;
    sink->BeginFigure(f.start, D2D1_FIGURE_BEGIN_FILLED);
    D2D1_POINT_2F from = f.start;
    for (const Segment& s : f.segments) {
      if (s.cubic)
        AddFlattenedCubic(sink.Get(), from, s);
      else
        sink->AddLine(s.to);
      from = s.to;
    }
    // Direct2D fills an open figure as though it were closed, but a stroke leaves the gap and puts
    // caps on its ends.
    sink->EndFigure(f.closed ? D2D1_FIGURE_END_CLOSED : D2D1_FIGURE_END_OPEN);
  }
  if (FAILED(sink->Close()) || !any) return {};
  return geometry.As<ID2D1Geometry>();
}

ComPtr<ID2D1Brush> IGraphicsD2D::MakeBrush(const IPattern& pattern, float opacity) {
  ComPtr<ID2D1Brush> brush;
  if (!mContext) return brush;
  if (pattern.mType == EPatternType::Solid) {
    // One solid brush per device, recoloured for each use.
    if (!mSolid || mSolidGen != mDeviceGen) {
      mSolidGen = mDeviceGen;
      if (FAILED(mContext->CreateSolidColorBrush(D2D1_COLOR_F{0, 0, 0, 1},
                                                 D2D1_BRUSH_PROPERTIES{1.f, kIdentity},
                                                 mSolid.Put())))
        return brush;
    }
    // The one brush holds one colour at a time, so a caller must draw with it before asking for
    // another solid pattern.
    mSolid->SetColor(ToColor(pattern.GetSolidColor()));
    mSolid->SetOpacity(opacity);
    return mSolid.As<ID2D1Brush>();
  }
  if (pattern.NStops() == 0) return brush;
  // Stops that share one alpha become opaque stops under a brush opacity: the same
  // result, and wine's Direct2D (which takes stop colours as premultiplied) draws it right.
  const int alpha = pattern.GetStop(0).mColor.A;
  bool oneAlpha = true;
  for (int i = 1; i < pattern.NStops(); ++i) oneAlpha &= pattern.GetStop(i).mColor.A == alpha;
  if (!oneAlpha) return MakeRampBrush(pattern, opacity);
  // Stops that all have alpha 128, drawn at a weight of 0.5, become opaque stops under an opacity
  // of about 0.25.
  opacity *= std::clamp(alpha, 0, 255) / 255.f;
  D2D1_GRADIENT_STOP stops[IPattern::kMaxStops];
  for (int i = 0; i < pattern.NStops(); ++i) {
    IColor c = pattern.GetStop(i).mColor;
    if (oneAlpha) c.A = 255;
    stops[i] = {std::clamp(pattern.GetStop(i).mOffset, 0.f, 1.f), ToColor(c)};
  }
  ComPtr<ID2D1GradientStopCollection> collection;
  // The Direct2D 1.0 overload: interpolation in sRGB, as everywhere else.
  if (FAILED(static_cast<ID2D1RenderTarget*>(mContext.Get())
                 ->CreateGradientStopCollection(stops, static_cast<UINT32>(pattern.NStops()),
                                                D2D1_GAMMA_2_2, ToExtend(pattern.mExtend),
                                                collection.Put())))
    return brush;
  // Pattern space to pixels: the inverse of the pattern's matrix, then layout to pixels.
  IMatrix inverse = pattern.mTransform;
  // A pattern matrix without an inverse gives a null brush, and the callers then draw nothing.
  if (!inverse.Invert()) return brush;
  const Matrix toLayout{static_cast<float>(inverse.xx), static_cast<float>(inverse.yx),
                        static_cast<float>(inverse.xy), static_cast<float>(inverse.yy),
                        static_cast<float>(inverse.tx), static_cast<float>(inverse.ty)};
  // Geometry is in pixels while the gradient's points are in pattern space, so the brush carries
  // the whole mapping. The context transform applies to brushes too, so the scratch offset in
  // Blended shifts shape and gradient together.
  const D2D1_BRUSH_PROPERTIES props{opacity, Then(toLayout, mState.ctm)};
  if (pattern.mType == EPatternType::Linear) {
    ComPtr<ID2D1LinearGradientBrush> linear;
    mContext->CreateLinearGradientBrush(
        D2D1_LINEAR_GRADIENT_BRUSH_PROPERTIES{{pattern.x1, pattern.y1}, {pattern.x2, pattern.y2}},
        props, collection.Get(), linear.Put());
    return linear.As<ID2D1Brush>();
  }
  ComPtr<ID2D1RadialGradientBrush> radial;
  mContext->CreateRadialGradientBrush(
      D2D1_RADIAL_GRADIENT_BRUSH_PROPERTIES{{pattern.x1, pattern.y1}, {0, 0}, pattern.r,
                                            pattern.r},
      props, collection.Get(), radial.Put());
  return radial.As<ID2D1Brush>();
}

ComPtr<ID2D1Brush> IGraphicsD2D::MakeRampBrush(const IPattern& pattern, float opacity) {
  // Stops of differing alpha: the ramp computed here (straight colours interpolated, then
  // premultiplied) in a bitmap brush, which every Direct2D draws alike.
  ComPtr<ID2D1Brush> brush;
  d2dcomposite::RampStop stops[IPattern::kMaxStops];
  const int n = pattern.NStops();
  for (int i = 0; i < n; ++i) {
    const IColor c = pattern.GetStop(i).mColor;
    stops[i] = {std::clamp(pattern.GetStop(i).mOffset, 0.f, 1.f),
                {static_cast<uint8_t>(std::clamp(c.B, 0, 255)),
                 static_cast<uint8_t>(std::clamp(c.G, 0, 255)),
                 static_cast<uint8_t>(std::clamp(c.R, 0, 255)),
                 static_cast<uint8_t>(std::clamp(c.A, 0, 255))}};
  }
  IMatrix inverse = pattern.mTransform;
  if (!inverse.Invert()) return brush;
  const Matrix toLayout{static_cast<float>(inverse.xx), static_cast<float>(inverse.yx),
                        static_cast<float>(inverse.xy), static_cast<float>(inverse.yy),
                        static_cast<float>(inverse.tx), static_cast<float>(inverse.ty)};
  constexpr int kTexels = 256;
  std::vector<uint8_t> pixels;
  UINT32 w = kTexels, h = 1;
  Matrix toPattern;  // bitmap texels to pattern space
  if (pattern.mType == EPatternType::Linear) {
    pixels.resize(kTexels * 4);
    d2dcomposite::SampleRamp(stops, n, kTexels, pixels.data());
    const float dx = pattern.x2 - pattern.x1, dy = pattern.y2 - pattern.y1;
    // One row along a mostly horizontal axis, one column along a mostly vertical one, so
    // the usual gradients need no rotation in the brush (wine draws nothing for one); the
    // other direction repeats the ramp by clamping.
    if (std::fabs(dx) >= std::fabs(dy)) {
      // Texel x = 0 maps to the first point and x = 256 to the second. The single row spans the
      // axis length at right angles, which keeps the matrix invertible while the two points
      // differ.
      toPattern = {dx / kTexels, dy / kTexels, -dy, dx, pattern.x1, pattern.y1};
    } else {
      w = 1;
      h = kTexels;
      // The same mapping with the roles of x and y swapped. For a vertical axis dx is 0, which
      // leaves a pure scale and shift.
      toPattern = {dy, -dx, dx / kTexels, dy / kTexels, pattern.x1, pattern.y1};
    }
  } else {
    h = kTexels;
    pixels.resize(static_cast<size_t>(kTexels) * kTexels * 4);
    for (int y = 0; y < kTexels; ++y)
      for (int x = 0; x < kTexels; ++x) {
        // Texel centres map to -1 to 1 across the square, so their distance from the middle is the
        // offset along the radius. Texel 192 gives u of about 0.504. Corners lie beyond 1, and
        // RampAt clamps them to the last stop.
        const float u = (x + 0.5f) / kTexels * 2.f - 1.f, v = (y + 0.5f) / kTexels * 2.f - 1.f;
        d2dcomposite::RampAt(stops, n, std::sqrt(u * u + v * v),
                             pixels.data() + (static_cast<size_t>(y) * kTexels + x) * 4);
      }
    // The 256 texels cover the diameter, starting at the top left corner of the square around the
    // circle. With r = 64 each texel is 0.5 units wide.
    const float s = 2.f * pattern.r / kTexels;
    toPattern = {s, 0, 0, s, pattern.x1 - pattern.r, pattern.y1 - pattern.r};
  }
  const D2D1_BITMAP_PROPERTIES1 props = BitmapProps(D2D1_BITMAP_OPTIONS_NONE);
  ComPtr<ID2D1Bitmap1> bitmap;
  if (FAILED(mContext->CreateBitmap({w, h}, pixels.data(), w * 4, &props, bitmap.Put())))
    return brush;
  const D2D1_EXTEND_MODE along =
      pattern.mType == EPatternType::Linear ? ToExtend(pattern.mExtend) : D2D1_EXTEND_MODE_CLAMP;
  // The pattern's extend mode belongs to the direction the ramp runs in: y for a column, x for a
  // row.
  const bool column = w == 1 && h > 1;
  const D2D1_BITMAP_BRUSH_PROPERTIES bprops{column ? D2D1_EXTEND_MODE_CLAMP : along,
                                            column ? along : D2D1_EXTEND_MODE_CLAMP,
                                            D2D1_BITMAP_INTERPOLATION_MODE_LINEAR};
  // Texels go to pattern space, then to layout units, then to pixels, in that order.
  const D2D1_BRUSH_PROPERTIES brushProps{opacity, Then(Then(toPattern, toLayout), mState.ctm)};
  ComPtr<ID2D1BitmapBrush> bb;
  static_cast<ID2D1RenderTarget*>(mContext.Get())
      ->CreateBitmapBrush(bitmap.Get(), &bprops, &brushProps, bb.Put());
  return bb.As<ID2D1Brush>();
}

// Styles are cached by cap, join and miter limit. They belong to the factory, not the device, so
// they outlive a device change. mStrokeStyles keeps the reference and the caller must not release
// the pointer.
ID2D1StrokeStyle* IGraphicsD2D::StrokeStyle(const IStrokeOptions& o) {
  for (const StrokeKey& k : mStrokeStyles)
    if (k.cap == o.mCapOption && k.join == o.mJoinOption && k.miter == o.mMiterLimit)
      return k.style.Get();
  StrokeKey k{o.mCapOption, o.mJoinOption, o.mMiterLimit, {}};
  const D2D1_CAP_STYLE cap = ToCap(o.mCapOption);
  const D2D1_STROKE_STYLE_PROPERTIES props{cap,
                                           cap,
                                           cap,
                                           ToJoin(o.mJoinOption),
                                           std::max(1.f, o.mMiterLimit),
                                           D2D1_DASH_STYLE_SOLID,
                                           0.f};
  static_cast<ID2D1Factory*>(mFactory.Get())->CreateStrokeStyle(props, nullptr, 0,
                                                                 k.style.Put());
  mStrokeStyles.push_back(std::move(k));
  return mStrokeStyles.back().style.Get();
}

bool IGraphicsD2D::PathIsRectangle(D2D1_RECT_F& r) const {
  if (mPath.size() != 1) return false;
  const Figure& f = mPath.front();
  // Three lines leave the last edge to the implied closing; four must return to the start.
  if (f.segments.size() != 3 && f.segments.size() != 4) return false;
  D2D1_POINT_2F p[5] = {f.start};
  for (size_t i = 0; i < f.segments.size(); ++i) {
    if (f.segments[i].cubic) return false;
    p[i + 1] = f.segments[i].to;
  }
  if (f.segments.size() == 4 && (p[4].x != p[0].x || p[4].y != p[0].y)) return false;
  // Edges alternate horizontal and vertical, starting either way.
  const bool hFirst = p[0].y == p[1].y && p[1].x == p[2].x && p[2].y == p[3].y && p[3].x == p[0].x;
  const bool vFirst = p[0].x == p[1].x && p[1].y == p[2].y && p[2].x == p[3].x && p[3].y == p[0].y;
  // Exact comparison is enough, because corners that share a coordinate get equal results from a
  // transform without rotation. A turned rectangle fails the test and is filled as a geometry.
  if (!hFirst && !vFirst) return false;
  r = {std::min(p[0].x, p[2].x), std::min(p[0].y, p[2].y), std::max(p[0].x, p[2].x),
       std::max(p[0].y, p[2].y)};
  return true;
}

// Takes one of three routes: tiny solid rectangles into the CPU batch, other rectangles to
// FillRectangle, everything else as a geometry. Each route clears the path unless mPreserve is
// set, even when nothing gets drawn.
void IGraphicsD2D::PathFill(const IPattern& pattern, const IFillOptions& options,
                            const IBlend* blend) {
  D2D1_RECT_F rect{};
  const bool isRect = PathIsRectangle(rect);
  const bool over = !blend || blend->mMethod == EBlend::SrcOver;
  constexpr float kSmallArea = 16.f;  // pixels
  // The area is measured in pixels: 4 by 4 is exactly 16 and is batched, 5 by 4 is not. Other
  // blends are kept out because the batch is drawn later as one source-over image.
  if (isRect && over && pattern.mType == EPatternType::Solid &&
      (rect.right - rect.left) * (rect.bottom - rect.top) <= kSmallArea && !mTargets.empty()) {
    if (!options.mPreserve) PathClear();
    const D2DBitmap& target = CurrentTarget();
    const size_t bytes = static_cast<size_t>(target.W()) * target.H() * 4;
    // The buffer only grows, and new bytes are zero, meaning transparent. Its row length is the
    // current target's width, not a stored value, so the target must not change while a batch is
    // pending.
    if (mBatch.size() < bytes) mBatch.resize(bytes, 0);
    uint8_t colour[4];
    SolidPixel(pattern.GetSolidColor(), BlendWeight(blend), colour);
    const float clip[4] = {mState.clip.left, mState.clip.top, mState.clip.right,
                           mState.clip.bottom};
    pixelfill::PixelBox box;
    if (pixelfill::FillRectOver(mBatch.data(), target.W() * 4, target.W(), target.H(),
                                rect.left, rect.top, rect.right, rect.bottom, clip, colour,
                                box)) {
      if (!mBatchPending) {
        // The first rectangle replaces the box left over from the last batch; later ones widen it.
        mBatchBox[0] = box.x0, mBatchBox[1] = box.y0, mBatchBox[2] = box.x1, mBatchBox[3] = box.y1;
        mBatchPending = true;
      } else {
        mBatchBox[0] = std::min(mBatchBox[0], box.x0);
        mBatchBox[1] = std::min(mBatchBox[1], box.y0);
        mBatchBox[2] = std::max(mBatchBox[2], box.x1);
        mBatchBox[3] = std::max(mBatchBox[3], box.y1);
      }
      NoteDrawing();
    }
    return;
  }
  if (isRect) {
    // Rectangles (grain dots, bands, panels) skip the path geometry.
    if (!options.mPreserve) PathClear();
    ComPtr<ID2D1Brush> brush = MakeBrush(pattern, BlendWeight(blend));
    if (brush)
      Blended(blend, rect, [&](const Matrix&) { mContext->FillRectangle(rect, brush.Get()); });
    return;
  }
  ComPtr<ID2D1Geometry> geometry = BuildGeometry(options.mFillRule);
  // The geometry holds its own copy of the points, so the path can go now.
  if (!options.mPreserve) PathClear();
  if (!geometry) return;
  ComPtr<ID2D1Brush> brush = MakeBrush(pattern, BlendWeight(blend));
  if (!brush) return;
  D2D1_RECT_F bounds{};
  geometry->GetBounds(nullptr, &bounds);
  Blended(blend, bounds, [&](const Matrix&) { mContext->FillGeometry(geometry.Get(), brush.Get()); });
}

void IGraphicsD2D::PathStroke(const IPattern& pattern, float thickness,
                              const IStrokeOptions& options, const IBlend* blend) {
  // The fill rule has no effect on a stroke.
  ComPtr<ID2D1Geometry> geometry = BuildGeometry(EFillRule::Winding);
  if (!options.mPreserve) PathClear();
  if (!geometry || !(thickness > 0.f)) return;
  ComPtr<ID2D1Brush> brush = MakeBrush(pattern, BlendWeight(blend));
  if (!brush) return;
  // The path is in pixels already: the width scales by the transform's area factor.
  const Matrix& m = mState.ctm;
  // The width scales by the square root of the determinant. A scale of 2 by 2 doubles it, and so
  // does 4 by 1, equally in all directions.
  const float width =
      thickness * std::sqrt(std::fabs(m._11 * m._22 - m._12 * m._21));
  ID2D1StrokeStyle* style = StrokeStyle(options);
  // The fill bounds grown by what a stroke can add (GetWidenedBounds is a stub in wine).
  D2D1_RECT_F bounds{};
  geometry->GetBounds(nullptr, &bounds);
  // A miter reaches at most half the width times the miter limit. The minimum of 2 covers the
  // corners of square caps, and the extra pixel covers soft edges. Width 4 with a limit of 10
  // gives 21 pixels.
  const float reach = 0.5f * width * std::max(2.f, options.mMiterLimit) + 1.f;
  bounds = {bounds.left - reach, bounds.top - reach, bounds.right + reach, bounds.bottom + reach};
  Blended(blend, bounds, [&](const Matrix&) {
    mContext->DrawGeometry(geometry.Get(), brush.Get(), width, style);
  });
}

// ---- text -----------------------------------------------------------------------------------

bool IGraphicsD2D::LoadAPIFont(const char* fontID, const unsigned char* data, size_t size) {
  return mFonts && fontID && mFonts->Add(fontID, data, size);
}

// Shared by measuring and drawing, so both place text alike. box receives the ascent-to-descent
// rectangle in layout units and origin the point to draw the layout at. Null, with both left as
// they were, when the font is not found or the layout cannot be made.
ComPtr<IDWriteTextLayout> IGraphicsD2D::LayoutText(const IText& text, const char* str,
                                                   const IRECT& bounds, D2D1_POINT_2F& origin,
                                                   IRECT& box) const {
  ComPtr<IDWriteTextLayout> layout;
  if (!mFonts || !mDWrite) return layout;
  const std::string id = ResolveFontID(text.mFont);
  IDWriteTextFormat* format = mFonts->Format(id, text.mSize);
  const D2DFontLibrary::Metrics* metrics = mFonts->GetMetrics(id);
  if (!format || !metrics) return layout;
  const std::wstring wide = Utf8ToWide(str);
  // The layout area is so large that lines do not wrap in practice. Alignment in bounds is
  // therefore worked out below instead of by DirectWrite.
  if (FAILED(mDWrite->CreateTextLayout(wide.c_str(), static_cast<UINT32>(wide.size()), format,
                                       1.0e6f, 1.0e6f, layout.Put())))
    return {};
  DWRITE_TEXT_METRICS tm{};
  DWRITE_LINE_METRICS line{};
  UINT32 lines = 0;
  layout->GetMetrics(&tm);
  layout->GetLineMetrics(&line, 1, &lines);
  // Trailing spaces count towards the width, so they also shift centred and right-aligned text.
  const float w = wide.empty() ? 0.f : tm.widthIncludingTrailingWhitespace;
  // Ascent and descent from the font's horizontal header, as FreeType reports them, so
  // text sits where it sits on Linux (DirectWrite's own come from the OS/2 table).
  const float ascent = metrics->ascent * text.mSize, descent = metrics->descent * text.mSize;
  const float h = ascent + descent;
  // Starts at the left and top; the other alignments replace these. In bounds from 0 to 100, text
  // 40 wide starts at 30 when centred and at 60 when aligned to the far side.
  float x = bounds.L, y = bounds.T;
  if (text.mAlign == EAlign::Center) x = bounds.MW() - 0.5f * w;
  if (text.mAlign == EAlign::Far) x = bounds.R - w;
  if (text.mVAlign == EVAlign::Middle) y = bounds.MH() - 0.5f * h;
  if (text.mVAlign == EVAlign::Bottom) y = bounds.B - h;
  box = IRECT(x, y, x + w, y + h);
  // DirectWrite draws the baseline line.baseline below the origin, so that is taken off to put it
  // at y + ascent. With y = 10, ascent 12 and line.baseline 13, the origin is 9 and the baseline
  // 22.
  origin = {x, y + ascent - line.baseline};
  return layout;
}

float IGraphicsD2D::DoMeasureText(const IText& text, const char* str, IRECT& bounds) const {
  D2D1_POINT_2F origin{};
  IRECT box;
  // On entry bounds is the rectangle to align in, and on success it becomes the text's own box. On
  // failure it is left as it was.
  if (!LayoutText(text, str, bounds, origin, box)) return 0.f;
  bounds = box;
  return box.W();
}

void IGraphicsD2D::DoDrawText(const IText& text, const char* str, const IRECT& bounds,
                              const IBlend* blend) {
  D2D1_POINT_2F origin{};
  IRECT box;
  ComPtr<IDWriteTextLayout> layout = LayoutText(text, str, bounds, origin, box);
  if (!layout) return;
  ComPtr<ID2D1Brush> brush = MakeBrush(IPattern(text.mFGColor), BlendWeight(blend));
  if (!brush) return;
  Matrix local = kIdentity;
  // The text turns about the centre of bounds: the centre is moved to the origin, rotated, then
  // moved back.
  if (text.mAngle != 0.f)
    local = Then(Then(Translation(-bounds.MW(), -bounds.MH()), Rotation(text.mAngle)),
                 Translation(bounds.MW(), bounds.MH()));
  const Matrix toPixels = Then(local, mState.ctm);
  // Glyphs can reach outside the ascent-descent box (accents, italics): a margin.
  const float margin = 0.5f * text.mSize;
  const D2D1_RECT_F pixels = ApplyToRect(toPixels, box.GetPadded(margin));
  Blended(blend, pixels, [&](const Matrix& offset) {
    // The layout is in layout units, so unlike a path geometry it needs the full transform on the
    // context. The clip is not affected, because Blended pushed it before this change.
    mContext->SetTransform(Then(toPixels, offset));
    mContext->DrawTextLayout(origin, layout.Get(), brush.Get(),
                             D2D1_DRAW_TEXT_OPTIONS_NONE);
  });
}

std::vector<std::string> IGraphicsD2D::GlyphRunFonts(const IText& text, const char* str) {
  D2D1_POINT_2F origin{};
  IRECT box;
  ComPtr<IDWriteTextLayout> layout = LayoutText(text, str ? str : "", IRECT(), origin, box);
  return mFonts ? mFonts->GlyphRunFonts(layout.Get()) : std::vector<std::string>();
}

// ---- bitmaps --------------------------------------------------------------------------------

std::unique_ptr<APIBitmap> IGraphicsD2D::LoadAPIBitmap(const unsigned char* data, size_t size) {
  d2dimage::Pixels pixels;
  if (!d2dimage::DecodePng(mWIC.Get(), data, size, pixels)) return nullptr;
  // Needs no device: the decoded pixels stay in the bitmap, and Resolve uploads them at the first
  // draw and again for a new device.
  auto b = std::make_unique<D2DBitmap>(pixels.width, pixels.height, 1.f, false);
  b->mPixels = std::move(pixels.data);
  return b;
}

std::unique_ptr<APIBitmap> IGraphicsD2D::CreateAPIBitmap(int wPx, int hPx, float scale) {
  // At least one pixel each way, since Direct2D cannot create a bitmap of zero size.
  return std::make_unique<D2DBitmap>(std::max(1, wPx), std::max(1, hPx), scale, true);
}

void IGraphicsD2D::DrawAPIBitmap(APIBitmap& bitmap, const IRECT& r, const IBlend* blend) {
  auto& b = static_cast<D2DBitmap&>(bitmap);
  EnsureDrawing();
  ID2D1Bitmap1* device = Resolve(b);
  if (!device) return;
  const Matrix toPixels = mState.ctm;
  const D2D1_RECT_F pixels = ApplyToRect(toPixels, r);
  // A photo shrunk a lot needs more than four taps per pixel.
  const float shrink = (pixels.right - pixels.left) / static_cast<float>(b.W());
  // A picture 1000 pixels wide drawn 300 wide gives 0.3 and takes the cubic mode, which filters
  // before shrinking; drawn 600 wide it stays linear.
  const D2D1_INTERPOLATION_MODE mode = shrink < 0.5f ? D2D1_INTERPOLATION_MODE_HIGH_QUALITY_CUBIC
                                                     : D2D1_INTERPOLATION_MODE_LINEAR;
  const float opacity = BlendWeight(blend);
  Blended(blend, pixels, [&](const Matrix& offset) {
    mContext->SetTransform(Then(toPixels, offset));
    // The destination is in layout units, and the transform set above takes it to pixels.
    const D2D1_RECT_F dest{r.L, r.T, r.R, r.B};
    mContext->DrawBitmap(device, &dest, opacity, mode, nullptr, nullptr);
  });
}

void IGraphicsD2D::DrawPixelImage(const IPixelImage& image, const IRECT& r) {
  if (!image.data || image.width <= 0 || image.height <= 0) return;
  EnsureDrawing();
  if (!mContext) return;
  const D2D1_BITMAP_PROPERTIES1 props = BitmapProps(D2D1_BITMAP_OPTIONS_NONE);
  ComPtr<ID2D1Bitmap1> bitmap;
  // CreateBitmap copies the caller's pixels, so image.data need only last for this call. The
  // upload is made anew for each draw.
  if (FAILED(mContext->CreateBitmap(
          {static_cast<UINT32>(image.width), static_cast<UINT32>(image.height)}, image.data,
          static_cast<UINT32>(image.stride), &props, bitmap.Put())))
    return;
  const Matrix toPixels = mState.ctm;
  const D2D1_RECT_F pixels = ApplyToRect(toPixels, r);
  // One to one on whole pixels unless a path transform moved it.
  auto whole = [](float v, float expected) { return std::fabs(v - expected) < 1e-3f; };
  // Size and position must both fall on whole pixels within a thousandth. At scale 1.5, a
  // rectangle 100 wide at x = 10 shows a 150 pixel image from pixel 15 unfiltered; at x = 11 it
  // starts at 16.5 and is drawn with linear filtering.
  const bool exact = whole(pixels.right - pixels.left, static_cast<float>(image.width)) &&
                     whole(pixels.bottom - pixels.top, static_cast<float>(image.height)) &&
                     whole(pixels.left, std::round(pixels.left)) &&
                     whole(pixels.top, std::round(pixels.top));
  const D2D1_INTERPOLATION_MODE mode = exact ? D2D1_INTERPOLATION_MODE_NEAREST_NEIGHBOR
                                             : D2D1_INTERPOLATION_MODE_LINEAR;
  Blended(nullptr, pixels, [&](const Matrix& offset) {
    mContext->SetTransform(Then(toPixels, offset));
    const D2D1_RECT_F dest{r.L, r.T, r.R, r.B};
    mContext->DrawBitmap(bitmap.Get(), &dest, 1.f, mode, nullptr, nullptr);
  });
}

// ---- read-back ------------------------------------------------------------------------------

IPixelImage IGraphicsD2D::GetPixelImage() const {
  // Pending drawing has to be ended and read back before mPixels is current, which changes members
  // although the method is const.
  const_cast<IGraphicsD2D*>(this)->Finish();
  if (!mBacking) return {};
  // The image points into mPixels and is not a copy. Later frames change its content, and a resize
  // of the backing can leave the pointer invalid.
  return {mPixels.data(), mBacking->W(), mBacking->H(), mBacking->W() * 4};
}

IColor IGraphicsD2D::GetPixel(int x, int y) const {
  const IPixelImage image = GetPixelImage();
  if (!image.data || x < 0 || y < 0 || x >= image.width || y >= image.height)
    return COLOR_TRANSPARENT;
  const unsigned char* p = image.data + static_cast<long>(y) * image.stride + x * 4;
  const int a = p[3];
  // A fully transparent pixel has no colour to recover, and the division below needs a nonzero
  // alpha.
  if (a == 0) return COLOR_TRANSPARENT;
  // Undoes the premultiplication, rounded to nearest: a = 128 and v = 64 give (16320 + 64) / 128 =
  // 128. The minimum holds the result at 255 if a channel exceeds its alpha.
  auto straight = [a](int v) { return std::min(255, (v * 255 + a / 2) / a); };
  return IColor(a, straight(p[2]), straight(p[1]), straight(p[0]));
}

bool IGraphicsD2D::WritePNG(const char* path) const {
  const IPixelImage image = GetPixelImage();
  return image.data &&
         d2dimage::WritePng(mWIC.Get(), path, image.data, image.width, image.height, image.stride);
}

// ---- factories ------------------------------------------------------------------------------

std::unique_ptr<IGraphics> MakeGraphics(IPluginBase& plugin, int w, int h, int fps, float scale) {
  return std::make_unique<IGraphicsD2D>(plugin, w, h, fps, scale);
}

std::unique_ptr<IGraphics> MakeOffscreenGraphics(IPluginBase& plugin, int w, int h, float scale) {
  // The constructor makes no window and draws into the backing bitmap, so the same class serves
  // offscreen, here with the frame rate fixed at 60.
  return std::make_unique<IGraphicsD2D>(plugin, w, h, 60, scale);
}
