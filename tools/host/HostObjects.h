#pragma once
// The host's side of the interface: a memory stream, parameter-change queues, the host
// application and a component handler that records edits. They live as long as the host
// keeps them; reference counts are tracked so leaks show, but nothing deletes itself.
// corvane-host and the in-process wrapper tests share them.

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "framework/vst3/Vst3Controller.h"
#include "framework/vst3/Vst3Host.h"
#include "framework/vst3/Vst3Processor.h"
#include "framework/vst3/Vst3Stream.h"
#include "tools/host/Text.h"

namespace host {

using namespace vst3;

// FUnknown for an object answering exactly one interface besides FUnknown.
template <typename Interface>
class HostObject : public Interface {
 public:
  tresult queryInterface(const TUID queried, void** obj) override {
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    if (FUnknown::iid.matches(queried) || Interface::iid.matches(queried)) {
      *obj = static_cast<Interface*>(this);
      addRef();
      return kResultOk;
    }
    return kNoInterface;
  }
  uint32 addRef() override { return ++refs; }
  uint32 release() override { return --refs; }
  // References held by others (the object starts with one, the host's own).
  int extraRefs() const { return static_cast<int>(refs.load()) - 1; }

  std::atomic<uint32> refs{1};
};

// A byte stream in memory. `maxPerCall` limits the bytes moved by one read or write (hosts may
// deliver less than asked); `failAfter` makes every call fail once that many bytes have moved.
class MemoryStream : public HostObject<IBStream> {
 public:
  MemoryStream() = default;
  explicit MemoryStream(std::vector<uint8_t> b) : bytes(std::move(b)) {}

  tresult read(void* buffer, int32 numBytes, int32* numBytesRead) override {
    if (numBytesRead) *numBytesRead = 0;
    if (!buffer || numBytes < 0) return kInvalidArgument;
    if (moved >= failAfter) return kResultFalse;
    int64 n = std::min<int64>({numBytes, maxPerCall, static_cast<int64>(bytes.size()) - pos});
    n = std::max<int64>(n, 0);
    if (n > 0) std::memcpy(buffer, bytes.data() + pos, static_cast<size_t>(n));
    pos += n;
    moved += n;
    if (numBytesRead) *numBytesRead = static_cast<int32>(n);
    return kResultOk;
  }
  tresult write(void* buffer, int32 numBytes, int32* numBytesWritten) override {
    if (numBytesWritten) *numBytesWritten = 0;
    if (!buffer || numBytes < 0) return kInvalidArgument;
    if (moved >= failAfter) return kResultFalse;
    const int64 n = std::min<int64>(numBytes, maxPerCall);
    if (pos + n > static_cast<int64>(bytes.size())) bytes.resize(static_cast<size_t>(pos + n));
    std::memcpy(bytes.data() + pos, buffer, static_cast<size_t>(n));
    pos += n;
    moved += n;
    if (numBytesWritten) *numBytesWritten = static_cast<int32>(n);
    return kResultOk;
  }
  tresult seek(int64 p, int32 mode, int64* result) override {
    const int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? pos : int64(bytes.size());
    if (mode < 0 || mode > 2 || base + p < 0) return kInvalidArgument;
    pos = base + p;
    if (result) *result = pos;
    return kResultOk;
  }
  tresult tell(int64* p) override {
    if (!p) return kInvalidArgument;
    *p = pos;
    return kResultOk;
  }

  std::vector<uint8_t> bytes;
  int64 pos = 0;
  int64 maxPerCall = 1 << 30;
  int64 failAfter = int64(1) << 62;
  int64 moved = 0;
};

class ParamQueue final : public HostObject<IParamValueQueue> {
 public:
  explicit ParamQueue(ParamID i) : id(i) {}
  ParamID getParameterId() override { return id; }
  int32 getPointCount() override { return static_cast<int32>(points.size()); }
  tresult getPoint(int32 index, int32& offset, ParamValue& value) override {
    if (index < 0 || index >= getPointCount()) return kInvalidArgument;
    offset = points[index].first;
    value = points[index].second;
    return kResultOk;
  }
  tresult addPoint(int32 offset, ParamValue value, int32& index) override {
    index = getPointCount();
    points.emplace_back(offset, value);
    return kResultOk;
  }

  ParamID id;
  std::vector<std::pair<int32, ParamValue>> points;
};

class ParamChanges : public HostObject<IParameterChanges> {
 public:
  int32 getParameterCount() override { return static_cast<int32>(queues.size()); }
  IParamValueQueue* getParameterData(int32 index) override {
    return index >= 0 && index < getParameterCount() ? queues[index].get() : nullptr;
  }
  IParamValueQueue* addParameterData(const ParamID& id, int32& index) override {
    for (size_t i = 0; i < queues.size(); ++i)
      if (queues[i]->id == id) {
        index = static_cast<int32>(i);
        return queues[i].get();
      }
    index = getParameterCount();
    queues.push_back(std::make_unique<ParamQueue>(id));
    return queues.back().get();
  }

  // One point, for the common case.
  ParamChanges& add(ParamID id, ParamValue value, int32 offset = 0) {
    int32 index = 0;
    addParameterData(id, index)->addPoint(offset, value, index);
    return *this;
  }
  ParamQueue* find(ParamID id) {
    for (auto& q : queues)
      if (q->id == id) return q.get();
    return nullptr;
  }

  std::vector<std::unique_ptr<ParamQueue>> queues;
};

class HostApplication : public HostObject<IHostApplication> {
 public:
  tresult getName(String128 name) override {
    utf16(name, 128, "corvane-host");
    return kResultOk;
  }
  tresult createInstance(TUID, TUID, void** obj) override {
    if (obj) *obj = nullptr;
    return kResultFalse;
  }
};

// Records every call in order.
class ComponentHandler : public HostObject<IComponentHandler> {
 public:
  struct Call {
    char kind;  // 'B'egin, 'P'erform, 'E'nd, 'R'estart
    ParamID id;
    double value;
  };
  tresult beginEdit(ParamID id) override { return record('B', id, 0.0); }
  tresult performEdit(ParamID id, ParamValue v) override { return record('P', id, v); }
  tresult endEdit(ParamID id) override { return record('E', id, 0.0); }
  tresult restartComponent(int32 flags) override { return record('R', 0, flags); }

  std::vector<Call> calls;

 private:
  tresult record(char kind, ParamID id, double v) {
    calls.push_back({kind, id, v});
    return kResultOk;
  }
};

}  // namespace host
