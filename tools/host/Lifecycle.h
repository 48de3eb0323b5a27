/*
 * Checks a plug-in's state handling one table row at a time. For a row, walk lets enter bring a
 * fresh instance into the starting state, issues the call through make, compares the answer, and
 * has probe test the state that follows by processing a tone and calling initialize again. Faults
 * travel back as text, and an empty string means the row held. Since both the path and the probe
 * change the instance, each row needs an uninitialised one of its own.
 */
#pragma once
// The life cycle created -> initialised -> set up -> active -> processing and back, as a table
// of every call from every state with the answer and the state that follows. corvane-host and
// the in-process wrapper tests walk the same table.

#include <cmath>
#include <string>
#include <vector>

#include "framework/vst3/Vst3Component.h"
#include "framework/vst3/Vst3Processor.h"
#include "tools/host/Text.h"

namespace host {

using namespace vst3;

namespace lifecycle {

// The values index the text array in name(State), so a new state needs its text at the same
// position, a path in enter and eight rows in the table.
enum class State { kCreated, kTerminated, kInitialised, kSetUp, kActive, kProcessing };

// The values index the text array in name(Call), so the order here and there must agree. A new
// call also needs a case in make and a row for each state.
enum class Call {
  kInitialize,
  kTerminate,
  kSetup,
  kActivate,
  kDeactivate,
  kProcessingOn,
  kProcessingOff,
  kProcess
};

// What can be told apart from outside: refused before initialise, initialised but inactive,
// or active (processing or not).
enum class Seen { kCreated, kInactive, kActive };

// The answer is compared exactly, so a different error code fails the row even if the call was
// rightly refused. The state afterwards is coarser than State, because initialised and set up, for
// example, cannot be told apart by probe.
struct Step {
  State from;
  Call call;
  tresult result;
  Seen after;
};

// Valid steps succeed and move on; the others answer a result code and change nothing.
inline const std::vector<Step>& steps() {
  using S = State;
  using C = Call;
  using A = Seen;
  // Six states times eight calls give 48 rows. The groups pair up: kTerminated answers like
  // kCreated, kSetUp like kInitialised and kProcessing like kActive, so a change in one group
  // normally belongs in its twin too. Note that terminate succeeds straight from kActive and
  // kProcessing, that setActive(1) works without a setup, and that process works once active even
  // if setProcessing(1) was never called.
  static const std::vector<Step> table = {
      {S::kCreated, C::kInitialize, kResultOk, A::kInactive},
      {S::kCreated, C::kTerminate, kResultOk, A::kCreated},
      {S::kCreated, C::kSetup, kNotInitialized, A::kCreated},
      {S::kCreated, C::kActivate, kNotInitialized, A::kCreated},
      {S::kCreated, C::kDeactivate, kResultOk, A::kCreated},
      {S::kCreated, C::kProcessingOn, kResultFalse, A::kCreated},
      {S::kCreated, C::kProcessingOff, kResultFalse, A::kCreated},
      {S::kCreated, C::kProcess, kNotInitialized, A::kCreated},

      {S::kTerminated, C::kInitialize, kResultOk, A::kInactive},
      {S::kTerminated, C::kTerminate, kResultOk, A::kCreated},
      {S::kTerminated, C::kSetup, kNotInitialized, A::kCreated},
      {S::kTerminated, C::kActivate, kNotInitialized, A::kCreated},
      {S::kTerminated, C::kDeactivate, kResultOk, A::kCreated},
      {S::kTerminated, C::kProcessingOn, kResultFalse, A::kCreated},
      {S::kTerminated, C::kProcessingOff, kResultFalse, A::kCreated},
      {S::kTerminated, C::kProcess, kNotInitialized, A::kCreated},

      {S::kInitialised, C::kInitialize, kResultFalse, A::kInactive},
      {S::kInitialised, C::kTerminate, kResultOk, A::kCreated},
      {S::kInitialised, C::kSetup, kResultOk, A::kInactive},
      {S::kInitialised, C::kActivate, kResultOk, A::kActive},
      {S::kInitialised, C::kDeactivate, kResultOk, A::kInactive},
      {S::kInitialised, C::kProcessingOn, kResultFalse, A::kInactive},
      {S::kInitialised, C::kProcessingOff, kResultFalse, A::kInactive},
      {S::kInitialised, C::kProcess, kNotInitialized, A::kInactive},

      {S::kSetUp, C::kInitialize, kResultFalse, A::kInactive},
      {S::kSetUp, C::kTerminate, kResultOk, A::kCreated},
      {S::kSetUp, C::kSetup, kResultOk, A::kInactive},
      {S::kSetUp, C::kActivate, kResultOk, A::kActive},
      {S::kSetUp, C::kDeactivate, kResultOk, A::kInactive},
      {S::kSetUp, C::kProcessingOn, kResultFalse, A::kInactive},
      {S::kSetUp, C::kProcessingOff, kResultFalse, A::kInactive},
      {S::kSetUp, C::kProcess, kNotInitialized, A::kInactive},

      {S::kActive, C::kInitialize, kResultFalse, A::kActive},
      {S::kActive, C::kTerminate, kResultOk, A::kCreated},
      {S::kActive, C::kSetup, kResultFalse, A::kActive},
      {S::kActive, C::kActivate, kResultOk, A::kActive},
      {S::kActive, C::kDeactivate, kResultOk, A::kInactive},
      {S::kActive, C::kProcessingOn, kResultOk, A::kActive},
      {S::kActive, C::kProcessingOff, kResultOk, A::kActive},
      {S::kActive, C::kProcess, kResultOk, A::kActive},

      {S::kProcessing, C::kInitialize, kResultFalse, A::kActive},
      {S::kProcessing, C::kTerminate, kResultOk, A::kCreated},
      {S::kProcessing, C::kSetup, kResultFalse, A::kActive},
      {S::kProcessing, C::kActivate, kResultOk, A::kActive},
      {S::kProcessing, C::kDeactivate, kResultOk, A::kInactive},
      {S::kProcessing, C::kProcessingOn, kResultOk, A::kActive},
      {S::kProcessing, C::kProcessingOff, kResultOk, A::kActive},
      {S::kProcessing, C::kProcess, kResultOk, A::kActive},
  };
  return table;
}

inline const char* name(State s) {
  const char* names[] = {"created", "terminated after use", "initialised", "set up", "active",
                         "processing"};
  return names[static_cast<int>(s)];
}

inline const char* name(Call c) {
  const char* names[] = {"initialize",       "terminate",           "setupProcessing",
                         "setActive(1)",     "setActive(0)",        "setProcessing(1)",
                         "setProcessing(0)", "process"};
  return names[static_cast<int>(c)];
}

// The interfaces of one uninitialised instance.
struct Object {
  // Borrowed pointers: nothing in this header adds or releases a reference, so the caller keeps
  // the object alive for the whole walk and cleans it up.
  IComponent* component;
  IAudioProcessor* processor;
};

// What one processed block of a test tone gave.
struct Block {
  tresult result = kResultOk;
  // Both flags start true and are cleared by the first sample that contradicts them.
  bool silent = true;    // every output sample 0
  bool complete = true;  // every output sample written and finite
};

// Runs one stereo block of 256 frames through process and judges the output separately from the
// result code. This matters for refused calls: probe wants them to deliver zeros, so a plug-in
// that returns an error without clearing its output fails.
template <typename Sample>
Block processTone(const Object& o) {
  constexpr int kFrames = 256;
  std::vector<Sample> in[2], out[2];
  Sample* inPtr[2];
  Sample* outPtr[2];
  for (int c = 0; c < 2; ++c) {
    in[c].resize(kFrames);
    // The value -7 marks samples nobody wrote. It lies far outside the tone's range of -0.4 to
    // 0.4, and being non-zero it also keeps untouched output from passing as silence.
    out[c].assign(kFrames, Sample(-7));
    // Counting from i + 1 avoids a zero first sample, and the second channel runs at twice the
    // frequency of the first.
    for (int i = 0; i < kFrames; ++i) in[c][i] = static_cast<Sample>(0.4 * std::sin(0.05 * (i + 1) * (c + 1)));
    inPtr[c] = in[c].data();
    outPtr[c] = out[c].data();
  }
  AudioBusBuffers inBus{}, outBus{};
  inBus.numChannels = outBus.numChannels = 2;
  if constexpr (sizeof(Sample) == 4) {
    inBus.channelBuffers32 = inPtr;
    outBus.channelBuffers32 = outPtr;
  } else {
    inBus.channelBuffers64 = inPtr;
    outBus.channelBuffers64 = outPtr;
  }
  // Zeroed first, so the fields not set below, such as the parameter changes, reach the plug-in as
  // null.
  ProcessData d{};
  d.processMode = kRealtime;
  d.symbolicSampleSize = sizeof(Sample) == 4 ? kSample32 : kSample64;
  d.numSamples = kFrames;
  d.numInputs = d.numOutputs = 1;
  d.inputs = &inBus;
  d.outputs = &outBus;
  Block b;
  b.result = o.processor->process(d);
  for (const auto& ch : out)
    for (Sample s : ch) {
      if (s == Sample(-7) || !std::isfinite(s)) b.complete = false;
      if (s != Sample(0)) b.silent = false;
    }
  return b;
}

inline Block processTone(const Object& o, int32 size) {
  return size == kSample32 ? processTone<float>(o) : processTone<double>(o);
}

inline tresult setUp(const Object& o, int32 size) {
  // The maximum block of 1024 leaves room for the 256 frames that processTone sends.
  ProcessSetup s{kRealtime, size, 1024, 48000.0};
  return o.processor->setupProcessing(s);
}

// Turns a Call into the real interface call. Both enter and walk go through here, so a step on the
// way and the step under test are made identically. The size matters for setup and process alone;
// for process the audio is dropped and just the result code is kept.
inline tresult make(const Object& o, Call call, int32 size) {
  switch (call) {
    case Call::kInitialize: return o.component->initialize(nullptr);
    case Call::kTerminate: return o.component->terminate();
    case Call::kSetup: return setUp(o, size);
    case Call::kActivate: return o.component->setActive(1);
    case Call::kDeactivate: return o.component->setActive(0);
    case Call::kProcessingOn: return o.processor->setProcessing(1);
    case Call::kProcessingOff: return o.processor->setProcessing(0);
    case Call::kProcess: return processTone(o, size).result;
  }
  // Reached only by a value outside the enum, since each enumerator returns above.
  return kInternalError;
}

// Drives an uninitialised instance into `state` along the valid path; the call that failed
// on the way, or empty.
inline std::string enter(const Object& o, State state, int32 size) {
  // Stays empty for kCreated, so the loop below makes no call and the instance is tested
  // untouched.
  std::vector<Call> path;
  switch (state) {
    case State::kCreated: break;
    case State::kTerminated:
      // A full cycle including a processed block, so that this state differs from kCreated by its
      // history. Rows starting here show whether a used and terminated instance can be taken up
      // again.
      path = {Call::kInitialize, Call::kSetup,         Call::kActivate,   Call::kProcessingOn,
              Call::kProcess,    Call::kProcessingOff, Call::kDeactivate, Call::kTerminate};
      break;
    case State::kInitialised: path = {Call::kInitialize}; break;
    case State::kSetUp: path = {Call::kInitialize, Call::kSetup}; break;
    case State::kActive: path = {Call::kInitialize, Call::kSetup, Call::kActivate}; break;
    case State::kProcessing:
      path = {Call::kInitialize, Call::kSetup, Call::kActivate, Call::kProcessingOn};
      break;
  }
  // The path stops at the first call that does not answer kResultOk. Walk then reports that
  // failure and never makes the call under test.
  for (Call c : path)
    if (const tresult r = make(o, c, size); r != kResultOk)
      return std::string("on the way, ") + name(c) + " answered " + code(r);
  return {};
}

// Checks from outside that the instance looks like `expected` (the probe may move it on);
// what did not, or empty.
inline std::string probe(const Object& o, Seen expected, int32 size) {
  // The tone must go first. On an instance that looks created, the initialize below succeeds and
  // moves it on, after which a refused process would no longer prove anything.
  const Block b = processTone(o, size);
  std::string fault;
  // Keeps the first fault only. The calls passed in as arguments still run after a fault, as they
  // are evaluated before this is entered.
  auto expect = [&fault](bool ok, const char* what) {
    if (!ok && fault.empty()) fault = what;
  };
  expect(b.complete, "process left output unwritten or not finite");
  // The answer separates created from inactive: both refuse to process with kNotInitialized, but a
  // created instance accepts initialize while an initialised one answers kResultFalse.
  const tresult again = o.component->initialize(nullptr);
  switch (expected) {
    case Seen::kCreated:
      expect(b.result == kNotInitialized && b.silent, "processed before initialize");
      expect(again == kResultOk, "initialize did not succeed");
      break;
    case Seen::kInactive:
      expect(b.result == kNotInitialized && b.silent, "processed while inactive");
      expect(again == kResultFalse, "a repeated initialize was not refused");
      // Being inactive must also mean being ready: the instance has to activate and process from
      // here, even when setupProcessing was never called.
      expect(o.component->setActive(1) == kResultOk, "setActive(1) failed");
      expect(processTone(o, size).result == kResultOk, "no processing after setActive(1)");
      break;
    case Seen::kActive:
      // Non-silent output is required besides the result code, so a plug-in that answers kResultOk
      // and delivers zeros is caught.
      expect(b.result == kResultOk && !b.silent, "did not process");
      expect(again == kResultFalse, "a repeated initialize was not refused");
      break;
  }
  return fault;
}

// One row of the table on an uninitialised instance: empty when it held.
inline std::string walk(const Object& o, const Step& step, int32 size) {
  // For the row kSetUp with kActivate, enter calls initialize and setupProcessing, make calls
  // setActive(1) and expects kResultOk, and probe then expects the tone to come through and a
  // repeated initialize to answer kResultFalse.
  if (std::string why = enter(o, step.from, size); !why.empty()) return why;
  const tresult r = make(o, step.call, size);
  if (r != step.result)
    return "answered " + code(r) + ", expected " + code(step.result);
  if (std::string why = probe(o, step.after, size); !why.empty()) return "then " + why;
  return {};
}

}  // namespace lifecycle
}  // namespace host
