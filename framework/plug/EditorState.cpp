/*
 * Packs an EditorState into six consecutive 32-bit words and unpacks it again. The order of the
 * writer's calls is the layout the reader indexes, so the two must change together. The reader
 * copies the bytes into a chunk of its own, which gives both directions the same byte order.
 */
#include "framework/plug/EditorState.h"

#include <cmath>
#include <cstring>

namespace {

// Far beyond any real editor; a value outside means the bytes are not ours.
constexpr int kMaxLayoutUnits = 16384;
constexpr float kMinScale = 0.1f, kMaxScale = 16.f;

int32_t floatBits(float f) {
  int32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

}  // namespace

void WriteEditorState(const EditorState& s, IByteChunk& chunk) {
  chunk.PutInt32(static_cast<int32_t>(kEditorStateTag));
  chunk.PutInt32(kEditorStateVersion);
  chunk.PutInt32(s.width);
  chunk.PutInt32(s.height);
  chunk.PutInt32(floatBits(s.scale));
  chunk.PutInt32(static_cast<int32_t>(s.flags));
}

bool ReadEditorState(const uint8_t* data, int size, EditorState& out) {
  if (!data || size < kEditorStateBytes) return false;
  IByteChunk chunk;
  chunk.PutBytes(data, kEditorStateBytes);
  int32_t v[6];
  // Word i starts at byte 4 * i, so the scale bits in v[4] come from bytes 16 to 19.
  for (int i = 0; i < 6; ++i) chunk.GetInt32(v[i], 4 * i);
  if (static_cast<uint32_t>(v[0]) != kEditorStateTag || v[1] != kEditorStateVersion) return false;
  EditorState s;
  s.width = v[2];
  s.height = v[3];
  std::memcpy(&s.scale, &v[4], sizeof s.scale);
  s.flags = static_cast<uint32_t>(v[5]);
  // Zero is accepted only for both sides together; 800 x 0 is rejected.
  const bool sizeUnset = s.width == 0 && s.height == 0;
  const bool sizeSane = s.width > 0 && s.width <= kMaxLayoutUnits && s.height > 0 &&
                        s.height <= kMaxLayoutUnits;
  if (!(sizeUnset || sizeSane)) return false;
  if (!std::isfinite(s.scale) || s.scale < kMinScale || s.scale > kMaxScale) return false;
  out = s;
  return true;
}
