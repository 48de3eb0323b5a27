#include "framework/plug/IPlug.h"

bool IPlug::SaveHostState(IByteChunk& chunk) const {
  if (!SerializeState(chunk)) return false;
  chunk.PutInt32(GetBypassed() ? 1 : 0);
  return true;
}

bool IPlug::RestoreHostState(const IByteChunk& chunk) {
  // An empty or cut-off stream is no state at all: restoring it would put parameters back to
  // defaults and lose the sound.
  if (chunk.Size() < 8) return false;
  const int pos = UnserializeState(chunk, 0);
  int32_t bypass = 0;
  if (pos >= 0 && chunk.GetInt32(bypass, pos) >= 0) SetBypassed(bypass != 0);
  return true;
}
