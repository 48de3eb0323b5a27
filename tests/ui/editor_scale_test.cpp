// The whole editor (as far as it exists) at several draw scales, and what a frame redraws.

#include <cmath>
#include <cstdio>
#include <vector>

#include "UiTestSupport.h"
#include "core/ParamTable.h"
#include "tools/snapshot/Snapshot.h"
#include "ui/OzariPresets.h"

namespace {

// An opaque image as floats per channel (red, green, blue).
struct Image {
  int w = 0, h = 0;
  std::vector<float> px;  // 3 per pixel
  float at(int x, int y, int c) const { return px[(static_cast<size_t>(y) * w + x) * 3 + c]; }
};

Image capture(const IGraphics& g) {
  Image img{g.BackingWidth(), g.BackingHeight(), {}};
  img.px.reserve(static_cast<size_t>(img.w) * img.h * 3);
  for (int y = 0; y < img.h; ++y)
    for (int x = 0; x < img.w; ++x) {
      const IColor p = g.GetPixel(x, y);
      img.px.insert(img.px.end(), {float(p.R), float(p.G), float(p.B)});
    }
  return img;
}

// Area-weighted resampling to w x h: every target pixel averages the source area it covers.
Image resample(const Image& src, int w, int h) {
  Image out{w, h, std::vector<float>(static_cast<size_t>(w) * h * 3, 0.f)};
  const double fx = double(src.w) / w, fy = double(src.h) / h;
  for (int y = 0; y < h; ++y) {
    const double y0 = y * fy, y1 = (y + 1) * fy;
    for (int x = 0; x < w; ++x) {
      const double x0 = x * fx, x1 = (x + 1) * fx;
      double sum[3] = {0, 0, 0}, area = 0;
      for (int sy = int(y0); sy < std::min(src.h, int(std::ceil(y1))); ++sy) {
        const double wy = std::min(y1, sy + 1.0) - std::max(y0, double(sy));
        for (int sx = int(x0); sx < std::min(src.w, int(std::ceil(x1))); ++sx) {
          const double wgt = wy * (std::min(x1, sx + 1.0) - std::max(x0, double(sx)));
          for (int c = 0; c < 3; ++c) sum[c] += wgt * src.at(sx, sy, c);
          area += wgt;
        }
      }
      for (int c = 0; c < 3; ++c)
        out.px[(static_cast<size_t>(y) * w + x) * 3 + c] = float(sum[c] / area);
    }
  }
  return out;
}

struct Difference {
  double mean[3];  // per channel over the whole image
  double worstBlock;  // largest mean over any 12 x 12 block, all channels
};

Difference difference(const Image& a, const Image& b) {
  constexpr int kBlock = 12;
  Difference d{{0, 0, 0}, 0};
  for (size_t i = 0; i < a.px.size(); ++i) d.mean[i % 3] += std::fabs(a.px[i] - b.px[i]);
  for (double& m : d.mean) m /= double(a.px.size() / 3);
  for (int by = 0; by + kBlock <= a.h; by += kBlock)
    for (int bx = 0; bx + kBlock <= a.w; bx += kBlock) {
      double sum = 0;
      for (int y = by; y < by + kBlock; ++y)
        for (int x = bx; x < bx + kBlock; ++x)
          for (int c = 0; c < 3; ++c) sum += std::fabs(a.at(x, y, c) - b.at(x, y, c));
      d.worstBlock = std::max(d.worstBlock, sum / (kBlock * kBlock * 3));
    }
  return d;
}

SnapshotOptions options(float scale) {
  SnapshotOptions o;
  o.scale = scale;
  o.drawerOpen = true;
  o.values[kMode] = 2;  // Eclipse: FREEZE and ORBIT, REPLACE unmuted
  o.values[kDecay] = 4.2;
  o.values[kMix] = 55;
  o.values[kTone] = 70;
  return o;
}

TEST(EditorScale, every_scale_draws_the_same_picture) {
  // Small text differs most between scales (glyphs land on whole pixels of each scale),
  // up to about 45 in a block; a control drawn differently reaches over 100.
  constexpr double kSameBlock = 60.0;
  // wine's aliased paths put every edge of the smaller pictures on whole pixels, where the
  // downscaled 2.0 picture has averaged ones: about 2.7 (1.0) and 3.7 (0.75) on average
  // there. The block measure, which tells a control drawn differently, stays as it is.
  const double sameMean = uitest::UnderWine() ? 5.0 : 2.0;
  const SnapshotEditor at1 = MakeSnapshotEditor(options(1.f));
  const SnapshotEditor at2 = MakeSnapshotEditor(options(2.f));
  const SnapshotEditor at075 = MakeSnapshotEditor(options(0.75f));
  ASSERT_EQ(at1.graphics->BackingWidth(), 1000);
  ASSERT_EQ(at1.graphics->BackingHeight(), 760);
  ASSERT_EQ(at2.graphics->BackingWidth(), 2000);
  ASSERT_EQ(at075.graphics->BackingWidth(), 750);
  ASSERT_EQ(at075.graphics->BackingHeight(), 570);

  const Image big = capture(*at2.graphics);
  struct Case {
    const SnapshotEditor& small;
    const char* name;
  };
  for (const Case& c : {Case{at1, "1.0"}, Case{at075, "0.75"}}) {
    const Image small = capture(*c.small.graphics);
    const Difference d = difference(resample(big, small.w, small.h), small);
    std::printf(
        "2.0 downscaled to %s: mean absolute difference r %.3f g %.3f b %.3f, worst 12 x 12 "
        "block %.2f\n",
        c.name, d.mean[0], d.mean[1], d.mean[2], d.worstBlock);
    for (double m : d.mean) EXPECT_LT(m, sameMean) << c.name;
    EXPECT_LT(d.worstBlock, kSameBlock) << c.name;
  }
  // The block measure sees a control that differs: the same scale at another Mode.
  SnapshotOptions other = options(1.f);
  other.values[kMode] = 0;
  const Image changed = capture(*MakeSnapshotEditor(other).graphics);
  const Difference d = difference(resample(big, changed.w, changed.h), changed);
  std::printf("another Mode at 1.0: worst block %.2f\n", d.worstBlock);
  EXPECT_GT(d.worstBlock, 1.5 * kSameBlock);
}

// Sum of differences between horizontal neighbours in one channel: edge sharpness.
double edgeEnergy(const Image& img, int x0, int y0, int x1, int y1) {
  double e = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1 - 1; ++x) e += std::fabs(img.at(x + 1, y, 1) - img.at(x, y, 1));
  return e;
}

// Bilinear enlargement by two, as a blown-up bitmap would look. It keeps the total
// variation of every monotone edge, so only detail drawn at the larger scale raises it.
Image enlarge2(const Image& src) {
  Image out{src.w * 2, src.h * 2, std::vector<float>(static_cast<size_t>(src.w) * src.h * 12)};
  for (int y = 0; y < out.h; ++y)
    for (int x = 0; x < out.w; ++x) {
      const float sx = std::clamp((x + 0.5f) / 2.f - 0.5f, 0.f, src.w - 1.f);
      const float sy = std::clamp((y + 0.5f) / 2.f - 0.5f, 0.f, src.h - 1.f);
      const int ix = std::min(int(sx), src.w - 2), iy = std::min(int(sy), src.h - 2);
      const float tx = sx - ix, ty = sy - iy;
      for (int c = 0; c < 3; ++c) {
        const float top = src.at(ix, iy, c) * (1 - tx) + src.at(ix + 1, iy, c) * tx;
        const float bottom = src.at(ix, iy + 1, c) * (1 - tx) + src.at(ix + 1, iy + 1, c) * tx;
        out.px[(static_cast<size_t>(y) * out.w + x) * 3 + c] = top * (1 - ty) + bottom * ty;
      }
    }
  return out;
}

TEST(EditorScale, text_at_scale_two_is_drawn_at_scale_two) {
  const Image at2 = capture(*MakeSnapshotEditor(options(2.f)).graphics);
  const Image blown = enlarge2(capture(*MakeSnapshotEditor(options(1.f)).graphics));
  struct Region {
    const char* what;
    int l, t, r, b;  // layout units
  };
  for (const Region& r : {Region{"mode subtitle", 408, 490, 700, 510},
                          Region{"knob values", 402, 403, 728, 426},
                          Region{"drawer captions", 30, 585, 360, 620}}) {
    const double sharp = edgeEnergy(at2, 2 * r.l, 2 * r.t, 2 * r.r, 2 * r.b);
    const double soft = edgeEnergy(blown, 2 * r.l, 2 * r.t, 2 * r.r, 2 * r.b);
    std::printf("%s: edge energy at 2.0 %.0f, 1.0 enlarged %.0f (ratio %.2f)\n", r.what, sharp,
                soft, sharp / soft);
    EXPECT_GT(sharp, 1.12 * soft) << r.what;
  }
}

TEST(EditorFrames, an_idle_frame_draws_nothing_and_a_knob_redraws_only_itself) {
  SnapshotEditor e = MakeSnapshotEditor(options(1.f));
  IGraphics& g = *e.graphics;
  const IFrameStats idle = g.OnFrame();
  EXPECT_TRUE(idle.dirty.Empty());
  EXPECT_EQ(idle.controlsDrawn, 0);
  EXPECT_EQ(idle.pixelsTouched, 0);

  // Drag MIX: its rectangle is redrawn, and the preset strip, whose sound name any edit
  // turns into "CUSTOM SOUND"; nothing else.
  IControl* mix = nullptr;
  g.ForAllControls([&](IControl& c) {
    if (c.GetParamIdx() == kMix) mix = &c;
  });
  ASSERT_NE(mix, nullptr);
  const IRECT r = mix->GetRECT();
  g.OnMouseMove(r.MW(), r.MH() - 20.f, IMouseMod());
  g.OnMouseDown(r.MW(), r.MH() - 20.f, IMouseMod(true));
  g.OnMouseMove(r.MW(), r.MH() - 30.f, IMouseMod(true));
  const IFrameStats drag = g.OnFrame();
  g.OnMouseUp(r.MW(), r.MH() - 30.f, IMouseMod(true));
  const IRECT strip = ozariui::OzariPresets::kClosedBounds;
  const float s = g.GetPixelScale();
  const IRECT px = r.Union(strip).GetScaled(s).GetPixelAligned().GetPadded(1.f);
  EXPECT_GE(drag.dirty.x, px.L);
  EXPECT_GE(drag.dirty.y, px.T);
  EXPECT_LE(drag.dirty.x + drag.dirty.w, px.R);
  EXPECT_LE(drag.dirty.y + drag.dirty.h, px.B);
  EXPECT_GT(drag.pixelsTouched, 0);
  const auto area = [&](const IRECT& a) { return (a.W() * s + 2.f) * (a.H() * s + 2.f); };
  EXPECT_LE(drag.pixelsTouched, static_cast<long long>(area(r) + area(strip)));
  g.OnFrame();
  EXPECT_EQ(g.OnFrame().controlsDrawn, 0);
}

}  // namespace
