/*
 * Takes one plug-in object from creation to release and pushes audio through it while watching how
 * it treats its output. Instance::create collects three interface pointers, start negotiates buses
 * and format and switches processing on, and Runner then copies slices of a Signal into its own
 * buffers and calls process. Results come back in double precision whichever sample size was used,
 * so peak and maxDifference can compare float and double runs directly. Runner keeps a reference
 * to the Instance, which must outlive it and must have passed start before the first block.
 */
#include "tools/host/Instance.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace host {

int Instance::destroyed = 0;
int Instance::leaked = 0;

bool Instance::create(IPluginFactory* factory, const char* cid, FUnknown* context,
                      IComponentHandler* handler, bool initialize) {
  void* obj = nullptr;
  // The component pointer is the first reference on the object, and the two queryInterface calls
  // below add one each. On a failure the pointers gained so far stay set, and destroy releases
  // them.
  tresult r = factory->createInstance(cid, IComponent::iid.bytes, &obj);
  if (r != kResultOk || !obj) {
    mError = "createInstance(IComponent) answered " + std::to_string(r);
    return false;
  }
  component = static_cast<IComponent*>(obj);
  obj = nullptr;
  if (component->queryInterface(IAudioProcessor::iid.bytes, &obj) != kResultOk || !obj) {
    mError = "no IAudioProcessor";
    return false;
  }
  processor = static_cast<IAudioProcessor*>(obj);
  obj = nullptr;
  if (component->queryInterface(IEditController::iid.bytes, &obj) != kResultOk || !obj) {
    mError = "no IEditController";
    return false;
  }
  controller = static_cast<IEditController*>(obj);
  // With initialize false the object stays in its created state, and neither the context nor the
  // handler is passed on.
  if (!initialize) return true;
  if ((r = component->initialize(context)) != kResultOk) {
    mError = "initialize answered " + std::to_string(r);
    return false;
  }
  if (handler && (r = controller->setComponentHandler(handler)) != kResultOk) {
    mError = "setComponentHandler answered " + std::to_string(r);
    return false;
  }
  return true;
}

uint32 Instance::destroy() {
  // This makes a second call harmless, such as the destructor running after an explicit destroy:
  // the counters are not touched again.
  if (!component) return 0;
  component->terminate();
  if (controller) controller->release();
  if (processor) processor->release();
  // The component reference goes last because its release count is the one that is judged. With
  // three references taken and three given back it is 0; anything else means somebody still holds
  // the object, and leaked goes up.
  const uint32 last = component->release();
  component = nullptr;
  processor = nullptr;
  controller = nullptr;
  ++destroyed;
  if (last != 0) ++leaked;
  return last;
}

bool start(Instance& in, const Setup& s, std::string* why) {
  auto fail = [why](const std::string& w) {
    if (why) *why = w;
    return false;
  };
  // Any channel count other than 1 asks for stereo. Input and output get the same arrangement.
  SpeakerArrangement a = s.channels == 1 ? speaker::kMono : speaker::kStereo;
  SpeakerArrangement b = a;
  tresult r = in.processor->setBusArrangements(&a, 1, &b, 1);
  if (r != kResultTrue) return fail("setBusArrangements answered " + std::to_string(r));
  ProcessSetup setup{kRealtime, s.sampleSize, s.maxBlock, s.sampleRate};
  // The setup has to come before setActive(1): the life cycle table expects setupProcessing to be
  // refused with kResultFalse once the component is active.
  if ((r = in.processor->setupProcessing(setup)) != kResultOk)
    return fail("setupProcessing answered " + std::to_string(r));
  if ((r = in.component->setActive(1)) != kResultOk)
    return fail("setActive(1) answered " + std::to_string(r));
  if ((r = in.processor->setProcessing(1)) != kResultOk)
    return fail("setProcessing(1) answered " + std::to_string(r));
  return true;
}

// Undoes the last two steps of start in reverse order and ignores the answers. The bus arrangement
// and setup remain, and the instance is not terminated.
void stop(Instance& in) {
  in.processor->setProcessing(0);
  in.component->setActive(0);
}

Runner::Runner(Instance& instance, const Setup& setup) : mInstance(instance), mSetup(setup) {
  // At least one frame is allocated, so data() gives a real pointer even when maxBlock is 0.
  const size_t n = static_cast<size_t>(std::max(1, setup.maxBlock));
  mIn32.assign(setup.channels, std::vector<float>(n));
  mOut32.assign(setup.channels, std::vector<float>(n));
  mIn64.assign(setup.channels, std::vector<double>(n));
  mOut64.assign(setup.channels, std::vector<double>(n));
}

template <typename S>
tresult Runner::typedBlock(std::vector<std::vector<S>>& inBuf, std::vector<std::vector<S>>& outBuf,
                           const Signal& in, Signal& out, int offset, int frames,
                           IParameterChanges* changes, bool inPlace) {
  const int channels = mSetup.channels;
  // A block longer than maxBlock is allowed and grows the buffers. This must happen before the
  // channel pointers are taken below, since resizing may move the storage.
  for (auto* bufs : {&inBuf, &outBuf})
    for (auto& b : *bufs)
      if (b.size() < static_cast<size_t>(frames)) b.resize(frames);
  std::vector<S*> inPtr(channels), outPtr(channels);
  for (int c = 0; c < channels; ++c) {
    for (int i = 0; i < frames; ++i) {
      inBuf[c][i] = static_cast<S>(in[c][offset + i]);
      outBuf[c][i] = static_cast<S>(12345.0);  // whatever the plug-in leaves unwritten shows
    }
    inPtr[c] = inBuf[c].data();
    outPtr[c] = inPlace ? inBuf[c].data() : outBuf[c].data();
  }
  AudioBusBuffers inBus{}, outBus{};
  inBus.numChannels = outBus.numChannels = channels;
  if constexpr (sizeof(S) == 4) {
    inBus.channelBuffers32 = inPtr.data();
    outBus.channelBuffers32 = outPtr.data();
  } else {
    inBus.channelBuffers64 = inPtr.data();
    outBus.channelBuffers64 = outPtr.data();
  }
  // A plug-in that never writes the flags leaves each channel marked silent, and any non-zero
  // output then counts as a false flag.
  outBus.silenceFlags = ~uint64{0};  // stale flags must not survive the call
  ProcessData data{};
  data.processMode = kRealtime;
  data.symbolicSampleSize = mSetup.sampleSize;
  data.numSamples = frames;
  data.numInputs = 1;
  data.numOutputs = 1;
  data.inputs = &inBus;
  data.outputs = &outBus;
  data.inputParameterChanges = changes;
  const tresult r = mInstance.processor->process(data);
  if (r != kResultOk) lastError = r;
  silenceFlags = outBus.silenceFlags;
  bool falseFlag = false, missedFlag = false;
  // With inPlace the output pointers lead to the input buffers, so results are read through outPtr
  // and not from outBuf.
  for (int c = 0; c < channels; ++c) {
    bool zero = true;
    for (int i = 0; i < frames; ++i) {
      out[c][offset + i] = static_cast<double>(outPtr[c][i]);
      if (outPtr[c][i] != S(0)) zero = false;
    }
    // Bit c belongs to channel c: flags of binary 10 call channel 1 silent and channel 0 not. The
    // counters rise at most once per block, however many channels are wrong.
    const bool flagged = (silenceFlags >> c & 1) != 0;
    if (flagged && !zero) falseFlag = true;
    if (!flagged && zero && frames > 0) missedFlag = true;
  }
  if (falseFlag) ++falseSilenceFlags;
  if (missedFlag) ++missedSilenceFlags;
  return r;
}

tresult Runner::block(const Signal& in, Signal& out, int offset, int frames,
                      IParameterChanges* changes, bool inPlace) {
  if (mSetup.sampleSize == kSample32)
    return typedBlock(mIn32, mOut32, in, out, offset, frames, changes, inPlace);
  return typedBlock(mIn64, mOut64, in, out, offset, frames, changes, inPlace);
}

Signal Runner::render(const Signal& in, const std::vector<int>& pattern, bool inPlace) {
  Signal out = silence(static_cast<int>(in.size()), static_cast<int>(in[0].size()));
  const int total = static_cast<int>(in[0].size());
  // For 10 frames and the pattern 4, 0, 3 the blocks are 4, 0, 3 and 3, the last one cut to what
  // is left. The pattern needs a positive entry, as zeros alone never advance pos, and in needs at
  // least one channel.
  size_t k = 0;
  for (int pos = 0; pos < total; ++k) {
    const int n = std::min(pattern[k % pattern.size()], total - pos);
    block(in, out, pos, n, nullptr, inPlace);
    pos += n;
  }
  return out;
}

double peak(const Signal& s, size_t from, size_t to) {
  double p = 0.0;
  for (const auto& ch : s)
    for (size_t i = from; i < std::min(to, ch.size()); ++i) {
      if (!std::isfinite(ch[i])) return std::numeric_limits<double>::infinity();
      p = std::max(p, std::fabs(ch[i]));
    }
  return p;
}

double maxDifference(const Signal& a, const Signal& b, size_t from, size_t to) {
  double d = 0.0;
  for (size_t c = 0; c < std::min(a.size(), b.size()); ++c)
    for (size_t i = from; i < std::min({to, a[c].size(), b[c].size()}); ++i) {
      const double x = std::fabs(a[c][i] - b[c][i]);
      // Written as a negated comparison so that NaN, which compares false with everything, gets in
      // and is reported as infinity.
      if (!(x <= d)) d = std::isnan(x) ? std::numeric_limits<double>::infinity() : x;
    }
  return d;
}

// Works because peak answers infinity at the first sample that is NaN or infinite. An empty signal
// has peak 0 and passes.
bool allFinite(const Signal& s) { return std::isfinite(peak(s)); }

Signal noise(int channels, int frames, double amp, uint32 seed) {
  Signal s(channels, std::vector<double>(frames));
  for (auto& ch : s)
    for (auto& v : ch) {
      // The unsigned product wraps modulo 2^32, which keeps the sequence the same on each
      // platform. The seed runs on from channel to channel, so the channels differ.
      seed = seed * 1664525u + 1013904223u;
      // The upper 24 bits run from 0 to 16777215, so dividing by 8388608 and subtracting 1 gives
      // -1 up to just below 1; 12582912 becomes 0.5. Rounding to float lets runs of either sample
      // size start from identical input.
      v = static_cast<float>(amp * (static_cast<double>(seed >> 8) / 8388608.0 - 1.0));
    }
  return s;
}

Signal silence(int channels, int frames) {
  return Signal(channels, std::vector<double>(frames, 0.0));
}

}  // namespace host
