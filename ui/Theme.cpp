#include "ui/Theme.h"

#include <algorithm>
#include <cmath>

#include "framework/graphics/IGraphics.h"
#include "ui/Grain.h"

namespace ozariui::Theme {

namespace {

int mixComponent(int a, int b, double t) {
  const float product = static_cast<float>(b - a) * static_cast<float>(t);
  // Truncation pulls the result towards a in both directions: from 10 to 5 at t = 0.5 the step is
  // -2.5, cut to -2, giving 8.
  return a + static_cast<int>(std::trunc(product));
}

// Length in bytes of the UTF-8 sequence that starts with byte c (1 for a stray byte).
int utf8Length(unsigned char c) {
  if (c >= 0xF0 && c < 0xF8) return 4;
  if (c >= 0xE0) return 3;
  if (c >= 0xC0) return 2;
  return 1;
}

// Calls f(glyph, isSpace) for every character; glyph is a terminated copy.
template <typename F>
void forEachChar(const char* text, F&& f) {
  char glyph[5];
  for (const char* p = text; *p;) {
    const int n = utf8Length(static_cast<unsigned char>(*p));
    int i = 0;
    // Stopping at the terminator keeps a cut-off sequence from reading past the text; n is at most
    // 4, which leaves room for the closing zero.
    for (; i < n && p[i]; ++i) glyph[i] = p[i];
    glyph[i] = '\0';
    p += i;
    f(glyph, i == 1 && glyph[0] == ' ');
  }
}

IText glyphStyle(float size, const IColor& colour, const char* font) {
  return IText(size, colour, font ? font : kFontRegular, EAlign::Near, EVAlign::Middle);
}

// A glyph's width: its measured extent alone; a space is 0.3 * size.
float glyphWidth(IGraphics& g, const IText& style, const char* glyph, bool isSpace) {
  if (isSpace) return 0.3f * style.mSize;
  IRECT bounds;
  g.MeasureText(style, glyph, bounds);
  return bounds.R - bounds.L;
}

// Glyph widths of a measured run, kept so drawing measures each glyph once.
constexpr int kKeptWidths = 64;

}  // namespace

IColor MixColour(const IColor& a, const IColor& b, double t) {
  return {mixComponent(a.A, b.A, t), mixComponent(a.R, b.R, t), mixComponent(a.G, b.G, t),
          mixComponent(a.B, b.B, t)};
}

float MeasureTracked(IGraphics& g, const char* text, float size, float spacing,
                     const char* font) {
  if (!text || !*text) return 0.f;
  const IText style = glyphStyle(size, COLOR_BLACK, font);
  float width = 0.f;
  int count = 0;
  forEachChar(text, [&](const char* glyph, bool isSpace) {
    width += glyphWidth(g, style, glyph, isSpace);
    ++count;
  });
  // The early return guarantees at least one character, so count - 1 is never negative. Three
  // glyphs 10 wide with spacing 2 give 34.
  return width + spacing * static_cast<float>(count - 1);
}

void DrawTracked(IGraphics& g, const char* text, float x, float y, float size,
                 const IColor& colour, float spacing, int align, const char* font) {
  if (!text || !*text) return;
  const IText style = glyphStyle(size, colour, font);
  // The same sum as MeasureTracked, keeping the widths for the drawing pass.
  float widths[kKeptWidths];
  float total = 0.f;
  int count = 0;
  forEachChar(text, [&](const char* glyph, bool isSpace) {
    const float w = glyphWidth(g, style, glyph, isSpace);
    // Widths past the 64th still count towards the total but are not stored; the drawing pass
    // measures those glyphs again.
    if (count < kKeptWidths) widths[count] = w;
    total += w;
    ++count;
  });
  const float w = total + spacing * static_cast<float>(count - 1);
  // x becomes the left edge from here on: centring a width of 34 on x = 100 starts at 83. Other
  // align values leave x as it is.
  if (align == kAlignCentre) x -= 0.5f * w;
  if (align == kAlignRight) x -= w;
  int i = 0;
  forEachChar(text, [&](const char* glyph, bool isSpace) {
    const float gw = i < kKeptWidths ? widths[i] : glyphWidth(g, style, glyph, isSpace);
    ++i;
    // The empty rectangle serves as an anchor point, with the style's near and middle alignment
    // placing the glyph around it. Spaces draw nothing but still advance x.
    if (!isSpace) g.DrawText(style, glyph, IRECT(x, y, x, y));
    x += gw + spacing;
  });
}

IPattern MakeVerticalGradient(const IRECT& r, std::initializer_list<IColorStop> stops) {
  IPattern p = IPattern::CreateLinearGradient(r.MW(), r.T, r.MW(), r.B);
  for (const IColorStop& s : stops)
    if (!p.AddStop(s.mColor, s.mOffset)) break;
  return p;
}

void DrawGrain(IGraphics& g, const IRECT& r, uint32_t seed, float density, int alpha) {
  const IColor light{alpha, 233, 228, 217};
  const IColor dark{alpha + 1, 0, 0, 0};
  if (GrainDotCount(r, density) <= 0) return;
  // Tens of thousands of dots: one image, painted on the CPU, instead of a fill per dot.
  const IRECT area(r.L, r.T, r.R + kGrainDotSize, r.B + kGrainDotSize);
  g.FillRects(area, [&](IRectBatch& dots) {
    ForEachGrainDot(r, seed, density, [&](float x, float y, bool isLight) {
      dots.Add(IRECT(x, y, x + kGrainDotSize, y + kGrainDotSize), isLight ? light : dark);
    });
  });
}

IColor BackgroundAt(float y) {
  // Clamping holds the end colours outside 548 to 748. At y = 648, t is 0.5 and the mix gives 237,
  // 232, 222.
  const float t = std::clamp((y - 548.f) / 200.f, 0.f, 1.f);
  return MixColour(kBone, kIvory, t);
}

}  // namespace ozariui::Theme
