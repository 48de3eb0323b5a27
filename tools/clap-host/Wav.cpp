/*
 * Converts between RIFF/WAVE bytes and planar float channels, holding the whole file in one
 * string. readWav walks the chunks until it meets the sample data; writeWav builds a 44-byte
 * header and appends interleaved samples. Header numbers go through the little-endian helpers, but
 * samples are copied as raw bytes, so both directions rely on a little-endian machine.
 */
#include "tools/clap-host/Wav.h"

#include <cstdint>
#include <cstring>
#include <fstream>

namespace clap_host_tool {

namespace {

// The cast keeps a top byte of 0x80 or more from shifting into int's sign bit.
uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}
// Drops the two high bytes that put32 appended last: 3 becomes 03 00.
void put16(std::string& s, uint16_t v) { put32(s, v), s.resize(s.size() - 2); }

}  // namespace

bool readWav(const std::string& path, Audio& audio, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
  if (bytes.size() < 12 || std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WAVE", 4) != 0) {
    error = path + ": not a WAV file";
    return false;
  }
  int channels = 0, bits = 0, format = 0;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const uint32_t size = le32(b + at + 4);
    const uint8_t* body = b + at + 8;
    // A chunk claiming more bytes than the file holds ends the scan, so body is never read past
    // the end.
    if (at + 8 + size > bytes.size()) break;
    if (std::memcmp(b + at, "fmt ", 4) == 0 && size >= 16) {
      format = le16(body);
      channels = le16(body + 2);
      audio.rate = le32(body + 4);
      bits = le16(body + 14);
      // The extensible form keeps the real format code at byte 24, the start of its sub-format
      // field.
      if (format == 0xFFFE && size >= 26) format = le16(body + 24);
    } else if (std::memcmp(b + at, "data", 4) == 0) {
      // format is still 0 if no fmt chunk came first, so such a file is refused here too.
      if (format != 3 || bits != 32 || channels < 1 || channels > 2) {
        error = path + ": not 32-bit float mono or stereo";
        return false;
      }
      const size_t frames = size / (4 * channels);
      audio.channels.assign(channels, std::vector<float>(frames));
      for (size_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
          std::memcpy(&audio.channels[c][f], body + 4 * (f * channels + c), 4);
      return true;
    }
    // Chunks are padded to an even length: a 5-byte body moves at by 14.
    at += 8 + size + (size & 1);
  }
  error = path + ": no audio data";
  return false;
}

bool writeWav(const std::string& path, const Audio& audio, std::string& error) {
  const int channels = static_cast<int>(audio.channels.size());
  const size_t frames = channels ? audio.channels[0].size() : 0;
  const uint32_t dataBytes = static_cast<uint32_t>(frames * channels * 4);
  std::string s = "RIFF";
  // 36 counts what follows this field ahead of the samples: WAVE 4, fmt chunk 24, data header 8.
  put32(s, 36 + dataBytes);
  s += "WAVEfmt ";
  put32(s, 16);
  put16(s, 3);
  put16(s, static_cast<uint16_t>(channels));
  put32(s, static_cast<uint32_t>(audio.rate));
  put32(s, static_cast<uint32_t>(audio.rate) * channels * 4);
  put16(s, static_cast<uint16_t>(channels * 4));
  put16(s, 32);
  s += "data";
  put32(s, dataBytes);
  const size_t head = s.size();
  s.resize(head + dataBytes);
  for (size_t f = 0; f < frames; ++f)
    for (int c = 0; c < channels; ++c) std::memcpy(&s[head + 4 * (f * channels + c)], &audio.channels[c][f], 4);
  std::ofstream out(path, std::ios::binary);
  out.write(s.data(), static_cast<std::streamsize>(s.size()));
  if (!out) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace clap_host_tool
