#pragma once
// The editor's palette, fonts, colour mixing and the small drawing functions every control
// shares. Free constants and functions only; nothing here keeps state.

#include <cstdint>
#include <initializer_list>

#include "framework/graphics/IGraphicsTypes.h"

class IGraphics;

namespace ozariui::Theme {

// Colours as (alpha, red, green, blue).
inline constexpr IColor kEmberDeep{255, 116, 44, 36};
inline constexpr IColor kStone{255, 141, 146, 143};
inline constexpr IColor kSand{255, 182, 178, 165};
inline constexpr IColor kBone{255, 240, 236, 226};
inline constexpr IColor kSlate{255, 59, 66, 64};
inline constexpr IColor kPewter{255, 104, 110, 107};
inline constexpr IColor kOlive{255, 115, 117, 107};
inline constexpr IColor kNight{255, 16, 20, 19};
inline constexpr IColor kAsh{255, 150, 154, 150};
inline constexpr IColor kEmber{255, 169, 64, 52};
inline constexpr IColor kIron{255, 72, 79, 77};
inline constexpr IColor kIvory{255, 233, 228, 217};
inline constexpr IColor kMist{255, 196, 196, 189};
inline constexpr IColor kCharcoal{255, 28, 34, 33};
inline constexpr IColor kParchment{255, 213, 207, 194};
inline constexpr IColor kMoss{255, 84, 92, 89};
inline constexpr IColor kGraphite{255, 35, 41, 39};
inline constexpr IColor kBasalt{255, 57, 64, 62};
inline constexpr IColor kEmberBright{255, 198, 82, 66};
inline constexpr IColor kShade70{70, 0, 0, 0};
inline constexpr IColor kInk{255, 20, 25, 24};
inline constexpr IColor kLichen{255, 78, 83, 78};
inline constexpr IColor kWhite{255, 255, 255, 255};

inline constexpr const char* kFontRegular = "Roboto-Regular";
inline constexpr const char* kFontBold = "Roboto-Bold";

// Where x lies relative to tracked text.
enum TrackAlign : int { kAlignLeft = 0, kAlignCentre = 1, kAlignRight = 2 };

// a + trunc((b - a) * t) per component, alpha included; the product in single precision.
IColor MixColour(const IColor& a, const IColor& b, double t);

// Width of the text as DrawTracked lays it out: glyph widths plus spacing between glyphs;
// a space counts 0.3 * size. Null font means the regular face.
float MeasureTracked(IGraphics& g, const char* text, float size, float spacing,
                     const char* font = nullptr);

// Draws the text glyph by glyph with extra letter spacing; y is the vertical middle.
void DrawTracked(IGraphics& g, const char* text, float x, float y, float size,
                 const IColor& colour, float spacing, int align, const char* font = nullptr);

// Linear gradient from the middle of the top edge (offset 0) to the middle of the bottom
// edge (offset 1); stops after the sixteenth are dropped.
IPattern MakeVerticalGradient(const IRECT& r, std::initializer_list<IColorStop> stops);

// Reproducible film grain: tiny light and dark squares from a seeded generator.
void DrawGrain(IGraphics& g, const IRECT& r, uint32_t seed, float density, int alpha);

// Colour of the drawer's panel ramp at editor height y.
IColor BackgroundAt(float y);

}  // namespace ozariui::Theme
