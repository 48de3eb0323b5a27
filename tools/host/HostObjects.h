#pragma once
// The host's side of the interface: a memory stream, parameter-change queues, the host
// application and a component handler that records edits. They live as long as the host
// keeps them; reference counts are tracked so leaks show, but nothing deletes itself.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "framework/vst3/Vst3Controller.h"
#include "framework/vst3/Vst3Host.h"
#include "framework/vst3/Vst3Processor.h"
#include "framework/vst3/Vst3Stream.h"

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
  uint32 addRef() override { return ++mRefs; }
  uint32 release() override { return --mRefs; }
  // References held by others (the object starts with one, the host's own).
  int extraRefs() const { return static_cast<int>(mRefs.load()) - 1; }

 private:
  std::atomic<uint32> mRefs{1};
};

class MemoryStream : public HostObject<IBStream> {
 public:
  MemoryStream() = default;
  explicit MemoryStream(std::vector<uint8_t> bytes) : mBytes(std::move(bytes)) {}
  tresult read(void* buffer, int32 numBytes, int32* numBytesRead) override;
  tresult write(void* buffer, int32 numBytes, int32* numBytesWritten) override;
  tresult seek(int64 pos, int32 mode, int64* result) override;
  tresult tell(int64* pos) override;

  std::vector<uint8_t>& bytes() { return mBytes; }
  void rewind() { mPos = 0; }
  // Hands out at most this many bytes per read (0: no limit), as some hosts do.
  int32 readLimit = 0;

 private:
  std::vector<uint8_t> mBytes;
  int64 mPos = 0;
};

class ParamQueue : public HostObject<IParamValueQueue> {
 public:
  explicit ParamQueue(ParamID id) : mId(id) {}
  ParamID getParameterId() override { return mId; }
  int32 getPointCount() override { return static_cast<int32>(mPoints.size()); }
  tresult getPoint(int32 index, int32& sampleOffset, ParamValue& value) override;
  tresult addPoint(int32 sampleOffset, ParamValue value, int32& index) override;

 private:
  ParamID mId;
  std::vector<std::pair<int32, ParamValue>> mPoints;
};

class ParamChanges : public HostObject<IParameterChanges> {
 public:
  int32 getParameterCount() override { return static_cast<int32>(mQueues.size()); }
  IParamValueQueue* getParameterData(int32 index) override;
  IParamValueQueue* addParameterData(const ParamID& id, int32& index) override;

  // One point for id at offset.
  void add(ParamID id, int32 offset, ParamValue value);
  void clear() { mQueues.clear(); }

 private:
  std::vector<std::unique_ptr<ParamQueue>> mQueues;
};

class HostApplication : public HostObject<IHostApplication> {
 public:
  tresult getName(String128 name) override;
  tresult createInstance(TUID, TUID, void** obj) override {
    if (obj) *obj = nullptr;
    return kResultFalse;
  }
};

class ComponentHandler : public HostObject<IComponentHandler> {
 public:
  tresult beginEdit(ParamID id) override;
  tresult performEdit(ParamID id, ParamValue value) override;
  tresult endEdit(ParamID id) override;
  tresult restartComponent(int32 flags) override;
  std::vector<std::string> log;
};

}  // namespace host
