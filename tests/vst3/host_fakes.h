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
#include "tools/host/HostObjects.h"

namespace vst3test {

using namespace vst3;

inline const char* tuid(const Uid& u) { return u.bytes; }

// The host objects corvane-host uses too: they count references but never delete
// themselves, so a test can check the plug-in gave back every reference it took.
using host::ComponentHandler;
using host::HostObject;
using host::MemoryStream;
using host::ParamChanges;
using host::ParamQueue;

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
