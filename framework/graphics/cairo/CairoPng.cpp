// PNG resources decoded by Cairo from memory.

#include <algorithm>

#include "framework/graphics/cairo/IGraphicsCairo.h"

namespace {
struct PngReader {
  const unsigned char* data;
  size_t size;
  size_t pos;
};

cairo_status_t ReadPng(void* closure, unsigned char* out, unsigned int length) {
  auto* r = static_cast<PngReader*>(closure);
  // pos never passes size, so the subtraction cannot wrap, whereas pos + length could. A request
  // for more than is left fails whole instead of delivering part of it, which makes the decode
  // fail.
  if (length > r->size - r->pos) return CAIRO_STATUS_READ_ERROR;
  std::copy(r->data + r->pos, r->data + r->pos + length, out);
  r->pos += length;
  return CAIRO_STATUS_SUCCESS;
}
}  // namespace

std::unique_ptr<APIBitmap> IGraphicsCairo::LoadAPIBitmap(const unsigned char* data,
                                                         size_t size) {
  PngReader reader{data, size, 0};
  cairo_surface_t* s = cairo_image_surface_create_from_png_stream(ReadPng, &reader);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  // The bitmap takes over the surface. Its pixels are final, so it may keep halved copies.
  return std::make_unique<CairoBitmap>(s, 1.f, true);
}
