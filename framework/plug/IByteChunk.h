#pragma once
// A growable byte buffer for saved state. Numbers are stored little-endian whatever the
// machine, so a state saved on one platform loads on the other.

#include <cstddef>
#include <cstdint>
#include <vector>

class IByteChunk {
 public:
  int Size() const { return static_cast<int>(mBytes.size()); }
  const uint8_t* GetData() const { return mBytes.data(); }
  uint8_t* GetData() { return mBytes.data(); }
  void Clear() { mBytes.clear(); }
  void Resize(int size) { mBytes.resize(size > 0 ? static_cast<std::size_t>(size) : std::size_t{0}); }

  // Appends; returns the new size.
  int PutBytes(const void* data, int size);
  int PutDouble(double value);
  int PutInt32(int32_t value);

  // Reads at startPos; returns the position after the value, or -1 when it does not fit
  // (the output is then left alone).
  int GetBytes(void* out, int size, int startPos) const;
  int GetDouble(double& value, int startPos) const;
  int GetInt32(int32_t& value, int startPos) const;

 private:
  std::vector<uint8_t> mBytes;
};
