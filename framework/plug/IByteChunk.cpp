/*
 * Splits numbers into bytes with shifts and joins them again, so the machine's own byte order
 * never matters. The typed puts end in PutBytes and the typed gets start with GetBytes, which
 * holds the bounds check. No read cursor is kept: the caller passes each returned position to the
 * next get, and a -1 passed on fails again.
 */
#include "framework/plug/IByteChunk.h"

#include <cstring>

int IByteChunk::PutBytes(const void* data, int size) {
  if (size > 0 && data) {
    const auto* p = static_cast<const uint8_t*>(data);
    mBytes.insert(mBytes.end(), p, p + size);
  }
  return Size();
}

int IByteChunk::PutDouble(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  uint8_t le[8];
  for (int i = 0; i < 8; ++i) le[i] = static_cast<uint8_t>(bits >> (8 * i));
  return PutBytes(le, 8);
}

int IByteChunk::PutInt32(int32_t value) {
  const auto bits = static_cast<uint32_t>(value);
  uint8_t le[4];
  for (int i = 0; i < 4; ++i) le[i] = static_cast<uint8_t>(bits >> (8 * i));
  return PutBytes(le, 4);
}

int IByteChunk::GetBytes(void* out, int size, int startPos) const {
  if (startPos < 0 || size < 0 || !out) return -1;
  // Added in 64 bits, because startPos + size could overflow an int and slip past the check.
  if (static_cast<int64_t>(startPos) + size > Size()) return -1;
  // An empty vector's data() may be null, which memcpy must not get even for zero bytes.
  if (size > 0) std::memcpy(out, mBytes.data() + startPos, static_cast<size_t>(size));
  return startPos + size;
}

int IByteChunk::GetDouble(double& value, int startPos) const {
  uint8_t le[8];
  const int pos = GetBytes(le, 8, startPos);
  if (pos < 0) return -1;
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(le[i]) << (8 * i);
  std::memcpy(&value, &bits, sizeof value);
  return pos;
}

int IByteChunk::GetInt32(int32_t& value, int startPos) const {
  uint8_t le[4];
  const int pos = GetBytes(le, 4, startPos);
  if (pos < 0) return -1;
  uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(le[i]) << (8 * i);
  value = static_cast<int32_t>(bits);
  return pos;
}
