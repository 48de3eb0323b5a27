// Buses, processing set-up, audio, parameter changes in process, tail, latency and bypass.
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "core/ParamTable.h"
#include "tools/host/Checks.h"
#include "tools/host/Text.h"

namespace host {

namespace {

// Drives a plug-in instance the way a host would and records a fault wherever its buses, set-up,
// sound, parameters, tail, latency or bypass break the expected behaviour. Each check opens a
// Check with a title, and its expect calls take a condition with a message and hand the condition
// back, so a failed set-up can skip the steps that depend on it. Most sections create a fresh
// Instance, start it with a Setup and render a Signal through a Runner. Many comparisons demand a
// difference of exactly zero, so they rely on both renders starting from the same state.
constexpr ParamID kBypassId = 1000;
// The 0 tests an empty block between filled ones. The largest entry is 4096, so a Setup used with
// this list must allow blocks of that size.
const std::vector<int> kMixedBlocks = {0, 1, 37, 512, 1024, 4096, 3};

std::string layoutName(int channels) { return channels == 1 ? "mono" : "stereo"; }
std::string sizeName(int32 size) { return size == kSample32 ? "32-bit" : "64-bit"; }
// An arrangement other than mono or stereo is shown as hex, so a fault message still tells what
// was read back.
std::string arrangementName(SpeakerArrangement a) {
  return a == speaker::kMono ? "mono" : a == speaker::kStereo ? "stereo" : hex(a);
}

// The bypass parameter's id as the controller lists it (the last one), else the usual one.
ParamID bypassId(Instance& in) {
  const int32 n = in.controller->getParameterCount();
  for (int32 i = 0; i < n; ++i) {
    ParameterInfo p{};
    // Returns the first parameter that carries the bypass flag; an index whose info cannot be read
    // is passed over.
    if (in.controller->getParameterInfo(i, p) == kResultOk && (p.flags & kIsBypass)) return p.id;
  }
  return kBypassId;
}

// One block carrying the changes (and input) at the given position.
void changeAt(Runner& run, const Signal& in, Signal& out, int offset, int frames,
              std::initializer_list<std::pair<ParamID, ParamValue>> values, int pointOffset = 0) {
  // The change list lives only for this one call. A point offset counts from the start of the
  // block, so offset 9600 with point offset 100 means frame 9700 of the signal.
  ParamChanges changes;
  for (const auto& [id, v] : values) changes.add(id, v, pointOffset);
  run.block(in, out, offset, frames, &changes);
}

// Renders in[from, to) in blocks of `block` frames.
void renderRange(Runner& run, const Signal& in, Signal& out, int from, int to, int block) {
  // Both ends are positions in the whole signal, with `to` left out. From 0 to 9600 in blocks of
  // 512 makes 18 full blocks and one of 384.
  for (int pos = from; pos < to; pos += block) run.block(in, out, pos, std::min(block, to - pos));
}

// A new instance of the class, set up, active and processing; false (a fault in k) if not.
bool startNew(Check& k, const Context& c, Instance& in, const Setup& s) {
  std::string why;
  // The two steps are joined by &&, so start is not tried on an instance that could not be
  // created.
  return k.expect(in.create(c.factory, c.cid, &c.hostApp) && start(in, s, &why), in.error() + why);
}

}  // namespace

void checkBuses(Context& c) {
  // One instance serves all the sections of this check, so an arrangement set in one is still in
  // force in the next.
  Instance in;
  {
    Check k(c.report, "buses: one audio input and one audio output (main, stereo), no event buses");
    if (!k.expect(in.create(c.factory, c.cid, &c.hostApp), in.error())) return;
    struct Count {
      MediaType type;
      BusDirection dir;
      int32 want;
    } counts[] = {{kAudio, kInput, 1}, {kAudio, vst3::kOutput, 1}, {kEvent, kInput, 0}, {kEvent, vst3::kOutput, 0}};
    for (const Count& n : counts) {
      const int32 got = in.component->getBusCount(n.type, n.dir);
      k.expect(got == n.want, std::string(n.type == kAudio ? "audio" : "event") +
                                  (n.dir == kInput ? " inputs " : " outputs ") + std::to_string(got));
    }
    for (BusDirection dir : {kInput, vst3::kOutput}) {
      // Cleared for each direction, so nothing from the input bus can be mistaken for an answer
      // about the output bus.
      BusInfo b{};
      // Without bus info the remaining expectations would only repeat this fault, so the loop
      // moves on to the other direction.
      if (!k.expect(in.component->getBusInfo(kAudio, dir, 0, b) == kResultOk, "getBusInfo failed"))
        continue;
      k.expect(b.mediaType == kAudio && b.direction == dir, "bus info of another bus");
      k.expect(b.channelCount == 2, "channels " + std::to_string(b.channelCount));
      k.expect(b.busType == kMain, "bus type " + std::to_string(b.busType));
      k.expect((b.flags & kDefaultActive) != 0, "not active by default");
      k.expect(!utf8(b.name).empty(), "no name");
      k.expect(in.component->activateBus(kAudio, dir, 0, 1) == kResultOk, "activateBus failed");
    }
  }

  // Only mono to mono and stereo to stereo are to be accepted. The row with 0x4 has a single
  // speaker, as mono does, so it catches a plug-in that matches channel counts and not speakers.
  struct Case {
    const char* name;
    std::vector<SpeakerArrangement> ins, outs;
    bool accepted;
  } cases[] = {
      {"stereo -> stereo", {speaker::kStereo}, {speaker::kStereo}, true},
      {"mono -> mono", {speaker::kMono}, {speaker::kMono}, true},
      {"mono -> stereo", {speaker::kMono}, {speaker::kStereo}, false},
      {"stereo -> mono", {speaker::kStereo}, {speaker::kMono}, false},
      {"5.1 -> 5.1", {0x3F}, {0x3F}, false},
      {"centre speaker (0x4) -> centre speaker", {0x4}, {0x4}, false},
      {"empty -> empty", {speaker::kEmpty}, {speaker::kEmpty}, false},
      {"no buses", {}, {}, false},
      {"two stereo inputs -> stereo", {speaker::kStereo, speaker::kStereo}, {speaker::kStereo}, false},
  };
  for (const Case& cs : cases) {
    Check k(c.report, std::string("bus arrangement ") + cs.name +
                          (cs.accepted ? ": accepted" : ": refused, a supported one kept"));
    // Each case starts once from stereo and once from mono. An accepted arrangement therefore has
    // to replace a different one at least once, and a refusal is tried against both states.
    for (SpeakerArrangement start : {speaker::kStereo, speaker::kMono}) {
      SpeakerArrangement a = start, b = start;
      in.processor->setBusArrangements(&a, 1, &b, 1);
      // Copied because the call takes pointers to non-const data while the table row is const
      // here.
      std::vector<SpeakerArrangement> ins = cs.ins, outs = cs.outs;
      // The row without buses passes null pointers with counts of zero, which the plug-in has to
      // refuse without reading them.
      const tresult r = in.processor->setBusArrangements(
          ins.empty() ? nullptr : ins.data(), static_cast<int32>(ins.size()),
          outs.empty() ? nullptr : outs.data(), static_cast<int32>(outs.size()));
      // Starts at 0, which is neither mono nor stereo, so a read that fills in nothing is caught
      // below.
      SpeakerArrangement gotIn = 0, gotOut = 0;
      in.processor->getBusArrangement(kInput, 0, gotIn);
      in.processor->getBusArrangement(vst3::kOutput, 0, gotOut);
      const std::string from = "from " + arrangementName(start) + ": ";
      const std::string got = arrangementName(gotIn) + " -> " + arrangementName(gotOut);
      if (cs.accepted) {
        k.expect(r == kResultTrue, from + "answered " + code(r));
        k.expect(gotIn == cs.ins[0] && gotOut == cs.outs[0], from + "reads back " + got);
        // The bus infos must follow the arrangement too: after mono to mono both have to report
        // one channel, even though the bus began as stereo.
        BusInfo bi{}, bo{};
        in.component->getBusInfo(kAudio, kInput, 0, bi);
        in.component->getBusInfo(kAudio, vst3::kOutput, 0, bo);
        const int want = speaker::channelCount(cs.ins[0]);
        k.expect(bi.channelCount == want && bo.channelCount == want,
                 from + "bus infos say " + std::to_string(bi.channelCount) + "/" +
                     std::to_string(bo.channelCount) + " channels");
      } else {
        k.expect(r != kResultTrue, from + "answered kResultTrue");
        // After a refusal either supported layout passes, as long as both sides agree; it need not
        // be the one set before the case.
        const bool supported = gotIn == gotOut && (gotIn == speaker::kMono || gotIn == speaker::kStereo);
        k.expect(supported, from + "left " + got);
      }
    }
  }
  {
    Check k(c.report, "bus arrangement: not changed while active");
    std::string why;
    Setup s;
    if (!k.expect(start(in, s, &why), why)) return;
    SpeakerArrangement a = speaker::kMono, b = speaker::kMono;
    const tresult r = in.processor->setBusArrangements(&a, 1, &b, 1);
    SpeakerArrangement got = 0;
    in.processor->getBusArrangement(kInput, 0, got);
    // Passes if the call was refused or if the change really took effect. A plug-in that claims
    // success but keeps its old layout fails here and in the next expectation, while one that does
    // switch fails only the next.
    k.expect(r != kResultTrue || got == speaker::kMono, "answered kResultTrue but kept stereo");
    k.expect(r != kResultTrue, "changed while active");
    stop(in);
  }
}

void checkSetup(Context& c) {
  {
    Check k(c.report, "setup: 32 and 64-bit samples supported, nothing else");
    Instance in;
    if (!k.expect(in.create(c.factory, c.cid, &c.hostApp), in.error())) return;
    k.expect(in.processor->canProcessSampleSize(kSample32) == kResultTrue, "32-bit refused");
    k.expect(in.processor->canProcessSampleSize(kSample64) == kResultTrue, "64-bit refused");
    // 2 is neither of the two sample size constants, so it stands for any size the plug-in does
    // not know.
    k.expect(in.processor->canProcessSampleSize(2) != kResultTrue, "sample size 2 accepted");
  }
  // Three rates and two sample sizes give six runs, each with its own instance; a failure in one
  // does not stop the others.
  for (double rate : {44100.0, 48000.0, 96000.0})
    for (int32 size : {kSample32, kSample64}) {
      Check k(c.report, "setup " + num(rate) + " Hz " + sizeName(size) +
                            ": setupProcessing, setActive, setProcessing, blocks, and off again");
      Instance in;
      if (!k.expect(in.create(c.factory, c.cid, &c.hostApp), in.error())) continue;
      std::string why;
      const Setup s{rate, size, 2, 512};
      if (!k.expect(start(in, s, &why), why)) continue;
      Runner run(in, s);
      const Signal x = noise(2, 4096, 0.5);
      const Signal y = run.render(x, {512});
      k.expect(run.lastError == kResultOk, "process answered " + code(run.lastError));
      k.expect(allFinite(y), "output not finite");
      // The lower bound catches a silent output, the upper one a level that runs away while still
      // being finite.
      k.expect(peak(y) > 1e-3 && peak(y) < 100.0, "output peak " + num(peak(y)));
      // Switched off in the reverse order of starting: processing ends before the component is
      // deactivated.
      k.expect(in.processor->setProcessing(0) == kResultOk, "setProcessing(0) failed");
      k.expect(in.component->setActive(0) == kResultOk, "setActive(0) failed");
    }
  {
    Check k(c.report, "setup: bad sample rates and sample sizes refused, a good setup still works");
    Instance in;
    if (!k.expect(in.create(c.factory, c.cid, &c.hostApp), in.error())) return;
    const double inf = std::numeric_limits<double>::infinity();
    // The set-up values are process mode, sample size, largest block and sample rate, in that
    // order.
    struct Bad {
      const char* what;
      ProcessSetup setup;
    } bad[] = {{"rate 0", {kRealtime, kSample32, 512, 0.0}},
               {"rate -48000", {kRealtime, kSample32, 512, -48000.0}},
               {"rate NaN", {kRealtime, kSample32, 512, std::nan("")}},
               {"rate infinite", {kRealtime, kSample32, 512, inf}},
               {"rate 10 Hz", {kRealtime, kSample32, 512, 10.0}},
               {"rate 1536 kHz", {kRealtime, kSample32, 512, 1536000.0}},
               {"rate 2.1 GHz", {kRealtime, kSample64, 512, 2.1e9}},
               {"sample size 2", {kRealtime, 2, 512, 48000.0}},
               {"sample size -1", {kRealtime, -1, 512, 48000.0}}};
    // All bad set-ups go to the same inactive instance, one after another, so the good set-up
    // below also shows that none of them left damage behind.
    for (Bad& b : bad) {
      const tresult r = in.processor->setupProcessing(b.setup);
      k.expect(r != kResultOk, std::string(b.what) + " accepted");
    }
    std::string why;
    const Setup s{48000.0, kSample32, 2, 512};
    if (k.expect(start(in, s, &why), why)) {
      Runner run(in, s);
      const Signal y = run.render(noise(2, 2048, 0.5), {512});
      k.expect(allFinite(y) && peak(y) > 1e-3, "output after refused set-ups: peak " + num(peak(y)));
      stop(in);
    }
  }
}

void checkProcessing(Context& c) {
  for (int channels : {1, 2})
    for (int32 size : {kSample32, kSample64}) {
      Check k(c.report, "process " + layoutName(channels) + " " + sizeName(size) +
                            " 48 kHz, blocks of 0, 1, 37, 512, 1024, 4096 frames: silence in a new "
                            "instance gives all-zero blocks flagged silent, an impulse rings out and dies away within the tail, output finite");
      Instance in;
      if (!k.expect(in.create(c.factory, c.cid, &c.hostApp), in.error())) continue;
      std::string why;
      const Setup s{48000.0, size, channels, 4096};
      if (!k.expect(start(in, s, &why), why)) continue;
      Runner run(in, s);
      // Has to come first: once the impulse has gone in, exact zeros could no longer be expected.
      const Signal quiet = run.render(silence(channels, 48000), kMixedBlocks);
      k.expect(peak(quiet) == 0.0, "silence in gives peak " + num(peak(quiet)));

      const uint32 tail = in.processor->getTailSamples();
      // The cap of 10 s keeps a huge or infinite tail value from overflowing the int or asking for
      // an enormous buffer. A tail of 201600 gives 249600 frames, one second more than the tail.
      const int frames = static_cast<int>(std::min<uint32>(tail, 10 * 48000)) + 48000;
      Signal x = silence(channels, frames);
      for (auto& ch : x) ch[0] = 1.0;
      const Signal y = run.render(x, kMixedBlocks);
      k.expect(run.lastError == kResultOk, "process answered " + code(run.lastError));
      k.expect(allFinite(y), "output not finite");
      // Skips the first 2400 frames, which are 50 ms, so the impulse itself passing through dry
      // cannot count as a tail.
      const double ring = peak(y, 2400, 48000);
      k.expect(ring > 1e-3, "no tail after the impulse: peak from 50 ms to 1 s " + num(ring));
      // Looks at the last 100 ms only. With a tail of 201600 that window starts at frame 244800,
      // 0.9 s after the tail should have ended.
      const double end = peak(y, frames - 4800);
      k.expect(end < 1e-5, "still sounding after the reported tail: peak " + num(end));
      k.expect(run.falseSilenceFlags == 0, std::to_string(run.falseSilenceFlags) +
                                               " blocks flagged a sounding channel silent");
      k.expect(run.missedSilenceFlags == 0, std::to_string(run.missedSilenceFlags) +
                                                " all-zero blocks without their silence flags");
    }

  for (int channels : {1, 2})
    for (int32 size : {kSample32, kSample64}) {
      Check k(c.report, "process " + layoutName(channels) + " " + sizeName(size) +
                            ": the same output for blocks of 4096, 1024, 512, 37, 1 and mixed sizes");
      const Setup s{48000.0, size, channels, 4096};
      Signal x = noise(channels, 48000, 0.5);
      // The noise stops at frame 19200, or 0.4 s, so the comparison covers both the driven sound
      // and the free decay.
      for (auto& ch : x) std::fill(ch.begin() + 19200, ch.end(), 0.0);
      Signal reference;
      const std::vector<std::vector<int>> patterns = {{4096}, {1024}, {512}, {37}, {1}, kMixedBlocks};
      for (const auto& pattern : patterns) {
        // A new instance for each pattern, since leftover sound from the previous one would make
        // the outputs differ for another reason.
        Instance in;
        if (!startNew(k, c, in, s))
          break;
        Runner run(in, s);
        const Signal y = run.render(x, pattern);
        // The first pattern, blocks of 4096, becomes the reference for the rest. Its peak is taken
        // after frame 20000, where the input is already silent, so two silent outputs cannot pass
        // as equal.
        if (reference.empty()) {
          reference = y;
          k.expect(peak(y, 20000) > 1e-3, "no output");
          continue;
        }
        // Zero is meant literally: state that advances per block and not per frame would show up
        // here, even if inaudible.
        const double d = maxDifference(reference, y);
        k.expect(d == 0.0, "blocks of " + std::to_string(pattern[0]) +
                               (pattern.size() > 1 ? " (mixed)" : "") + " differ by up to " + num(d));
      }
    }

  {
    Check k(c.report, "process stereo: reactivation and setProcessing off/on start the same sound again");
    const Setup s{48000.0, kSample32, 2, 512};
    Instance in;
    if (!startNew(k, c, in, s)) return;
    Runner run(in, s);
    const Signal x = noise(2, 24000, 0.5, 31);
    const Signal first = run.render(x, {512});
    // Only activation and processing are toggled after this; the set-up is not sent again, so the
    // plug-in has to keep it while inactive.
    stop(in);
    k.expect(in.component->setActive(1) == kResultOk && in.processor->setProcessing(1) == kResultOk,
             "reactivation failed");
    const double d1 = maxDifference(first, run.render(x, {512}));
    k.expect(d1 == 0.0, "after reactivation the output differs by up to " + num(d1));
    // The component stays active this time, so the processing switch alone has to clear the sound
    // and any running modulation.
    in.processor->setProcessing(0);
    in.processor->setProcessing(1);
    const double d2 = maxDifference(first, run.render(x, {512}));
    k.expect(d2 == 0.0, "after setProcessing off/on the output differs by up to " + num(d2));
  }
  {
    Check k(c.report, "process stereo: set up again at 96 kHz after 44.1 kHz, the tail and the sound follow");
    Instance in;
    const Setup low{44100.0, kSample64, 2, 512}, high{96000.0, kSample64, 2, 512};
    if (!startNew(k, c, in, low)) return;
    // Renders noise so that there is state from the lower rate which the second set-up must get
    // rid of.
    Runner(in, low).render(noise(2, 8192, 0.5), {512});
    stop(in);
    std::string why;
    if (!k.expect(start(in, high, &why), why)) return;
    // The default tail of 4.2 s at 96 kHz is 403200 samples; a value left over from 44.1 kHz would
    // read 185220.
    k.expect(in.processor->getTailSamples() == 403200,
             "tail " + std::to_string(in.processor->getTailSamples()) + ", want 403200");
    Runner run(in, high);
    Signal x = silence(2, 96000);
    x[0][0] = x[1][0] = 1.0;
    const Signal y = run.render(x, {512});
    k.expect(allFinite(y) && peak(y, 4800) > 1e-3, "no tail at 96 kHz: peak " + num(peak(y, 4800)));
    stop(in);
  }
  {
    Check k(c.report, "process stereo 32 and 64-bit: in-place buffers give the same output as separate ones");
    for (int32 size : {kSample32, kSample64}) {
      const Setup s{48000.0, size, 2, 512};
      const Signal x = noise(2, 24000, 0.5, 777);
      Signal outs[2];
      for (bool inPlace : {false, true}) {
        Instance in;
        if (!startNew(k, c, in, s)) return;
        Runner run(in, s);
        // Index 0 holds the render with separate buffers and index 1 the one in place, as the flag
        // converts to 0 or 1.
        outs[inPlace] = run.render(x, {512}, inPlace);
      }
      const double d = maxDifference(outs[0], outs[1]);
      k.expect(d == 0.0, sizeName(size) + ": in place differs by up to " + num(d));
    }
  }
}

void checkParameterChanges(Context& c) {
  for (int32 size : {kSample32, kSample64}) {
    Check k(c.report, "parameter queue " + sizeName(size) +
                          ": Mix 0 at offset 100 reaches the controller, then the dry input passes");
    Instance in;
    const Setup s{48000.0, size, 2, 512};
    if (!startNew(k, c, in, s)) continue;
    Runner run(in, s);
    const Signal x = noise(2, 48000, 0.5, 99);
    Signal y = silence(2, 48000);
    renderRange(run, x, y, 0, 9600, 512);
    // Shows that the effect is audible at first; otherwise the later match with the dry input
    // would prove nothing.
    k.expect(maxDifference(x, y, 4800, 9600) > 1e-3, "output equals the input before Mix moved");
    changeAt(run, x, y, 9600, 512, {{kMix, 0.0}}, 100);
    const double mix = in.controller->getParamNormalized(kMix);
    k.expect(mix == 0.0, "getParamNormalized(Mix) " + num(mix));
    renderRange(run, x, y, 10112, 48000, 512);
    // Starts at frame 24000, about 0.3 s after the change at frame 9700, which leaves time for the
    // mix to glide to its new value.
    const double d = maxDifference(x, y, 24000);
    k.expect(d < 1e-6, "output differs from the dry input by " + num(d));
  }
  {
    Check k(c.report, "parameter queue: several points, the last value holds; a 0-frame block carries changes");
    Instance in;
    const Setup s{48000.0, kSample32, 2, 512};
    if (!startNew(k, c, in, s)) return;
    Runner run(in, s);
    const Signal x = noise(2, 512, 0.5);
    Signal y = silence(2, 512);
    ParamChanges changes;
    changes.add(ParamId::kOutput, 0.2, 0);
    changes.add(ParamId::kOutput, 0.9, 200);
    // Frame 511 is the last one of the block, so its value must win over the points at 0 and 200.
    // Size travels in the same block to show that the two parameters do not mix.
    changes.add(ParamId::kOutput, 0.6, 511);
    changes.add(kSize, 0.25, 300);
    run.block(x, y, 0, 512, &changes);
    const double out = in.controller->getParamNormalized(ParamId::kOutput);
    const double sz = in.controller->getParamNormalized(kSize);
    k.expect(std::fabs(out - 0.6) < 1e-12, "Output " + num(out) + ", want 0.6");
    k.expect(std::fabs(sz - 0.25) < 1e-12, "Size " + num(sz) + ", want 0.25");

    ParamChanges flush;
    flush.add(kTone, 0.9, 0);
    // All fields start at zero, so the block has no frames and no audio buffers. A host can send
    // such a block just to deliver parameter changes.
    ProcessData data{};
    data.symbolicSampleSize = kSample32;
    data.inputParameterChanges = &flush;
    const tresult r = in.processor->process(data);
    k.expect(r == kResultOk, "0-frame block without buffers answered " + code(r));
    const double tone = in.controller->getParamNormalized(kTone);
    k.expect(std::fabs(tone - 0.9) < 1e-12, "Tone after the 0-frame block " + num(tone));
    // Both lists are local objects, so a reference kept beyond process would point to memory that
    // is gone when this section ends.
    k.expect(changes.extraRefs() == 0 && flush.extraRefs() == 0, "parameter changes kept referenced");
  }
  {
    Check k(c.report, "parameter queue: out-of-range values clamped, non-finite and unknown ids ignored");
    Instance in;
    const Setup s{48000.0, kSample32, 2, 512};
    if (!startNew(k, c, in, s)) return;
    Runner run(in, s);
    const ParamID bypass = bypassId(in);
    std::vector<double> before;
    // The index runs one past the table, and that last slot stands for bypass, whose id does not
    // follow the others.
    for (int i = 0; i <= kNumParams; ++i)
      before.push_back(in.controller->getParamNormalized(i < kNumParams ? i : bypass));
    const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    ParamChanges changes;
    changes.add(kSize, -0.5, 0);
    changes.add(kTone, 1.5, 0);
    changes.add(kWidth, nan, 0);
    changes.add(kPreDelay, inf, 0);
    changes.add(kDecay, -inf, 0);
    // The first of these ids is the one directly after the table, which catches a bound that is
    // off by one.
    for (ParamID unknown : {ParamID(kNumParams), ParamID(999), ParamID(0x7FFFFFFF), kNoParamId,
                            ParamID(0x80000001)})
      changes.add(unknown, 1.0, 0);
    const Signal x = noise(2, 48000, 0.5);
    Signal y = silence(2, 48000);
    run.block(x, y, 0, 512, &changes);
    // Renders on for the rest of the second so that a bad value that slipped through has time to
    // show up in the sound.
    renderRange(run, x, y, 512, 48000, 512);
    struct Want {
      int index;
      double value;
    } wants[] = {{kSize, 0.0}, {kTone, 1.0}};
    for (const Want& w : wants) {
      const double v = in.controller->getParamNormalized(w.index);
      k.expect(v == w.value, std::string(kParamDefs[w.index].name) + " " + num(v));
    }
    for (int i = 0; i <= kNumParams; ++i) {
      const double v = in.controller->getParamNormalized(i < kNumParams ? i : bypass);
      // A NaN fails this as well, since it compares false with both bounds.
      k.expect(v >= 0.0 && v <= 1.0, "value " + num(v) + " for index " + std::to_string(i));
      // Size and Tone were clamped; an infinity may be clamped or ignored.
      if (i == kSize || i == kTone || i == kPreDelay || i == kDecay) continue;
      // Width, which was sent a NaN, and each parameter that was sent nothing must read exactly as
      // before.
      k.expect(v == before[i], "index " + std::to_string(i) + " moved to " + num(v));
    }
    k.expect(allFinite(y) && peak(y) < 100.0, "output peak " + num(peak(y)));
  }
  {
    Check k(c.report, "setParamNormalized: out-of-range values clamped, non-finite and unknown ids refused");
    Instance in;
    if (!k.expect(in.create(c.factory, c.cid, &c.hostApp), in.error())) return;
    struct Case {
      ParamID id;
      double value;
      bool refused;
      // Negative for ids that do not exist, where there is nothing to read back. For Tone it is
      // 0.5, the value it has in a new instance, because a refused call must not move it.
      double after;  // the value read back (for known ids)
    } cases[] = {{kMix, 1.7, false, 1.0},
                 {kMix, -3.0, false, 0.0},
                 {kTone, std::nan(""), true, 0.5},
                 {kTone, std::numeric_limits<double>::infinity(), true, 0.5},
                 {ParamID(kNumParams), 0.5, true, -1},
                 {ParamID(5000), 0.5, true, -1},
                 {kNoParamId, 0.5, true, -1}};
    for (const Case& cs : cases) {
      const tresult r = in.controller->setParamNormalized(cs.id, cs.value);
      const std::string who = "id " + std::to_string(cs.id) + " = " + num(cs.value) + ": ";
      if (cs.refused) k.expect(r != kResultOk, who + "accepted");
      if (cs.after >= 0) {
        const double v = in.controller->getParamNormalized(cs.id);
        k.expect(v == cs.after, who + "reads back " + num(v));
      }
    }
  }
}

void checkTailLatencyBypass(Context& c) {
  struct TailCase {
    const char* name;
    double rate;
    // Values in plain units, such as seconds or percent; they are converted to the normalized
    // range just before they are sent.
    std::vector<std::pair<ParamID, double>> plain;
    // Selects the route: true sends the values in a process block, false sets them on the
    // controller. The tail has to follow either way.
    bool byAutomation;
    // In samples at the row's rate. The frozen rows come to 60.25 s at 48 kHz, the capped one to
    // 120.25 s.
    uint32 expected;
  } tails[] = {
      // Defaults: (1.8 s decay + 0.65 + 1.5 s Flare release + 0.25) per rate.
      {"defaults at 48 kHz", 48000.0, {}, false, 201600},
      {"defaults at 44.1 kHz", 44100.0, {}, false, 185220},
      {"defaults at 96 kHz", 96000.0, {}, false, 403200},
      {"Eclipse frozen at 48 kHz, set by the controller", 48000.0, {{kMode, 2}, {kFreeze, 1}}, false, 2892000},
      {"Eclipse frozen at 48 kHz, automated", 48000.0, {{kMode, 2}, {kFreeze, 1}}, true, 2892000},
      {"Decay 30 s with Dual Horizon at ratio 8, capped at 120 s", 48000.0,
       {{kDecay, 30}, {kDualHorizon, 50}, {kHorizonRatio, 8}}, false, 5772000},
      {"Pre-Delay, Size and Flare Rise leave it alone", 48000.0,
       {{kPreDelay, 250}, {kSize, 100}, {kFlareRise, 4000}}, true, 201600},
  };
  for (const TailCase& t : tails) {
    Check k(c.report, "tail " + std::string(t.name) + ": " + std::to_string(t.expected) + " samples");
    Instance in;
    const Setup s{t.rate, kSample32, 2, 512};
    if (!startNew(k, c, in, s)) continue;
    if (t.byAutomation) {
      Runner run(in, s);
      // One short block of silence is enough, since it only has to carry the changes.
      const Signal x = silence(2, 64);
      Signal y = x;
      ParamChanges changes;
      for (const auto& [id, v] : t.plain)
        changes.add(id, in.controller->plainParamToNormalized(id, v), 0);
      run.block(x, y, 0, 64, &changes);
    } else {
      for (const auto& [id, v] : t.plain)
        in.controller->setParamNormalized(id, in.controller->plainParamToNormalized(id, v));
    }
    // Read with no further block in between, so the new tail must be known as soon as the change
    // has been delivered.
    const uint32 now = in.processor->getTailSamples();
    k.expect(now == t.expected, "after the change " + std::to_string(now));
    stop(in);
    // Deactivating and activating again must not bring back the tail of the default settings.
    in.component->setActive(1);
    const uint32 again = in.processor->getTailSamples();
    k.expect(again == t.expected, "after reactivation " + std::to_string(again));
    stop(in);
  }
  {
    Check k(c.report, "latency 0 samples, mono and stereo, 44.1 to 96 kHz");
    // Runs six combinations with a new instance each; the first that cannot be started ends the
    // whole check, bypass included.
    for (int channels : {1, 2})
      for (double rate : {44100.0, 48000.0, 96000.0}) {
        Instance in;
        const Setup s{rate, kSample64, channels, 1024};
        if (!startNew(k, c, in, s)) return;
        const uint32 latency = in.processor->getLatencySamples();
        k.expect(latency == 0, layoutName(channels) + " " + num(rate) + " Hz: " + std::to_string(latency));
      }
  }
  struct BypassCase {
    int channels;
    int32 size;
  } bypasses[] = {{2, kSample32}, {2, kSample64}, {1, kSample32}};
  for (const BypassCase& b : bypasses) {
    Check k(c.report, "bypass " + layoutName(b.channels) + " " + sizeName(b.size) +
                          ": the input passes through while on, processing resumes when off");
    Instance in;
    const Setup s{48000.0, b.size, b.channels, 512};
    if (!startNew(k, c, in, s)) continue;
    Runner run(in, s);
    const ParamID id = bypassId(in);
    // The noise lasts through all three phases, so at each point there is an input to compare
    // with.
    const Signal x = noise(b.channels, 48000, 0.5, 4242);
    Signal y = silence(b.channels, 48000);
    renderRange(run, x, y, 0, 12288, 512);
    k.expect(maxDifference(x, y, 4800, 12288) > 1e-3, "output equals the input before bypass");
    changeAt(run, x, y, 12288, 512, {{id, 1.0}});
    k.expect(in.controller->getParamNormalized(id) == 1.0, "bypass not on after the change");
    renderRange(run, x, y, 12800, 28672, 512);
    // Leaves 2400 frames, or 50 ms, after the switch for a transition. From frame 14688 on the
    // input must come through bit for bit, unlike Mix at 0, which is allowed a small error.
    const double through = maxDifference(x, y, 12288 + 2400, 28672);
    k.expect(through == 0.0, "bypassed output differs from the input by " + num(through));
    changeAt(run, x, y, 28672, 512, {{id, 0.0}});
    renderRange(run, x, y, 29184, 48000, 512);
    // Starts 100 ms after bypass went off at frame 28672; by then the output must differ from the
    // input again.
    k.expect(maxDifference(x, y, 28672 + 4800) > 1e-3, "still passing the input after bypass off");
    k.expect(allFinite(y), "output not finite");
  }
}

}  // namespace host
