/*
 * Builds a preset file in memory and takes one apart again, keeping no state between calls.
 * Writing puts the chunks right after the header, notes where each began, then patches the list's
 * position into the header. Reading goes header, class ID, list position, entries, and checks each
 * stored offset against the buffer before following it. Numbers are handled byte by byte, so the
 * machine's byte order and alignment don't matter.
 */
#include "framework/vst3/Vst3PresetFile.h"

#include <cctype>

namespace vst3 {

namespace {

constexpr int kClassIdChars = 32;
constexpr int kListEntryBytes = 4 + 8 + 8;

void putLe(std::vector<uint8_t>& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint64_t getLe(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

bool isClassIdText(const std::string& text) {
  if (text.size() != kClassIdChars) return false;
  for (const char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// Reads 32 characters from both sides unchecked: the header size and isClassIdText(text) must have
// been tested first.
bool sameClassId(const uint8_t* bytes, const std::string& text) {
  for (int i = 0; i < kClassIdChars; ++i)
    if (std::toupper(bytes[i]) != std::toupper(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

}  // namespace

std::vector<uint8_t> writePresetFile(const std::string& classIdText,
                                     const std::vector<PresetChunk>& chunks) {
  if (!isClassIdText(classIdText)) return {};
  for (const PresetChunk& c : chunks)
    if (c.id.size() != 4) return {};
  std::vector<uint8_t> out = {'V', 'S', 'T', '3'};
  putLe(out, 1, 4);
  out.insert(out.end(), classIdText.begin(), classIdText.end());
  const size_t listOffsetAt = out.size();
  putLe(out, 0, 8);  // filled in below
  std::vector<uint64_t> offsets;
  for (const PresetChunk& c : chunks) {
    offsets.push_back(out.size());
    out.insert(out.end(), c.data.begin(), c.data.end());
  }
  const uint64_t listOffset = out.size();
  // Known only once the chunks are down: a single 10-byte chunk starts at 48, so the list starts
  // at 58 and the file is 58 + 8 + 20 = 86 bytes.
  for (int i = 0; i < 8; ++i) out[listOffsetAt + i] = static_cast<uint8_t>(listOffset >> (8 * i));
  out.insert(out.end(), {'L', 'i', 's', 't'});
  putLe(out, chunks.size(), 4);
  for (size_t i = 0; i < chunks.size(); ++i) {
    out.insert(out.end(), chunks[i].id.begin(), chunks[i].id.end());
    putLe(out, offsets[i], 8);
    putLe(out, chunks[i].data.size(), 8);
  }
  return out;
}

bool readPresetFile(const uint8_t* data, size_t size, const std::string& classIdText,
                    std::vector<PresetChunk>& out, std::string& error) {
  if (!data || size < static_cast<size_t>(kPresetHeaderBytes)) {
    error = "too short for a preset file";
    return false;
  }
  if (getLe(data, 4) != 0x33545356u /* "VST3" */) {
    error = "not a preset file";
    return false;
  }
  // Signed, so 0 and values from 0x80000000 up are refused, while versions above 1 pass.
  if (static_cast<int32_t>(getLe(data + 4, 4)) < 1) {
    error = "unknown preset file version";
    return false;
  }
  if (!isClassIdText(classIdText) || !sameClassId(data + 8, classIdText)) {
    error = "a preset for another plug-in";
    return false;
  }
  const uint64_t listOffset = getLe(data + 40, 8);
  // listOffset > size must come before the unsigned subtraction, which would otherwise wrap to a
  // huge value.
  if (listOffset < kPresetHeaderBytes || listOffset > size || size - listOffset < 8 ||
      getLe(data + listOffset, 4) != 0x7473694Cu /* "List" */) {
    error = "damaged chunk list";
    return false;
  }
  const uint64_t count = getLe(data + listOffset + 4, 4);
  const uint64_t entriesAt = listOffset + 8;
  // Dividing avoids an overflowing product and bounds the loop: 50 bytes left hold at most 2
  // entries of 20.
  if (count > (size - entriesAt) / kListEntryBytes) {
    error = "damaged chunk list";
    return false;
  }
  std::vector<PresetChunk> chunks;
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* e = data + entriesAt + i * kListEntryBytes;
    // length is later compared with the room left before the list, because offset + length could
    // wrap.
    const uint64_t offset = getLe(e + 4, 8), length = getLe(e + 12, 8);
    // Chunks lie between the header and the list.
    if (offset < kPresetHeaderBytes || offset > listOffset || length > listOffset - offset) {
      error = "a chunk outside the file";
      return false;
    }
    chunks.push_back({std::string(reinterpret_cast<const char*>(e), 4),
                      std::vector<uint8_t>(data + offset, data + offset + length)});
  }
  out = std::move(chunks);
  return true;
}

const PresetChunk* findPresetChunk(const std::vector<PresetChunk>& chunks, const char* id) {
  // With duplicate ids the first wins; the pointer is into the caller's vector and lasts only
  // while that is unchanged.
  for (const PresetChunk& c : chunks)
    if (c.id == id) return &c;
  return nullptr;
}

}  // namespace vst3
