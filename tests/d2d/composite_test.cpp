#include "framework/graphics/d2d/D2DComposite.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using Pixel = std::array<uint8_t, 4>;  // B, G, R, A, premultiplied

struct Case {
  const char* what;
  Pixel dst, src, atop, out;
};

// Expected values worked out by hand from the two formulas.
const Case kCases[] = {
    {"opaque over opaque", {10, 20, 30, 255}, {200, 100, 50, 255}, {200, 100, 50, 255}, {0, 0, 0, 0}},
    {"nothing to paint on", {0, 0, 0, 0}, {200, 100, 50, 255}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {"transparent source", {10, 20, 30, 255}, {0, 0, 0, 0}, {10, 20, 30, 255}, {10, 20, 30, 255}},
    // Half-covered destination: atop keeps alpha 128 and mixes in the source's half.
    {"half-covered destination", {64, 32, 0, 128}, {255, 0, 0, 255}, {128, 0, 0, 128}, {0, 0, 0, 0}},
    // Half-transparent source: atop = s + d/2 (rounded), out halves everything.
    {"half source", {100, 100, 100, 255}, {64, 0, 0, 128}, {114, 50, 50, 255}, {50, 50, 50, 127}},
};

TEST(CpuComposite, both_blends_follow_their_formulas) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Pixel atop = c.dst, out = c.dst;
    d2dcomposite::SrcAtop(atop.data(), 4, c.src.data(), 4, 1, 1);
    d2dcomposite::DstOut(out.data(), 4, c.src.data(), 4, 1, 1);
    EXPECT_EQ(atop, c.atop);
    EXPECT_EQ(out, c.out);
  }
}

TEST(CpuComposite, atop_never_breaks_premultiplication) {
  // Every colour channel must stay at or below alpha, whatever goes in.
  for (int da = 0; da <= 255; da += 17)
    for (int sa = 0; sa <= 255; sa += 15) {
      Pixel d{static_cast<uint8_t>(da), static_cast<uint8_t>(da), static_cast<uint8_t>(da),
              static_cast<uint8_t>(da)};
      const Pixel s{static_cast<uint8_t>(sa), static_cast<uint8_t>(sa), 0,
                    static_cast<uint8_t>(sa)};
      d2dcomposite::SrcAtop(d.data(), 4, s.data(), 4, 1, 1);
      for (int ch = 0; ch < 3; ++ch) EXPECT_LE(d[ch], d[3]) << da << " " << sa;
      EXPECT_EQ(d[3], da);
    }
}

TEST(CpuComposite, strides_leave_the_gaps_alone) {
  // Two rows of one pixel with a padding pixel after each: only the pixels change.
  uint8_t dst[16] = {9, 9, 9, 255, 1, 2, 3, 4, 9, 9, 9, 255, 5, 6, 7, 8};
  const uint8_t src[16] = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
  d2dcomposite::DstOut(dst, 8, src, 8, 1, 2);
  const uint8_t expected[16] = {0, 0, 0, 0, 1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 7, 8};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(dst[i], expected[i]) << i;
}

}  // namespace

namespace {

struct RectCase {
  const char* what;
  float l, t, r, b;
  int alphaAt00, alphaAt10;  // expected alpha of pixels (0, 0) and (1, 0)
  bool touched;
};

TEST(CpuComposite, small_rectangles_cover_by_area) {
  const float noClip[4] = {0, 0, 4, 4};
  const uint8_t white[4] = {255, 255, 255, 255};
  const RectCase cases[] = {
      {"whole pixel", 0, 0, 1, 1, 255, 0, true},
      {"half a pixel", 0, 0, 0.5f, 1, 128, 0, true},
      {"straddling two", 0.5f, 0, 1.5f, 1, 128, 128, true},
      {"a quarter", 0.5f, 0.5f, 1, 1, 64, 0, true},
      {"outside the image", -3, -3, -1, -1, 0, 0, false},
  };
  for (const RectCase& c : cases) {
    SCOPED_TRACE(c.what);
    uint8_t image[4 * 4 * 4] = {};
    pixelfill::PixelBox box;
    EXPECT_EQ(pixelfill::FillRectOver(image, 16, 4, 4, c.l, c.t, c.r, c.b, noClip, white, box),
              c.touched);
    EXPECT_EQ(image[3], c.alphaAt00);
    EXPECT_EQ(image[7], c.alphaAt10);
    // Premultiplied white: colour equals alpha.
    EXPECT_EQ(image[0], image[3]);
  }
}

TEST(CpuComposite, small_rectangles_paint_over_in_order_inside_the_clip) {
  uint8_t image[2 * 1 * 4] = {};
  const float clip[4] = {0, 0, 1, 1};  // only pixel (0, 0)
  const uint8_t red[4] = {0, 0, 255, 255}, blue[4] = {255, 0, 0, 128};
  uint8_t halfBlue[4];
  pixelfill::Premultiply(blue, 0.5f, halfBlue);
  pixelfill::PixelBox box;
  ASSERT_TRUE(pixelfill::FillRectOver(image, 8, 2, 1, 0, 0, 2, 1, clip, red, box));
  EXPECT_EQ(box.x1, 1);
  EXPECT_EQ(image[7], 0) << "clipped pixel untouched";
  // Half-transparent blue over opaque red, at half opacity: a quarter blue.
  ASSERT_TRUE(pixelfill::FillRectOver(image, 8, 2, 1, 0, 0, 1, 1, clip, halfBlue, box));
  EXPECT_EQ(image[3], 255);
  EXPECT_NEAR(image[0], 64, 1);
  EXPECT_NEAR(image[2], 191, 1);
}

}  // namespace
