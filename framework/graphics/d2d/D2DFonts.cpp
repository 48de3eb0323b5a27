/*
 * Lets DirectWrite load fonts from memory and caches what text drawing needs from them. Add stores
 * the bytes in FileLoader's table and asks for a collection by their index; DirectWrite then calls
 * back through CollectionLoader, OneFileEnumerator and FileLoader to a MemoryStream over those
 * bytes. The same index, read back from a font face, lets FontOfFace tell which font a glyph run
 * came from. The loaders must be registered before a font is added and stay registered until the
 * fonts are dropped.
 */
#include "framework/graphics/d2d/D2DFonts.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstring>

namespace {

// Reference counting for the loader objects DirectWrite calls back into.
template <typename I>
class ComObject : public I {
 public:
  virtual ~ComObject() = default;
  // Answers for IUnknown and the one interface I; a successful query hands out a new reference.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == __uuidof(IUnknown) || iid == __uuidof(I)) {
      *out = static_cast<I*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++mRefs; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is kept in a local because the object, mRefs included, is gone after the delete.
    const ULONG r = --mRefs;
    if (r == 0) delete this;
    return r;
  }

 private:
  // Starts at one, owned by whoever called new. The callbacks below therefore pass new objects out
  // without a further AddRef.
  std::atomic<ULONG> mRefs{1};
};

using Blob = std::shared_ptr<const std::vector<unsigned char>>;

// Shares ownership of the bytes, so the pointers it hands out stay good while the stream lives,
// even if the loader's table grows or its slot is emptied.
class MemoryStream final : public ComObject<IDWriteFontFileStream> {
 public:
  explicit MemoryStream(Blob b) : mBlob(std::move(b)) {}
  HRESULT STDMETHODCALLTYPE ReadFileFragment(const void** start, UINT64 offset, UINT64 size,
                                             void** context) override {
    *context = nullptr;
    // The size is compared with what remains after the offset rather than added to it, since
    // offset + size could wrap around in 64 bits and pass.
    if (offset > mBlob->size() || size > mBlob->size() - offset) {
      *start = nullptr;
      return E_FAIL;
    }
    *start = mBlob->data() + offset;
    return S_OK;
  }
  // Fragments point straight into the blob, so there is nothing to free.
  void STDMETHODCALLTYPE ReleaseFileFragment(void*) override {}
  HRESULT STDMETHODCALLTYPE GetFileSize(UINT64* size) override {
    *size = mBlob->size();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetLastWriteTime(UINT64* t) override {
    *t = 0;
    return S_OK;
  }

 private:
  Blob mBlob;
};

// Keys are 32-bit indices into the blob table.
class FileLoader final : public ComObject<IDWriteFontFileLoader> {
 public:
  // A blob's position is its key. Entries are appended or emptied but not removed, which keeps the
  // keys already given to DirectWrite valid.
  std::vector<Blob> blobs;
  HRESULT STDMETHODCALLTYPE CreateStreamFromKey(const void* key, UINT32 keySize,
                                                IDWriteFontFileStream** stream) override {
    unsigned index = 0;
    if (!key || keySize != sizeof index) return E_INVALIDARG;
    // Copied out bytewise, as the key pointer carries no promise of alignment.
    std::memcpy(&index, key, sizeof index);
    if (index >= blobs.size()) return E_INVALIDARG;
    *stream = new MemoryStream(blobs[index]);
    return S_OK;
  }
};

// Yields a single file, the one whose index it was given, and then reports the end.
class OneFileEnumerator final : public ComObject<IDWriteFontFileEnumerator> {
 public:
  OneFileEnumerator(IDWriteFactory* f, IDWriteFontFileLoader* l, unsigned key)
      : mFactory(f), mLoader(l), mKey(key) {}
  HRESULT STDMETHODCALLTYPE MoveNext(BOOL* hasFile) override {
    *hasFile = FALSE;
    if (mDone) return S_OK;
    // Set before the attempt, so a failed reference is reported once and the next call ends the
    // enumeration.
    mDone = true;
    const HRESULT hr =
        mFactory->CreateCustomFontFileReference(&mKey, sizeof mKey, mLoader, mFile.Put());
    if (FAILED(hr)) return hr;
    *hasFile = TRUE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetCurrentFontFile(IDWriteFontFile** file) override {
    *file = mFile.Get();
    // Null until MoveNext has succeeded. Otherwise the caller gets a reference of its own and
    // mFile keeps the first.
    if (!*file) return E_FAIL;
    (*file)->AddRef();
    return S_OK;
  }

 private:
  // Both pointers are borrowed without AddRef: the factory and the loader have to outlive the
  // enumerator.
  IDWriteFactory* mFactory;
  IDWriteFontFileLoader* mLoader;
  unsigned mKey;
  bool mDone = false;
  ComPtr<IDWriteFontFile> mFile;
};

// Passes the collection key on unchanged as the file key, so one index names both the collection
// and its only file.
class CollectionLoader final : public ComObject<IDWriteFontCollectionLoader> {
 public:
  explicit CollectionLoader(IDWriteFontFileLoader* l) : mLoader(l) {}
  HRESULT STDMETHODCALLTYPE CreateEnumeratorFromKey(IDWriteFactory* factory, const void* key,
                                                    UINT32 keySize,
                                                    IDWriteFontFileEnumerator** e) override {
    unsigned index = 0;
    if (!key || keySize != sizeof index) return E_INVALIDARG;
    std::memcpy(&index, key, sizeof index);
    *e = new OneFileEnumerator(factory, mLoader, index);
    return S_OK;
  }

 private:
  // Borrowed; the library's destructor releases this object before the file loader.
  IDWriteFontFileLoader* mLoader;
};

// Collects the font face of every glyph run a layout draws.
class FaceRecorder final : public IDWriteTextRenderer {
 public:
  std::vector<ComPtr<IDWriteFontFace>> faces;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == __uuidof(IUnknown) || iid == __uuidof(IDWritePixelSnapping) ||
        iid == __uuidof(IDWriteTextRenderer)) {
      *out = static_cast<IDWriteTextRenderer*>(this);
      // No AddRef here: the recorder is not reference counted.
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Lives on the stack of its one caller.
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE IsPixelSnappingDisabled(void*, BOOL* d) override {
    *d = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetCurrentTransform(void*, DWRITE_MATRIX* m) override {
    *m = DWRITE_MATRIX{1, 0, 0, 1, 0, 0};
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetPixelsPerDip(void*, FLOAT* p) override {
    *p = 1.f;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DrawGlyphRun(void*, FLOAT, FLOAT, DWRITE_MEASURING_MODE,
                                         const DWRITE_GLYPH_RUN* run,
                                         const DWRITE_GLYPH_RUN_DESCRIPTION*,
                                         IUnknown*) override {
    if (run && run->fontFace) {
      // AddRef and Adopt together make one owned reference, which keeps the face alive after the
      // layout's Draw has returned.
      run->fontFace->AddRef();
      faces.push_back(ComPtr<IDWriteFontFace>::Adopt(run->fontFace));
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DrawUnderline(void*, FLOAT, FLOAT, const DWRITE_UNDERLINE*,
                                          IUnknown*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DrawStrikethrough(void*, FLOAT, FLOAT, const DWRITE_STRIKETHROUGH*,
                                              IUnknown*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DrawInlineObject(void*, FLOAT, FLOAT, IDWriteInlineObject*, BOOL,
                                             BOOL, IUnknown*) override {
    return S_OK;
  }
};

// Ascender, descender and line gap of the 'hhea' table in ems; false when absent.
bool ReadHorizontalHeader(const unsigned char* d, size_t n, D2DFontLibrary::Metrics& m) {
  // Font files store numbers big-endian, hence the byte-by-byte reads.
  auto u16 = [&](size_t at) { return static_cast<unsigned>(d[at] << 8 | d[at + 1]); };
  auto u32 = [&](size_t at) {
    return static_cast<size_t>(u16(at)) << 16 | static_cast<size_t>(u16(at + 2));
  };
  if (n < 12) return false;
  const unsigned tables = u16(4);
  size_t hhea = 0, head = 0;
  for (unsigned i = 0; i < tables; ++i) {
    // The table directory follows a 12-byte header in records of 16 bytes: tag first, the table's
    // offset at byte 8.
    const size_t rec = 12 + 16 * static_cast<size_t>(i);
    if (rec + 16 > n) return false;
    if (std::memcmp(d + rec, "hhea", 4) == 0) hhea = u32(rec + 8);
    if (std::memcmp(d + rec, "head", 4) == 0) head = u32(rec + 8);
  }
  // A missing table or one running past the end gives false with m untouched, so Add keeps the
  // values it took from DirectWrite.
  if (hhea == 0 || head == 0 || hhea + 10 > n || head + 20 > n) return false;
  const unsigned upem = u16(head + 18);
  if (upem == 0) return false;
  auto s16 = [&](size_t at) { return static_cast<int16_t>(u16(at)); };
  m.ascent = static_cast<float>(s16(hhea + 4)) / upem;
  // The file stores depth below the baseline as a negative number; Metrics wants it positive. At
  // 2048 units per em, -492 becomes 0.24.
  m.descent = -static_cast<float>(s16(hhea + 6)) / upem;
  m.lineGap = static_cast<float>(s16(hhea + 8)) / upem;
  return true;
}

}  // namespace

// Each pointer carries the reference from its new, given back in the library's destructor.
struct D2DFontLibrary::Loaders {
  FileLoader* file = nullptr;
  CollectionLoader* collection = nullptr;
};

D2DFontLibrary::D2DFontLibrary(IDWriteFactory* factory) : mLoaders(new Loaders) {
  // The caller keeps its own reference; this one belongs to the library.
  factory->AddRef();
  mFactory = ComPtr<IDWriteFactory>::Adopt(factory);
  mLoaders->file = new FileLoader;
  mLoaders->collection = new CollectionLoader(mLoaders->file);
  // DirectWrite refuses a custom collection or file reference whose loader has not been registered
  // with the same factory.
  mFactory->RegisterFontFileLoader(mLoaders->file);
  mFactory->RegisterFontCollectionLoader(mLoaders->collection);
}

D2DFontLibrary::~D2DFontLibrary() {
  // Fonts go first, since their collections were made through the loaders. Unregistering comes
  // next and the library's own references last.
  mFonts.clear();
  mFactory->UnregisterFontCollectionLoader(mLoaders->collection);
  mFactory->UnregisterFontFileLoader(mLoaders->file);
  mLoaders->collection->Release();
  mLoaders->file->Release();
}

bool D2DFontLibrary::Add(const std::string& id, const unsigned char* data, size_t size) {
  if (!data || size == 0) return false;
  FileLoader& loader = *mLoaders->file;
  Font font;
  // The key must equal the index the push_back on the next line gives the blob.
  font.key = static_cast<unsigned>(loader.blobs.size());
  loader.blobs.push_back(std::make_shared<const std::vector<unsigned char>>(data, data + size));
  // On failure the bytes are swapped for an empty blob instead of being popped. The key has
  // already been shown to DirectWrite, so a later font must not get the same one.
  auto forget = [&] {
    loader.blobs.back() = std::make_shared<const std::vector<unsigned char>>();
    return false;
  };

  if (FAILED(mFactory->CreateCustomFontCollection(mLoaders->collection, &font.key,
                                                  sizeof font.key, font.collection.Put())) ||
      font.collection->GetFontFamilyCount() < 1)
    return forget();
  ComPtr<IDWriteFontFamily> family;
  ComPtr<IDWriteLocalizedStrings> names;
  ComPtr<IDWriteFont> face;
  // Takes the first font of the first family; further faces in the file are not reached.
  if (FAILED(font.collection->GetFontFamily(0, family.Put())) ||
      FAILED(family->GetFamilyNames(names.Put())) || family->GetFontCount() < 1 ||
      FAILED(family->GetFont(0, face.Put())))
    return forget();
  UINT32 length = 0;
  if (FAILED(names->GetStringLength(0, &length))) return forget();
  // GetStringLength leaves out the terminator but GetString writes it: one extra character for the
  // call, trimmed off afterwards.
  font.family.resize(length + 1);
  if (FAILED(names->GetString(0, font.family.data(), length + 1))) return forget();
  font.family.resize(length);
  font.weight = face->GetWeight();
  font.style = face->GetStyle();
  font.stretch = face->GetStretch();
  DWRITE_FONT_METRICS m{};
  face->GetMetrics(&m);
  if (m.designUnitsPerEm == 0) return forget();
  font.metrics.ascent = static_cast<float>(m.ascent) / m.designUnitsPerEm;
  font.metrics.descent = static_cast<float>(m.descent) / m.designUnitsPerEm;
  font.metrics.lineGap = static_cast<float>(m.lineGap) / m.designUnitsPerEm;
  // Overwrites the three values above when the horizontal header is readable; its result is
  // ignored because those values serve as the fallback.
  ReadHorizontalHeader(data, size, font.metrics);
  // Replacing an id also drops the old font's cached formats, so pointers Format returned for it
  // earlier are no longer held here.
  mFonts[id] = std::move(font);
  return true;
}

IDWriteTextFormat* D2DFontLibrary::Format(const std::string& id, float size) {
  auto it = mFonts.find(id);
  // Besides zero and negative sizes this keeps NaN out of the map, where it would break the key
  // order.
  if (it == mFonts.end() || !(size > 0.f)) return nullptr;
  Font& f = it->second;
  // Cached by exact size. A failed creation leaves an empty slot, so the next call tries again.
  // The returned pointer is borrowed from the cache.
  ComPtr<IDWriteTextFormat>& slot = f.formats[size];
  if (!slot) {
    if (FAILED(mFactory->CreateTextFormat(f.family.c_str(), f.collection.Get(), f.weight,
                                          f.style, f.stretch, size, L"en-us", slot.Put())))
      return nullptr;
    slot->SetWordWrapping(DWRITE_WORD_WRAPPING_NO_WRAP);
  }
  return slot.Get();
}

const D2DFontLibrary::Metrics* D2DFontLibrary::GetMetrics(const std::string& id) const {
  auto it = mFonts.find(id);
  return it == mFonts.end() ? nullptr : &it->second.metrics;
}

std::string D2DFontLibrary::FontOfFace(IDWriteFontFace* face) const {
  if (!face) return {};
  UINT32 n = 0;
  // The first call, with no array, just counts. Library fonts are single-file, so another count
  // means a foreign face.
  if (FAILED(face->GetFiles(&n, nullptr)) || n != 1) return {};
  ComPtr<IDWriteFontFile> file;
  if (FAILED(face->GetFiles(&n, file.Put()))) return {};
  ComPtr<IDWriteFontFileLoader> loader;
  const void* key = nullptr;
  UINT32 keySize = 0;
  // The loader is checked before the key is read, because another loader's key may have quite a
  // different meaning.
  if (FAILED(file->GetLoader(loader.Put())) ||
      loader.Get() != static_cast<IDWriteFontFileLoader*>(mLoaders->file) ||
      FAILED(file->GetReferenceKey(&key, &keySize)) || keySize != sizeof(unsigned))
    return {};
  unsigned index = 0;
  std::memcpy(&index, key, sizeof index);
  // A font since replaced under its id has lost its key here, so its old faces give an empty id.
  for (const auto& [id, font] : mFonts)
    if (font.key == index) return id;
  return {};
}

std::vector<std::string> D2DFontLibrary::GlyphRunFonts(IDWriteTextLayout* layout) const {
  FaceRecorder recorder;
  std::vector<std::string> ids;
  // Draw runs synchronously into the recorder, which collects the faces in the order they are
  // drawn.
  if (!layout || FAILED(layout->Draw(nullptr, &recorder, 0.f, 0.f))) return ids;
  for (const auto& face : recorder.faces) ids.push_back(FontOfFace(face.Get()));
  return ids;
}

std::wstring Utf8ToWide(const char* utf8) {
  if (!utf8 || !*utf8) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
  // The count includes the terminator, so 1 is an empty string and 0 a failure. For a single
  // two-byte letter it is 2, and the final resize leaves one character.
  if (n <= 1) return {};
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8, -1, w.data(), n);
  w.resize(static_cast<size_t>(n - 1));
  return w;
}
