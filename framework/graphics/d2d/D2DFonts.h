#pragma once
// The editor's fonts for DirectWrite, read from the bytes embedded in the module through a
// custom font collection (one per font), so no installed font can stand in for them.

#include <dwrite.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/graphics/d2d/D2DCom.h"

class D2DFontLibrary {
 public:
  // Metrics in ems, from the font's horizontal header where it has one (the values
  // FreeType reports; DirectWrite's own come from the OS/2 table and differ).
  struct Metrics {
    float ascent = 0.f, descent = 0.f, lineGap = 0.f;
  };

  explicit D2DFontLibrary(IDWriteFactory* factory);
  ~D2DFontLibrary();
  D2DFontLibrary(const D2DFontLibrary&) = delete;
  D2DFontLibrary& operator=(const D2DFontLibrary&) = delete;

  // Adds the font file under the id (bytes are copied); false when DirectWrite finds no
  // font in them. A second font under the same id replaces the first.
  bool Add(const std::string& id, const unsigned char* data, size_t size);
  bool Has(const std::string& id) const { return mFonts.count(id) != 0; }
  // A text format for the font at the size (device-independent units), or null.
  IDWriteTextFormat* Format(const std::string& id, float size);
  const Metrics* GetMetrics(const std::string& id) const;

  // The id of the font whose bytes the face is read from; empty for any other face.
  std::string FontOfFace(IDWriteFontFace* face) const;
  // Font ids of the glyph runs a layout draws, in order (empty entries for foreign faces).
  std::vector<std::string> GlyphRunFonts(IDWriteTextLayout* layout) const;

  IDWriteFactory* Factory() const { return mFactory.Get(); }

 private:
  struct Font {
    unsigned key = 0;
    ComPtr<IDWriteFontCollection> collection;
    std::wstring family;
    DWRITE_FONT_WEIGHT weight = DWRITE_FONT_WEIGHT_NORMAL;
    DWRITE_FONT_STYLE style = DWRITE_FONT_STYLE_NORMAL;
    DWRITE_FONT_STRETCH stretch = DWRITE_FONT_STRETCH_NORMAL;
    Metrics metrics;
    std::map<float, ComPtr<IDWriteTextFormat>> formats;
  };

  ComPtr<IDWriteFactory> mFactory;
  struct Loaders;
  std::unique_ptr<Loaders> mLoaders;
  std::map<std::string, Font> mFonts;
};

// UTF-8 to UTF-16 (invalid sequences become U+FFFD).
std::wstring Utf8ToWide(const char* utf8);
