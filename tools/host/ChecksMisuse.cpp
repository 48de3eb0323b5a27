// Calls a careless or hostile host makes: each must give a result code, never a crash.
#include <cmath>
#include <functional>
#include <limits>

#include "core/ParamTable.h"
#include "framework/vst3/Vst3View.h"
#include "tools/host/Checks.h"
#include "tools/host/Text.h"

namespace host {

namespace {

// Stereo buffers a test can point the process data at, or not.
struct Buffers {
  // Allocates four channels but announces two, so a test can raise the channel count to 4 and
  // still point at real memory. Inputs hold a constant 0.25 and outputs start at 7.0, a mark that
  // tells an untouched sample from a zeroed one. The buses and data point into this same object,
  // so it must not be copied or moved once built.
  explicit Buffers(int frames = 512)
      : in(4, std::vector<float>(frames, 0.25f)), out(4, std::vector<float>(frames, 7.0f)) {
    for (int c = 0; c < 4; ++c) {
      inPtr[c] = in[c].data();
      outPtr[c] = out[c].data();
    }
    inBus.numChannels = outBus.numChannels = 2;
    inBus.channelBuffers32 = inPtr;
    outBus.channelBuffers32 = outPtr;
    data.symbolicSampleSize = kSample32;
    data.numSamples = frames;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
  }
  // Every output sample is finite and no larger than `limit`.
  bool outputsSane(int channels = 2, float limit = 100.0f) const {
    // The 7.0 mark is finite and below the default limit of 100, so a block that process leaves
    // alone passes as well. This asks for no wild values, not for proof that something was
    // written.
    for (int c = 0; c < channels; ++c)
      for (float v : out[c])
        if (!std::isfinite(v) || std::fabs(v) > limit) return false;
    return true;
  }
  // Accepts 0 as well as the 7.0 mark, sample by sample, so a process call may either clear the
  // buffers or return without touching them.
  bool outputsSilent(int channels = 2) const {
    for (int c = 0; c < channels; ++c)
      for (float v : out[c])
        if (v != 0.0f && v != 7.0f) return false;  // untouched or zeroed
    return true;
  }

  std::vector<std::vector<float>> in, out;
  // The pointer arrays are separate from the vectors, so a test can null one entry and still read
  // the channel's samples afterwards.
  float* inPtr[4];
  float* outPtr[4];
  AudioBusBuffers inBus{}, outBus{};
  // Value-initialised, so the members the constructor does not set, such as the parameter change
  // lists, start as null and a test attaches just what it needs.
  ProcessData data{};
};

// Answers more queues than it has, and some of them empty.
class SparseChanges : public HostObject<IParameterChanges> {
 public:
  // Claims three queues while getParameterData has two: index 0 has no points, index 1 holds what
  // the test adds, and index 2 answers null. A reader that trusts the count must still check each
  // pointer.
  int32 getParameterCount() override { return 3; }
  IParamValueQueue* getParameterData(int32 index) override {
    return index == 0 ? &mEmpty : index == 1 ? &mOutside : nullptr;
  }
  // Refuses new queues with a null pointer and index -1, as this list is only meant to be read.
  IParamValueQueue* addParameterData(const ParamID&, int32& index) override {
    index = -1;
    return nullptr;
  }
  // Adds up the extra references on both queues, so one sum of 0 shows that neither was kept.
  int queueRefs() const { return mEmpty.extraRefs() + mOutside.extraRefs(); }
  ParamQueue mEmpty{kMix};
  ParamQueue mOutside{kTone};
};

// One row of the table in checkMisuse. run receives an initialised instance that no other row
// uses, so it may leave it stopped, terminated or half set up.
struct Misuse {
  const char* name;
  bool start;  // set up and activated (stereo, 32-bit, 512 frames) first
  std::function<void(Check&, Instance&)> run;
};

}  // namespace

void checkMisuse(Context& c) {
  const Misuse cases[] = {
      {"process before setupProcessing and setActive: silence, no crash", false,
       [](Check& k, Instance& in) {
         Buffers b;
         // The result code is not checked, since the row accepts a refusal as well as a silent
         // success; only the buffers are judged.
         in.processor->process(b.data);
         k.expect(b.outputsSilent(), "output not silent");
       }},
      {"process after setActive(0): silence, no crash", true,
       [](Check& k, Instance& in) {
         stop(in);
         Buffers b;
         in.processor->process(b.data);
         k.expect(b.outputsSilent(), "output not silent");
       }},
      {"setProcessing before setActive, then the usual start", false,
       [](Check& k, Instance& in) {
         // This call comes too early and its answer is left open. What counts is that the normal
         // start afterwards still works and a block can be processed.
         in.processor->setProcessing(1);
         std::string why;
         k.expect(start(in, Setup{48000.0, kSample32, 2, 512}, &why), why);
         Buffers b;
         k.expect(in.processor->process(b.data) == kResultOk && b.outputsSane(), "process failed");
       }},
      {"setActive(1) twice, setProcessing(1) twice, setActive(0) twice", true,
       [](Check& k, Instance& in) {
         // The row has start set, so the instance is already active and this is the second
         // activation. It must be accepted as a repeat rather than refused.
         k.expect(in.component->setActive(1) == kResultOk, "second setActive(1) failed");
         in.processor->setProcessing(1);
         Buffers b;
         k.expect(in.processor->process(b.data) == kResultOk && b.outputsSane(), "process failed");
         in.processor->setProcessing(0);
         in.processor->setProcessing(0);
         k.expect(in.component->setActive(0) == kResultOk, "setActive(0) failed");
         k.expect(in.component->setActive(0) == kResultOk, "second setActive(0) failed");
         std::string why;
         // After the doubled deactivation a full restart must still succeed, which shows that the
         // repeats did not leave the object in a state it cannot get out of.
         k.expect(start(in, Setup{48000.0, kSample32, 2, 512}, &why), "restart: " + why);
         k.expect(in.processor->process(b.data) == kResultOk && b.outputsSane(), "process after restart failed");
       }},
      {"terminate twice, and terminate while active", true,
       [](Check& k, Instance& in) {
         // The instance is still active here, so terminate has to cope without a setActive(0)
         // before it. The second terminate and the process call that follow may answer anything,
         // as long as the output stays finite.
         k.expect(in.component->terminate() == kResultOk, "terminate failed");
         in.component->terminate();
         Buffers b;
         in.processor->process(b.data);
         k.expect(b.outputsSane(), "output not finite after terminate");
       }},
      {"initialize twice", false,
       [](Check& k, Instance& in) {
         // create has already initialised the object, so this is the repeat, made with a null host
         // context. It must not spoil the set-up and the block that follow.
         in.controller->initialize(nullptr);
         Buffers b;
         std::string why;
         k.expect(start(in, Setup{48000.0, kSample32, 2, 512}, &why), why);
         k.expect(in.processor->process(b.data) == kResultOk && b.outputsSane(), "process failed");
       }},
      {"0 frames with null buffers and no buses", true,
       [](Check& k, Instance& in) {
         // Value-initialising gives 0 frames, 0 buses and null arrays. Hosts send such blocks to
         // pass on parameter changes without audio, so the answer must be kResultOk.
         ProcessData d{};
         d.symbolicSampleSize = kSample32;
         k.expect(in.processor->process(d) == kResultOk, "answered an error");
         // Now the counts claim one bus each way while the arrays stay null. With 0 frames there
         // is nothing to read or write, so this must succeed too.
         d.numInputs = d.numOutputs = 1;
         k.expect(in.processor->process(d) == kResultOk, "with bus counts but null arrays: an error");
       }},
      {"null input array with one input bus", true,
       [](Check& k, Instance& in) {
         Buffers b;
         // numInputs stays 1, so the count contradicts the pointer. The output buffers are intact
         // and show what the engine made without input.
         b.data.inputs = nullptr;
         in.processor->process(b.data);
         k.expect(b.outputsSane(), "output not finite");
       }},
      {"null output array with one output bus", true,
       [](Check&, Instance& in) {
         Buffers b;
         // With the output array gone there is nothing to inspect, so the row passes if the call
         // returns.
         b.data.outputs = nullptr;
         in.processor->process(b.data);
       }},
      {"null channel-buffer arrays", true,
       [](Check& k, Instance& in) {
         Buffers b;
         b.inBus.channelBuffers32 = nullptr;
         b.outBus.channelBuffers32 = nullptr;
         in.processor->process(b.data);
         // The first call had neither side's buffers. Giving back only the output pointers lets
         // the second call be judged by its output while the input is still missing.
         b.outBus.channelBuffers32 = b.outPtr;
         in.processor->process(b.data);
         k.expect(b.outputsSane(), "output not finite without input buffers");
       }},
      {"zero channels on both buses", true,
       [](Check&, Instance& in) {
         Buffers b;
         // Two ways of saying there is no audio, tried in turn: first buses with 0 channels, then
         // no buses at all. The pointers stay valid throughout, so only the counts say that
         // nothing is there.
         b.inBus.numChannels = b.outBus.numChannels = 0;
         in.processor->process(b.data);
         b.data.numInputs = b.data.numOutputs = 0;
         in.processor->process(b.data);
       }},
      {"a null channel pointer inside the arrays", true,
       [](Check& k, Instance& in) {
         Buffers b;
         // The nulls are crossed: the left channel has input but no output, the right has output
         // but no input. No channel is complete, so each pointer needs its own check.
         b.inPtr[1] = nullptr;
         b.outPtr[0] = nullptr;
         in.processor->process(b.data);
         // Only the right output could be written through the pointers, so only out[1] is
         // examined.
         for (float v : b.out[1]) k.expect(std::isfinite(v) && std::fabs(v) < 100.0f, "right channel not finite");
       }},
      {"more channels than the bus has (4 on stereo)", true,
       [](Check& k, Instance& in) {
         Buffers b;
         // Buffers owns four channels of memory, so all the announced pointers are valid. Only the
         // first two outputs are judged, because the bus itself is stereo.
         b.inBus.numChannels = b.outBus.numChannels = 4;
         in.processor->process(b.data);
         k.expect(b.outputsSane(2), "output not finite");
       }},
      {"more frames than maxSamplesPerBlock (8192 with 512)", true,
       [](Check& k, Instance& in) {
         // 8192 frames are 16 times the agreed maximum of 512, so any scratch memory sized by the
         // set-up would overflow if the block were taken whole.
         Buffers b(8192);
         in.processor->process(b.data);
         k.expect(b.outputsSane(), "output not finite");
       }},
      {"negative frame count and unknown sample size refused", true,
       [](Check& k, Instance& in) {
         Buffers b;
         b.data.numSamples = -5;
         k.expect(in.processor->process(b.data) != kResultOk, "-5 frames accepted");
         // The frame count is made valid again first, so the second refusal can only come from the
         // sample size.
         b.data.numSamples = 512;
         b.data.symbolicSampleSize = 7;
         k.expect(in.processor->process(b.data) != kResultOk, "sample size 7 accepted");
       }},
      {"64-bit blocks on a 32-bit setup, and 32-bit on a 64-bit one", true,
       [](Check& k, Instance& in) {
         // The instance is set up for 32-bit, but this block carries doubles and says so in
         // symbolicSampleSize. The answer is left open; the output only has to be finite.
         std::vector<double> l(512, 0.25), r(512, 0.25), ol(512), orr(512);
         double* ins[2] = {l.data(), r.data()};
         double* outs[2] = {ol.data(), orr.data()};
         Buffers b;
         b.inBus.channelBuffers64 = ins;
         b.outBus.channelBuffers64 = outs;
         b.data.symbolicSampleSize = kSample64;
         in.processor->process(b.data);
         for (double v : ol) k.expect(std::isfinite(v), "64-bit output not finite");
         // Processing has to stop before the instance can be set up again with the other sample
         // size.
         stop(in);
         std::string why;
         k.expect(start(in, Setup{48000.0, kSample64, 2, 512}, &why), why);
         // A fresh set of buffers announces 32-bit samples to an instance now set up for 64-bit,
         // the reverse of the case above.
         Buffers f;
         in.processor->process(f.data);
         k.expect(f.outputsSane(), "32-bit output not finite");
       }},
      {"parameter changes: missing and empty queues, offsets outside the block", true,
       [](Check& k, Instance& in) {
         SparseChanges changes;
         int32 index = 0;
         // The block covers offsets 0 to 511, so one point lies before it and the other far behind
         // it. Used as sample positions without a check, they would reach outside the buffers.
         changes.mOutside.addPoint(-5, 0.1, index);
         changes.mOutside.addPoint(100000, 0.2, index);
         Buffers b;
         b.data.inputParameterChanges = &changes;
         in.processor->process(b.data);
         k.expect(b.outputsSane(), "output not finite");
         // The empty queue names Mix but carries no value, so Mix must stay at its default of 0.3.
         const double mix = in.controller->getParamNormalized(kMix);
         k.expect(std::fabs(mix - 0.3) < 1e-12, "Mix moved by an empty queue: " + num(mix));
         // The queues live on this function's stack. A reference kept beyond process would point
         // to a dead object as soon as the row ends.
         k.expect(changes.extraRefs() == 0 && changes.queueRefs() == 0, "queues kept referenced");
       }},
      {"output parameter changes offered, none asked for", true,
       [](Check& k, Instance& in) {
         ParamChanges out;
         Buffers b;
         b.data.outputParameterChanges = &out;
         k.expect(in.processor->process(b.data) == kResultOk, "process failed");
         // No parameter was edited, so the plug-in has nothing to report and must leave the
         // offered list empty.
         k.expect(out.getParameterCount() == 0, std::to_string(out.getParameterCount()) +
                                                    " output changes without any edit");
       }},
      {"queries with bad arguments: bus, arrangement, parameter and text indices", false,
       [](Check& k, Instance& in) {
         BusInfo bus{};
         k.expect(in.component->getBusInfo(kAudio, kInput, 1, bus) != kResultOk, "audio input bus 1");
         // The namespace is spelled out because kOutput is also the name of a parameter,
         // ParamId::kOutput.
         k.expect(in.component->getBusInfo(kAudio, vst3::kOutput, -1, bus) != kResultOk, "audio output bus -1");
         k.expect(in.component->getBusInfo(kEvent, kInput, 0, bus) != kResultOk, "event input bus 0");
         k.expect(in.component->getBusInfo(kAudio, 5, 0, bus) != kResultOk, "direction 5");
         k.expect(in.component->activateBus(kAudio, kInput, 3, 1) != kResultOk, "activate input bus 3");
         SpeakerArrangement a = 0;
         k.expect(in.processor->getBusArrangement(kInput, 1, a) != kResultOk, "arrangement of input 1");
         k.expect(in.processor->getBusArrangement(7, 0, a) != kResultOk, "arrangement of direction 7");
         String128 s{};
         // 5000 lies far beyond the ids in use, and NaN lies outside 0 to 1 although ordinary
         // range comparisons do not catch it, as every ordered comparison with NaN is false.
         k.expect(in.controller->getParamStringByValue(5000, 0.5, s) != kResultOk, "text of id 5000");
         k.expect(in.controller->getParamStringByValue(kMix, std::nan(""), s) != kResultOk, "text of NaN");
         ParamValue v = 0;
         TChar junk[128];
         utf16(junk, 128, "not a number");
         k.expect(in.controller->getParamValueByString(kMix, junk, v) != kResultOk, "value of junk text");
         k.expect(in.controller->getParamValueByString(kMix, nullptr, v) != kResultOk, "value of null text");
         // This call has no result code to refuse with, so for an unknown id the check only asks
         // for a finite number.
         const double plain = in.controller->normalizedParamToPlain(5000, 0.5);
         k.expect(std::isfinite(plain), "plain value of id 5000 " + num(plain));
         k.expect(in.controller->getParamNormalized(5000) == 0.0 ||
                      std::isfinite(in.controller->getParamNormalized(5000)),
                  "value of id 5000 not finite");
       }},
      {"queryInterface with a null output or an unknown IID", false,
       [](Check& k, Instance& in) {
         k.expect(in.component->queryInterface(IAudioProcessor::iid.bytes, nullptr) != kResultOk,
                  "null output accepted");
         const Uid other = Uid::fromWords(1, 2, 3, 4);
         // A non-null start value is needed: had obj begun as null, the last check could not tell
         // a cleared output from an ignored one.
         void* sentinel = &k;
         void* obj = sentinel;
         k.expect(in.component->queryInterface(other.bytes, &obj) == kNoInterface, "unknown IID answered");
         k.expect(obj == nullptr, "output not cleared");
       }},
      {"component handler replaced and cleared; views asked for", false,
       [](Check& k, Instance& in) {
         // Both handlers are locals that die before the instance does. The controller must
         // therefore drop the first when it is replaced and the second when null is set, or it
         // would be left with dangling pointers.
         ComponentHandler first, second;
         k.expect(in.controller->setComponentHandler(&first) == kResultOk, "set failed");
         k.expect(in.controller->setComponentHandler(&second) == kResultOk, "replace failed");
         k.expect(first.extraRefs() == 0, "the replaced handler kept referenced");
         k.expect(in.controller->setComponentHandler(nullptr) == kResultOk, "clear failed");
         k.expect(second.extraRefs() == 0, "the cleared handler kept referenced");
         // The cast gives the null the same type as the two literals, which the braced list needs
         // for its element type to be deduced.
         for (const char* name : {"editor", "other", static_cast<const char*>(nullptr)}) {
           IPlugView* view = in.controller->createView(name);
           // A null view is a valid answer here. A view that is returned carries a reference owned
           // by the caller, so it is released at once.
           if (view) view->release();
         }
       }},
  };

  for (const Misuse& m : cases) {
    Check k(c.report, std::string("misuse: ") + m.name);
    Instance in;
    // A failure moves on to the next row instead of returning, so one bad case does not hide the
    // results of the rest.
    if (!k.expect(in.create(c.factory, c.cid, &c.hostApp, &c.handler), in.error())) continue;
    std::string why;
    // start is only reached when the row asks for it, because && stops at a false m.start.
    if (m.start && !k.expect(start(in, Setup{48000.0, kSample32, 2, 512}, &why), why)) continue;
    m.run(k, in);
  }
}

}  // namespace host
