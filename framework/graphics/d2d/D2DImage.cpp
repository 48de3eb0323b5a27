/*
 * Reads and writes PNG files through WIC, converting between file formats and premultiplied BGRA.
 * DecodePng chains stream, decoder, frame and converter and pulls the result into a tightly packed
 * buffer; WritePng first undoes the premultiplication, then hands the rows to an encoder. Both
 * report a failed step as false, and DecodePng changes its output after the last step has
 * succeeded.
 */
#include "framework/graphics/d2d/D2DImage.h"

#include <wincodec.h>

#include <climits>

#include "framework/graphics/d2d/D2DCom.h"
#include "framework/graphics/d2d/D2DFonts.h"

namespace d2dimage {

bool DecodePng(IWICImagingFactory* wic, const unsigned char* bytes, size_t size, Pixels& out) {
  // The stream takes a 32-bit length, hence the upper limit.
  if (!wic || !bytes || size == 0 || size > UINT_MAX) return false;
  ComPtr<IWICStream> stream;
  ComPtr<IWICBitmapDecoder> decoder;
  ComPtr<IWICBitmapFrameDecode> frame;
  ComPtr<IWICFormatConverter> converter;
  // The stream reads the caller's bytes in place, and decoding is put off until CopyPixels below,
  // so the bytes must stay valid until then.
  if (FAILED(wic->CreateStream(stream.Put())) ||
      FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(bytes), static_cast<DWORD>(size))) ||
      FAILED(wic->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                          decoder.Put())) ||
      FAILED(decoder->GetFrame(0, frame.Put())) ||
      FAILED(wic->CreateFormatConverter(converter.Put())) ||
      FAILED(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppPBGRA,
                                   WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom)))
    return false;
  UINT w = 0, h = 0;
  // With both sides at most 16384 the buffer is at most 1 GiB, so its size fits the UINT that
  // CopyPixels takes.
  if (FAILED(converter->GetSize(&w, &h)) || w == 0 || h == 0 || w > 16384 || h > 16384)
    return false;
  std::vector<uint8_t> data(static_cast<size_t>(w) * h * 4);
  if (FAILED(converter->CopyPixels(nullptr, w * 4, static_cast<UINT>(data.size()), data.data())))
    return false;
  out.data = std::move(data);
  out.width = static_cast<int>(w);
  out.height = static_cast<int>(h);
  return true;
}

bool WritePng(IWICImagingFactory* wic, const char* path, const uint8_t* pbgra, int width,
              int height, int stride) {
  if (!wic || !path || !pbgra || width <= 0 || height <= 0) return false;
  std::vector<uint8_t> straight(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    const uint8_t* s = pbgra + static_cast<long>(y) * stride;
    uint8_t* d = straight.data() + static_cast<size_t>(y) * width * 4;
    for (int x = 0; x < width; ++x, s += 4, d += 4) {
      // Divides the alpha back out with rounding: 64 at alpha 128 gives (16320 + 64) / 128 = 128.
      // Alpha 0 holds no colour and would divide by zero, so it becomes black.
      const unsigned a = s[3];
      for (int c = 0; c < 3; ++c)
        d[c] = a == 0 ? 0 : static_cast<uint8_t>(std::min(255u, (s[c] * 255u + a / 2) / a));
      d[3] = static_cast<uint8_t>(a);
    }
  }
  const std::wstring wpath = Utf8ToWide(path);
  ComPtr<IWICStream> stream;
  ComPtr<IWICBitmapEncoder> encoder;
  ComPtr<IWICBitmapFrameEncode> frame;
  if (FAILED(wic->CreateStream(stream.Put())) ||
      FAILED(stream->InitializeFromFilename(wpath.c_str(), GENERIC_WRITE)) ||
      FAILED(wic->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.Put())) ||
      FAILED(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache)) ||
      FAILED(encoder->CreateNewFrame(frame.Put(), nullptr)) ||
      FAILED(frame->Initialize(nullptr)) ||
      FAILED(frame->SetSize(static_cast<UINT>(width), static_cast<UINT>(height))))
    return false;
  WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
  // The encoder may replace the requested format with its nearest one; the rows are laid out for
  // this one, so a substitute is refused.
  if (FAILED(frame->SetPixelFormat(&format)) || format != GUID_WICPixelFormat32bppBGRA)
    return false;
  const UINT rowBytes = static_cast<UINT>(width) * 4;
  // The frame has to be committed before the encoder, which then completes the file.
  return SUCCEEDED(frame->WritePixels(static_cast<UINT>(height), rowBytes,
                                      rowBytes * static_cast<UINT>(height), straight.data())) &&
         SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
}

}  // namespace d2dimage
