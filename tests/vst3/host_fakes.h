#pragma once
// What a VST 3 host hands the plug-in, reduced to what the tests need: byte streams, parameter
// queues, a component handler, audio buffers, and an instance made through the module's own
// factory and driven through its interfaces only.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/vst3/Vst3Component.h"
#include "framework/vst3/Vst3Controller.h"
#include "framework/vst3/Vst3Module.h"
#include "framework/vst3/Vst3Processor.h"
#include "framework/vst3/Vst3SingleComponent.h"
#include "framework/vst3/Vst3Stream.h"
#include "framework/vst3/Vst3Strings.h"

namespace vst3test {

using namespace vst3;

inline const char* tuid(const Uid& u) { return u.bytes; }

// A host object living on the test's stack or heap: counts references but never deletes
// itself, so a test can check the plug-in gave back every reference it took.
template <class Interface>
class HostObject : public Interface {
 public:
  tresult queryInterface(const TUID queried, void** obj) override {
    if (FUnknown::iid.matches(queried) || Interface::iid.matches(queried)) {
      *obj = static_cast<Interface*>(this);
      addRef();
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 addRef() override { return ++refs; }
  uint32 release() override { return --refs; }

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
    if (base + p < 0) return kInvalidArgument;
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

class ParamQueue : public HostObject<IParamValueQueue> {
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

// Channel buffers for one bus direction and the AudioBusBuffers that points at them.
template <typename Sample>
struct Bus {
  std::vector<std::vector<Sample>> channels;
  std::vector<Sample*> pointers;
  AudioBusBuffers buffers{};

  Bus(int numChannels, int frames, Sample fill = Sample(0))
      : channels(numChannels, std::vector<Sample>(frames, fill)) {
    for (auto& c : channels) pointers.push_back(c.data());
    buffers.numChannels = numChannels;
    buffers.silenceFlags = 0;
    setPointers(pointers.data());
  }
  void setPointers(Sample** p) {
    if constexpr (sizeof(Sample) == 4) buffers.channelBuffers32 = p;
    else buffers.channelBuffers64 = p;
  }
};

template <typename Sample>
constexpr int32 sampleSize() {
  return sizeof(Sample) == 4 ? kSample32 : kSample64;
}

// A ProcessData for one input and one output bus.
template <typename Sample>
ProcessData processData(Bus<Sample>* in, Bus<Sample>* out, int frames,
                        IParameterChanges* inChanges = nullptr,
                        IParameterChanges* outChanges = nullptr) {
  ProcessData d{};
  d.processMode = kRealtime;
  d.symbolicSampleSize = sampleSize<Sample>();
  d.numSamples = frames;
  d.numInputs = in ? 1 : 0;
  d.numOutputs = out ? 1 : 0;
  d.inputs = in ? &in->buffers : nullptr;
  d.outputs = out ? &out->buffers : nullptr;
  d.inputParameterChanges = inChanges;
  d.outputParameterChanges = outChanges;
  return d;
}

// A test signal that differs between channels and ends nowhere near zero.
inline double testSample(int channel, int i) {
  return 0.4 * std::sin(0.013 * (i + 1) * (channel + 1)) + (i % 97 == 0 ? 0.3 : 0.0);
}

inline IPluginFactory* factory() {
  IPluginFactory* f = GetPluginFactory();
  EXPECT_NE(f, nullptr);
  return f;
}

// One plug-in instance made through the factory, with its three interfaces, released (and
// so destroyed) at the end of the scope.
struct Instance {
  IPluginFactory* f = nullptr;
  IComponent* component = nullptr;
  IAudioProcessor* processor = nullptr;
  IEditController* controller = nullptr;

  explicit Instance(bool init = true) {
    f = factory();
    PClassInfo info{};
    f->getClassInfo(0, &info);
    void* obj = nullptr;
    EXPECT_EQ(f->createInstance(info.cid, tuid(IComponent::iid), &obj), kResultOk);
    component = static_cast<IComponent*>(obj);
    EXPECT_EQ(component->queryInterface(tuid(IAudioProcessor::iid), &obj), kResultOk);
    processor = static_cast<IAudioProcessor*>(obj);
    EXPECT_EQ(component->queryInterface(tuid(IEditController::iid), &obj), kResultOk);
    controller = static_cast<IEditController*>(obj);
    if (init) {
      EXPECT_EQ(component->initialize(nullptr), kResultOk);
    }
  }
  ~Instance() {
    component->terminate();
    controller->release();
    processor->release();
    component->release();
    f->release();
  }
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  // The object behind the interfaces (the factory makes nothing else).
  SingleComponent& object() { return *static_cast<SingleComponent*>(component); }

  // setupProcessing then setActive(true) and setProcessing(true), as hosts do.
  void start(double rate = 48000.0, int32 size = kSample32, int32 maxBlock = 4096) {
    ProcessSetup setup{kRealtime, size, maxBlock, rate};
    ASSERT_EQ(processor->setupProcessing(setup), kResultOk);
    ASSERT_EQ(component->setActive(true), kResultOk);
    ASSERT_EQ(processor->setProcessing(true), kResultOk);
  }

  // Renders `frames` of the test signal in host blocks of the given sizes (cycled).
  template <typename Sample>
  std::vector<std::vector<Sample>> render(int frames, const std::vector<int>& blocks,
                                          int channels = 2) {
    std::vector<std::vector<Sample>> out(channels, std::vector<Sample>(frames));
    int done = 0;
    for (size_t b = 0; done < frames; ++b) {
      const int n = std::min(blocks[b % blocks.size()], frames - done);
      Bus<Sample> in(channels, n), o(channels, n);
      for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i) in.channels[c][i] = static_cast<Sample>(testSample(c, done + i));
      ProcessData d = processData(&in, &o, n);
      EXPECT_EQ(processor->process(d), kResultOk);
      for (int c = 0; c < channels; ++c)
        std::copy(o.channels[c].begin(), o.channels[c].end(), out[c].begin() + done);
      done += n;
    }
    return out;
  }

  // Every value as the controller reports it, bypass last.
  std::vector<double> values() {
    std::vector<double> v;
    for (int32 i = 0; i < controller->getParameterCount(); ++i) {
      ParameterInfo info{};
      controller->getParameterInfo(i, info);
      v.push_back(controller->getParamNormalized(info.id));
    }
    return v;
  }

  std::vector<uint8_t> state() {
    MemoryStream s;
    EXPECT_EQ(component->getState(&s), kResultOk);
    return s.bytes;
  }

  void setPlain(ParamID id, double plain) {
    ASSERT_EQ(controller->setParamNormalized(id, controller->plainParamToNormalized(id, plain)),
              kResultOk);
  }
  double plain(ParamID id) { return controller->normalizedParamToPlain(id, controller->getParamNormalized(id)); }
};

inline std::string text(const String128 s) { return toUtf8(s); }

}  // namespace vst3test
