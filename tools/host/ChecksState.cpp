// Component and controller state: layout, round trips, broken streams.
#include <cmath>
#include <cstring>
#include <limits>

#include "core/ParamTable.h"
#include "tools/host/Checks.h"
#include "tools/host/Text.h"

namespace host {

namespace {

// Eight bytes for each parameter and four for the bypass flag: 24 * 8 + 4 = 196. Parameter i
// starts at byte 8 * i and the flag at byte 192.
constexpr size_t kStateBytes = kNumParams * 8 + 4;
// Lies outside the parameter indices, so loops over kNumParams miss it and the bypass is handled
// apart, as entry 24 of the value vectors.
constexpr ParamID kBypassId = 1000;

// What the bytes don't cover keeps these zeros, so a short state decodes to zeros and not to an
// error.
struct Decoded {
  double values[kNumParams] = {};
  int32 bypass = 0;
};

// Takes whole values only: with 100 bytes, i = 11 needs 96 and is read, i = 12 needs 104 and ends
// the loop. The bypass is read only if all four of its bytes are there.
Decoded decode(const std::vector<uint8_t>& b) {
  Decoded d;
  for (int i = 0; i < kNumParams && b.size() >= static_cast<size_t>(8 * i + 8); ++i) {
    uint64_t u = 0;
    // Shifting in from the highest byte down makes the result independent of the host's own byte
    // order.
    for (int k = 7; k >= 0; --k) u = u << 8 | b[8 * i + k];
    std::memcpy(&d.values[i], &u, 8);
  }
  if (b.size() >= kStateBytes) {
    uint32 u = 0;
    for (int k = 3; k >= 0; --k) u = u << 8 | b[kNumParams * 8 + k];
    d.bypass = static_cast<int32>(u);
  }
  return d;
}

// The inverse of decode, for states made by hand. The bits of each double are written unchanged,
// so NaN and infinities pass through.
std::vector<uint8_t> encode(const double* values, int32 bypass) {
  std::vector<uint8_t> b(kStateBytes);
  for (int i = 0; i < kNumParams; ++i) {
    uint64_t u = 0;
    std::memcpy(&u, &values[i], 8);
    for (int k = 0; k < 8; ++k) b[8 * i + k] = static_cast<uint8_t>(u >> (8 * k));
  }
  for (int k = 0; k < 4; ++k) b[kNumParams * 8 + k] = static_cast<uint8_t>(static_cast<uint32>(bypass) >> (8 * k));
  return b;
}

// Normalised values, 24 parameters then bypass.
std::vector<double> values(Instance& in) {
  std::vector<double> v;
  for (int i = 0; i < kNumParams; ++i) v.push_back(in.controller->getParamNormalized(i));
  v.push_back(in.controller->getParamNormalized(kBypassId));
  return v;
}

// Needs 25 entries, the bypass last, as values() and the two sounds below deliver them. It writes
// to the controller alone; a check that then reads the component's state relies on the change
// getting there.
void setValues(Instance& in, const std::vector<double>& v) {
  for (int i = 0; i < kNumParams; ++i) in.controller->setParamNormalized(i, v[i]);
  in.controller->setParamNormalized(kBypassId, v[kNumParams]);
}

// A sound away from the defaults: Cloudy, Freeze and Flare on, bypass on.
std::vector<double> soundA() {
  std::vector<double> v;
  // Runs from 0.05 at index 0 to 0.901 at index 23, inside 0..1 and different at each index, so
  // values swapped or shifted in the state show up.
  for (int i = 0; i < kNumParams; ++i) v.push_back(0.05 + 0.037 * i);
  v[kMode] = 0.0;
  v[kFreeze] = 1.0;
  v[kFlare] = 1.0;
  v.push_back(1.0);
  return v;
}

// Another one, for what a restore must keep or reset.
std::vector<double> soundB() {
  std::vector<double> v(kNumParams, 0.9);
  v[kMode] = 1.0;
  v[kFreeze] = 0.0;
  // On in both sounds, so a check that wants Flare off after a restore can't pass by finding
  // either the saved or the previous value.
  v[kFlare] = 1.0;
  v.push_back(0.0);
  return v;
}

// Without `r` a failing getState goes unreported here and shows only through the bytes it left.
std::vector<uint8_t> componentState(Instance& in, tresult* r = nullptr) {
  MemoryStream s;
  const tresult res = in.component->getState(&s);
  if (r) *r = res;
  return s.bytes;
}

// The controller and the saved component state tell the same values.
void expectInSync(Check& k, Instance& in, const std::string& when) {
  const Decoded d = decode(componentState(in));
  for (int i = 0; i < kNumParams; ++i) {
    const double plain = in.controller->normalizedParamToPlain(i, in.controller->getParamNormalized(i));
    // The tolerance is relative above 1 and absolute below it: a plain value of 1200 may differ by
    // 1.2e-6, one of 0.2 by 1e-9.
    k.expect(std::fabs(plain - d.values[i]) <= 1e-9 * std::max(1.0, std::fabs(plain)),
             when + ": " + kParamDefs[i].name + " controller " + num(plain) + ", state " +
                 num(d.values[i]));
  }
  const bool bypass = in.controller->getParamNormalized(kBypassId) >= 0.5;
  k.expect(bypass == (d.bypass != 0), when + ": bypass controller/state disagree");
}

// False if either side is NaN, so a NaN reading fails the check.
bool near(double a, double b) { return std::fabs(a - b) < 1e-9; }

}  // namespace

void checkState(Context& c) {
  // Outlives the first block because its controller supplies the editor state further down; `blob`
  // and `wantA` also come from it.
  Instance a;
  std::vector<uint8_t> blob;
  {
    Check k(c.report, "state: the component saves 196 bytes, 24 little-endian plain values and the bypass flag");
    if (!k.expect(a.create(c.factory, c.cid, &c.hostApp), a.error())) return;
    setValues(a, soundA());
    tresult r = kResultOk;
    blob = componentState(a, &r);
    k.expect(r == kResultOk, "getState answered " + code(r));
    k.expect(blob.size() == kStateBytes, std::to_string(blob.size()) + " bytes");
    const Decoded d = decode(blob);
    for (int i = 0; i < kNumParams; ++i) {
      const double want = a.controller->normalizedParamToPlain(i, a.controller->getParamNormalized(i));
      k.expect(near(d.values[i], want), std::string(kParamDefs[i].name) + " saved as " + num(d.values[i]) +
                                            ", plain value " + num(want));
    }
    k.expect(d.bypass == 1, "bypass flag " + std::to_string(d.bypass));
  }
  // The cases below cut the blob at fixed byte offsets, which mean something only at the full
  // length.
  if (blob.size() != kStateBytes) return;
  // Read back from the controller instead of taken from soundA(), so the expectations include
  // whatever the controller made of the values it was given.
  const std::vector<double> wantA = values(a);

  {
    Check k(c.report, "state: restored into a processing instance, the controller follows, Flare comes back off");
    Instance b;
    std::string why;
    const Setup s{48000.0, kSample32, 2, 512};
    if (!k.expect(b.create(c.factory, c.cid, &c.hostApp) && start(b, s, &why), b.error() + why)) return;
    Runner run(b, s);
    const Signal x = noise(2, 4096, 0.5);
    // Audio runs before the restore, so the state lands in an instance that has already rendered;
    // the same signal is rendered again afterwards.
    run.render(x, {512});
    // Two streams over the same bytes: reading moves the position, so a shared one would leave
    // setComponentState at the end.
    MemoryStream s1(blob), s2(blob);
    tresult r = b.component->setState(&s1);
    k.expect(r == kResultOk, "setState answered " + code(r));
    r = b.controller->setComponentState(&s2);
    k.expect(r == kResultOk, "setComponentState answered " + code(r));
    const std::vector<double> got = values(b);
    for (int i = 0; i <= kNumParams; ++i) {
      // The blob carries Flare as on, yet 0 is wanted: the restore has to drop it, not copy it.
      const double want = i == kFlare ? 0.0 : wantA[i];
      k.expect(near(got[i], want), (i < kNumParams ? kParamDefs[i].name : "Bypass") +
                                       std::string(" ") + num(got[i]) + ", want " + num(want));
    }
    expectInSync(k, b, "after restore");
    const Signal y = run.render(x, {512});
    k.expect(allFinite(y), "output not finite after restore");
    // Both streams live on the stack, so a reference kept past this block would point to a dead
    // object.
    k.expect(s1.extraRefs() == 0 && s2.extraRefs() == 0, "streams kept referenced");
    stop(b);
  }
  {
    Check k(c.report, "state: a stream that hands out one byte per read restores the same values");
    Instance b;
    if (!k.expect(b.create(c.factory, c.cid, &c.hostApp), b.error())) return;
    MemoryStream s(blob);
    // Each read succeeds with a single byte, so one 8-byte value takes eight reads. A reader that
    // takes a short read for the end of the stream fails here.
    s.maxPerCall = 1;
    const tresult r = b.component->setState(&s);
    k.expect(r == kResultOk, "setState answered " + code(r));
    // Only the component was given the stream, so matching values in the controller show that it
    // follows without a setComponentState.
    const std::vector<double> got = values(b);
    for (int i = 0; i <= kNumParams; ++i)
      if (i != kFlare) k.expect(near(got[i], wantA[i]), "index " + std::to_string(i) + " " + num(got[i]));
  }
  {
    Check k(c.report, "state: controller state saved and restored, an empty controller stream accepted");
    Instance b;
    if (!k.expect(b.create(c.factory, c.cid, &c.hostApp), b.error())) return;
    setValues(b, soundB());
    const std::vector<double> before = values(b);
    MemoryStream saved, empty;
    // Saved from the instance holding sound A and loaded into one holding sound B: if sound
    // parameters travelled in this stream, they would change `b`.
    tresult r = a.controller->getEditorState(&saved);
    k.expect(r == kResultOk, "getState (controller) answered " + code(r));
    // Saving left the position at the end; without the rewind the load would find no bytes.
    saved.pos = 0;
    r = b.controller->setEditorState(&saved);
    k.expect(r == kResultOk, "setState (controller) answered " + code(r));
    r = b.controller->setEditorState(&empty);
    k.expect(r == kResultOk, "setState (controller) with an empty stream answered " + code(r));
    k.expect(values(b) == before, "controller state changed sound parameters");
    k.expect(saved.extraRefs() == 0 && empty.extraRefs() == 0, "streams kept referenced");
  }

  // Restores of cut or long streams into an instance that holds sound B. `values` is how many of
  // the 24 the stream holds; with none nothing may change (the sound would be lost), otherwise
  // those are taken, 14..23 not in the stream fall back to their defaults, the rest stay.
  struct Cut {
    const char* name;
    // Taken from the front of the blob; lengths above 196 are filled up with other bytes.
    size_t bytes;
    // Whole values only, so 100 bytes count as 12.
    int values;
    // True only if all four bytes of the flag are present; 195 bytes leave it out.
    bool bypass;
  } cuts[] = {{"empty stream", 0, 0, false},           {"1 byte", 1, 0, false},
              {"7 bytes", 7, 0, false},                {"one value (8 bytes)", 8, 1, false},
              {"12 values and a half (100 bytes)", 100, 12, false},
              {"14 values (112 bytes, an older state)", 112, 14, false},
              {"24 values, no bypass flag (192 bytes)", 192, 24, false},
              {"cut inside the bypass flag (195 bytes)", 195, 24, false},
              {"196 bytes and 100 more", 296, 24, true}};
  const std::vector<double> b0 = soundB();
  for (const Cut& cut : cuts) {
    Check k(c.report, "state: " + std::string(cut.name) + " restores " + std::to_string(cut.values) +
                          " values, no crash, controller in sync");
    Instance b;
    // Gives up on this case only; the other lengths still run.
    if (!k.expect(b.create(c.factory, c.cid, &c.hostApp), b.error())) continue;
    setValues(b, b0);
    const std::vector<double> before = values(b);
    // The min keeps the end iterator inside the blob. Only the 296-byte case needs the filler
    // after it, which starts with 0xA5 ^ 196 = 0x61 and varies with the position.
    std::vector<uint8_t> bytes(blob.begin(), blob.begin() + std::min(cut.bytes, blob.size()));
    while (bytes.size() < cut.bytes) bytes.push_back(static_cast<uint8_t>(0xA5 ^ bytes.size()));
    MemoryStream s(bytes);
    const tresult r = b.component->setState(&s);
    // For shorter streams the result code is left open and only the values count.
    if (cut.values == 24) k.expect(r == kResultOk, "answered " + code(r));
    const std::vector<double> got = values(b);
    for (int i = 0; i < kNumParams; ++i) {
      // With 100 bytes, 0..11 come from sound A, 12 and 13 keep sound B, and 14 onwards take their
      // defaults. With no whole value, `before` stands for all of them.
      double want = before[i];
      if (cut.values > 0) {
        if (i < cut.values) want = wantA[i];
        else if (i >= kOzariWind) want = b.controller->plainParamToNormalized(i, kParamDefs[i].defaultValue);
        // Comes last to override the other rules, and sits inside the condition so that a stream
        // without a whole value leaves Flare on.
        if (i == kFlare) want = 0.0;
      }
      k.expect(near(got[i], want), std::string(kParamDefs[i].name) + " " + num(got[i]) + ", want " + num(want));
    }
    const double bypass = cut.bypass ? wantA[kNumParams] : before[kNumParams];
    k.expect(got[kNumParams] == bypass, "bypass " + num(got[kNumParams]));
    expectInSync(k, b, "after restore");
    k.expect(s.extraRefs() == 0, "stream kept referenced");
  }
  {
    Check k(c.report, "state: out-of-range and non-finite values are constrained to the parameter ranges");
    Instance b;
    std::string why;
    const Setup s{48000.0, kSample64, 2, 512};
    if (!k.expect(b.create(c.factory, c.cid, &c.hostApp) && start(b, s, &why), b.error() + why)) return;
    double plain[kNumParams];
    // Defaults everywhere else, so a wrong reading comes from the bad entry itself.
    for (int i = 0; i < kNumParams; ++i) plain[i] = kParamDefs[i].defaultValue;
    const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    // Both numbers are plain values, not normalised ones. Freeze stored as 0.6 must read 1.0,
    // which takes rounding and not just clamping; Decay at 0.1 must rise to 0.2.
    struct Value {
      int index;
      double stored;
      double want;  // NaN: anything inside the range
    } bad[] = {{kMode, 1.4, 1.0},        {kFreeze, 0.6, 1.0},     {kDecay, 0.1, 0.2},
               {kPreDelay, 300.0, 250.0}, {kSize, 1e300, 100.0},  {kTone, -1e300, 0.0},
               {kWidth, nan, nan},        {kMix, inf, nan},       {ParamId::kOutput, -inf, nan},
               {kHorizonRatio, -5.0, 1.5}, {kGravityFreq, 1e9, 1200.0}};
    for (const Value& v : bad) plain[v.index] = v.stored;
    // A flag of 7 is neither 0 nor 1. expectInSync compares on and off only, so the component may
    // save it back as any nonzero number.
    MemoryStream st(encode(plain, 7));
    b.component->setState(&st);
    for (const Value& v : bad) {
      const ParamDef& d = kParamDefs[v.index];
      const double got = b.controller->normalizedParamToPlain(v.index, b.controller->getParamNormalized(v.index));
      const std::string who = std::string(d.name) + " stored " + num(v.stored) + " reads ";
      // A NaN reading fails too, because both comparisons are false for it.
      if (std::isnan(v.want))
        k.expect(got >= d.min && got <= d.max, who + num(got));
      else
        k.expect(near(got, v.want), who + num(got) + ", want " + num(v.want));
    }
    expectInSync(k, b, "after restore");
    // Rendering after the restore shows that the constrained values also keep the audio finite and
    // bounded.
    Runner run(b, s);
    const Signal y = run.render(noise(2, 24000, 0.5), {512});
    k.expect(allFinite(y) && peak(y) < 100.0, "output peak " + num(peak(y)));
    stop(b);
  }
  {
    Check k(c.report, "state: null streams refused by the component");
    Instance b;
    if (!k.expect(b.create(c.factory, c.cid, &c.hostApp), b.error())) return;
    k.expect(b.component->setState(nullptr) != kResultOk, "setState(null) accepted");
    k.expect(b.component->getState(nullptr) != kResultOk, "getState(null) accepted");
    k.expect(b.controller->setComponentState(nullptr) != kResultOk, "setComponentState(null) accepted");
    // The controller's answers to null are left open; these two calls only have to return.
    b.controller->setEditorState(nullptr);
    b.controller->getEditorState(nullptr);
  }
}

}  // namespace host
