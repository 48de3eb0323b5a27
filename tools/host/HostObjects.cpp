/*
 * Implements the objects a host hands to a plug-in: a growing byte stream with one position for
 * reads and writes, parameter changes grouped into a queue per ID, and callbacks that log edits as
 * text. Changes go in through ParamChanges::add, which finds or creates the queue and appends a
 * point, and are read back by index. Calls that take a buffer or an index check it first and
 * answer kInvalidArgument.
 */
#include "tools/host/HostObjects.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "tools/host/Text.h"

namespace host {

// The count is cleared first, so early returns report 0. The end of the data is no error: with 10
// bytes and the position at 8, a request for 8 gives 2, the next one kResultOk with 0.
tresult MemoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead) {
  if (numBytesRead) *numBytesRead = 0;
  if (!buffer || numBytes < 0) return kInvalidArgument;
  int64 n = std::min<int64>(numBytes, static_cast<int64>(mBytes.size()) - mPos);
  // Zero or less means no limit.
  if (readLimit > 0) n = std::min<int64>(n, readLimit);
  // Also catches a position beyond the end, where n is negative and would become a huge size in
  // memcpy.
  if (n <= 0) return kResultOk;
  std::memcpy(buffer, mBytes.data() + mPos, static_cast<size_t>(n));
  mPos += n;
  if (numBytesRead) *numBytesRead = static_cast<int32>(n);
  return kResultOk;
}

tresult MemoryStream::write(void* buffer, int32 numBytes, int32* numBytesWritten) {
  if (numBytesWritten) *numBytesWritten = 0;
  if (!buffer || numBytes < 0) return kInvalidArgument;
  // Grows only when needed: writing 4 bytes at position 2 of 4 gives 6. A gap left by a seek past
  // the end is filled with zeros.
  if (mPos + numBytes > static_cast<int64>(mBytes.size())) mBytes.resize(mPos + numBytes);
  std::memcpy(mBytes.data() + mPos, buffer, static_cast<size_t>(numBytes));
  mPos += numBytes;
  if (numBytesWritten) *numBytesWritten = numBytes;
  return kResultOk;
}

tresult MemoryStream::seek(int64 pos, int32 mode, int64* result) {
  int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? mPos : static_cast<int64>(mBytes.size());
  // A refused seek leaves the position as it was. Positions past the end are accepted.
  if (mode < 0 || mode > 2 || base + pos < 0) return kInvalidArgument;
  mPos = base + pos;
  if (result) *result = mPos;
  return kResultOk;
}

tresult MemoryStream::tell(int64* pos) {
  if (!pos) return kInvalidArgument;
  *pos = mPos;
  return kResultOk;
}

tresult ParamQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value) {
  if (index < 0 || index >= getPointCount()) return kInvalidArgument;
  sampleOffset = mPoints[index].first;
  value = mPoints[index].second;
  return kResultOk;
}

tresult ParamQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index) {
  // Points stay in the order of the calls; they aren't sorted by offset.
  mPoints.emplace_back(sampleOffset, value);
  index = getPointCount() - 1;
  return kResultOk;
}

IParamValueQueue* ParamChanges::getParameterData(int32 index) {
  return index >= 0 && index < getParameterCount() ? mQueues[index].get() : nullptr;
}

IParamValueQueue* ParamChanges::addParameterData(const ParamID& id, int32& index) {
  for (size_t i = 0; i < mQueues.size(); ++i)
    if (mQueues[i]->getParameterId() == id) {
      index = static_cast<int32>(i);
      return mQueues[i].get();
    }
  // Queues are held by pointer, so those already handed out stay valid when the vector grows.
  mQueues.push_back(std::make_unique<ParamQueue>(id));
  index = getParameterCount() - 1;
  return mQueues.back().get();
}

void ParamChanges::add(ParamID id, int32 offset, ParamValue value) {
  int32 index = 0;
  // `index` first receives the queue's index, then the point's; neither is used.
  addParameterData(id, index)->addPoint(offset, value, index);
}

tresult HostApplication::getName(String128 name) {
  utf16(name, 128, "corvane-host");
  return kResultOk;
}

tresult ComponentHandler::beginEdit(ParamID id) {
  log.push_back("begin " + std::to_string(id));
  return kResultOk;
}
tresult ComponentHandler::performEdit(ParamID id, ParamValue) {
  // The value isn't logged, only the ID.
  log.push_back("perform " + std::to_string(id));
  return kResultOk;
}
tresult ComponentHandler::endEdit(ParamID id) {
  log.push_back("end " + std::to_string(id));
  return kResultOk;
}
tresult ComponentHandler::restartComponent(int32 flags) {
  log.push_back("restart " + std::to_string(flags));
  return kResultOk;
}

}  // namespace host
