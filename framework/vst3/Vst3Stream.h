#pragma once
// Host byte streams for saved state (host control thread).

#include "framework/vst3/Vst3Base.h"

#pragma pack(push, 16)

namespace vst3 {

enum IStreamSeekMode : int32 { kIBSeekSet = 0, kIBSeekCur = 1, kIBSeekEnd = 2 };

class IBStream : public FUnknown {
 public:
  static constexpr Uid iid = Uid::fromWords(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);
  // May deliver fewer bytes than asked; numBytesRead may be null.
  virtual tresult read(void* buffer, int32 numBytes, int32* numBytesRead) = 0;
  // The buffer is only read.
  virtual tresult write(void* buffer, int32 numBytes, int32* numBytesWritten) = 0;
  virtual tresult seek(int64 pos, int32 mode, int64* result) = 0;
  virtual tresult tell(int64* pos) = 0;
};

// Optional, found by queryInterface on a stream.
class ISizeableStream : public FUnknown {
 public:
  static constexpr Uid iid = Uid::fromWords(0x04F9549E, 0xE02F4E6E, 0x87E86A87, 0x47F4E17F);
  virtual tresult getStreamSize(int64& size) = 0;
  virtual tresult setStreamSize(int64 size) = 0;
};

}  // namespace vst3

#pragma pack(pop)
