// State: the round trip, streams that move a byte at a time, and damaged or failing data.
#include <cmath>
#include <cstring>
#include <vector>

#include "tools/clap-host/Checks.h"
#include "tools/clap-host/Runner.h"

namespace clap_host_tool {

using host::Check;

namespace {

// 24 values of 8 bytes make 192, which leaves 4 bytes for the flag.
constexpr size_t kSoundBytes = 196;   // 24 doubles and the bypass flag
constexpr size_t kEditorBytes = 24;   // the editor's record after it

// Returns values in index order, yet checkState looks them up by parameter id, which works as long
// as ids equal indices. A value that can't be read stays NaN and makes a comparison of two lists
// fail, since NaN is not equal to itself.
std::vector<double> allValues(Host& host) {
  const auto* params = host.ext<clap_plugin_params>(CLAP_EXT_PARAMS);
  std::vector<double> out;
  for (uint32_t i = 0; i < params->count(host.plugin()); ++i) {
    clap_param_info info{};
    params->get_info(host.plugin(), i, &info);
    double v = NAN;
    params->get_value(host.plugin(), info.id, &v);
    out.push_back(v);
  }
  return out;
}

// Writes the low byte first whatever the machine's own byte order: 1.0 puts 0x3F at at + 7. The
// caller must make sure that eight bytes exist from at on.
void putDouble(std::vector<uint8_t>& b, size_t at, double v) {
  uint64_t bits = 0;
  std::memcpy(&bits, &v, 8);
  for (int i = 0; i < 8; ++i) b[at + i] = static_cast<uint8_t>(bits >> (8 * i));
}

}  // namespace

// Instance a lives through both blocks: the first gives it edited values, and the second saves
// those as the good state that it then damages.
void checkState(host::Report& report, Context& ctx) {
  Host a;
  std::string why;
  if (!a.create(ctx.factory, ctx.descriptor->id, why)) return;
  const auto* state = a.ext<clap_plugin_state>(CLAP_EXT_STATE);
  {
    Check c(report, "state: save and load round trip, whole and a byte at a time");
    if (!c.expect(state != nullptr, "no state extension")) return;
    Runner run(a);
    // The edits move a away from its defaults, so a load that does nothing can't pass as a round
    // trip.
    run.flush({{findParam(a.plugin(), "Mode"), 2}, {findParam(a.plugin(), "Decay"), 7.25},
               {findParam(a.plugin(), "Horizon Ratio"), 5.5}, {findParam(a.plugin(), "Bypass"), 1}});
    Streams whole;
    c.expect(state->save(a.plugin(), whole.out()), "save failed");
    c.expect(whole.bytes.size() == kSoundBytes + kEditorBytes,
             "saved " + std::to_string(whole.bytes.size()) + " bytes, not 220");
    // The size test comes first so that memcmp does not read past a short save.
    c.expect(whole.bytes.size() > kSoundBytes + 4 && std::memcmp(&whole.bytes[kSoundBytes], "CVED", 4) == 0,
             "the editor's record does not follow the sound");
    Streams dribble(1);
    c.expect(state->save(a.plugin(), dribble.out()) && dribble.bytes == whole.bytes,
             "a stream taking one byte per call got other bytes");

    Host b;
    b.create(ctx.factory, ctx.descriptor->id, why);
    const auto* stateB = b.ext<clap_plugin_state>(CLAP_EXT_STATE);
    Streams in(1);
    in.bytes = whole.bytes;
    c.expect(stateB->load(b.plugin(), in.in()), "load from a one-byte-per-call stream failed");
    c.expect(allValues(b) == allValues(a), "the loaded values differ");
    Streams again;
    stateB->save(b.plugin(), again.out());
    c.expect(again.bytes == whole.bytes, "saving the loaded state gives other bytes");
    // A restored project never starts with Flare on.
    Host f;
    f.create(ctx.factory, ctx.descriptor->id, why);
    Runner(f).flush({{findParam(f.plugin(), "Flare"), 1}});
    Streams flare;
    f.ext<clap_plugin_state>(CLAP_EXT_STATE)->save(f.plugin(), flare.out());
    // The same object was just written to, so reading is set to start at its first byte.
    flare.readPos = 0;
    stateB->load(b.plugin(), flare.in());
    double v = -1;
    b.ext<clap_plugin_params>(CLAP_EXT_PARAMS)->get_value(b.plugin(), findParam(b.plugin(), "Flare"), &v);
    c.expect(v == 0.0, "Flare came back on");
  }
  {
    Check c(report, "state: short, damaged, longer and failing streams");
    Streams good;
    state->save(a.plugin(), good.out());
    const std::vector<double> saved = allValues(a);
    const clap_id decay = findParam(a.plugin(), "Decay");
    const clap_id ratio = findParam(a.plugin(), "Horizon Ratio");

    struct Case {
      const char* what;
      size_t keep;          // bytes of the good state (SIZE_MAX: all)
      size_t extra;         // bytes appended
      long failAt;          // read that fails (-1: none)
      bool loads;
      bool keepsValues;     // nothing changed
    };
    // 112 bytes are 14 values of 8, and that much must load while 0 or 5 bytes must not. At seven
    // bytes per call, 220 bytes take at least 32 reads, so a failure at read 20 comes partway
    // through.
    const Case cases[] = {
        {"empty", 0, 0, -1, false, true},
        {"five bytes", 5, 0, -1, false, true},
        {"failing at once", SIZE_MAX, 0, 0, false, true},
        {"failing after some bytes", SIZE_MAX, 0, 20, false, true},
        {"fourteen values", 112, 0, -1, true, false},
        {"sound without the editor's record", kSoundBytes, 0, -1, true, false},
        {"a longer, later state", SIZE_MAX, 4000, -1, true, false},
    };
    for (const Case& k : cases) {
      Host h;
      h.create(ctx.factory, ctx.descriptor->id, why);
      // 3.0 is not Decay's default of 1.8, so a refused load that resets the instance shows up as
      // a change.
      Runner(h).flush({{decay, 3.0}});
      const std::vector<double> before = allValues(h);
      Streams s(7);
      // min turns SIZE_MAX into the full size, so the end iterator stays inside the saved bytes.
      s.bytes.assign(good.bytes.begin(), good.bytes.begin() + std::min(k.keep, good.bytes.size()));
      s.bytes.resize(s.bytes.size() + k.extra, 0xAB);
      s.failAtCall = k.failAt;
      const bool loaded = h.ext<clap_plugin_state>(CLAP_EXT_STATE)->load(h.plugin(), s.in());
      c.expect(loaded == k.loads, std::string(k.what) + (loaded ? ": loaded" : ": refused"));
      const std::vector<double> after = allValues(h);
      if (k.keepsValues) c.expect(after == before, std::string(k.what) + ": values changed");
      // The stream holds 4220 bytes here, and the load must stop at 220 and leave the rest unread.
      if (k.extra > 0)
        c.expect(s.readPos <= kSoundBytes + kEditorBytes, std::string(k.what) + ": read past its state");
      // Expects Decay among the first 14 values and Horizon Ratio after them. The saved ratio is
      // 5.5, so 3.0 shows that a default was filled in.
      if (k.keep == 112) {
        // The values it holds, and the defaults for the ten it does not.
        c.expect(after[decay] == saved[decay], "fourteen values: Decay not restored");
        c.expect(after[ratio] == 3.0, "fourteen values: Horizon Ratio not at its default");
      }
    }
    // A state whose values are out of range or not numbers loads constrained and finite.
    std::vector<uint8_t> wild = good.bytes;
    // Values are stored in id order, eight bytes each, so a parameter's offset is 8 times its id.
    putDouble(wild, 8 * decay, 1e300);
    putDouble(wild, 8 * ratio, NAN);
    Host h;
    h.create(ctx.factory, ctx.descriptor->id, why);
    Streams s;
    s.bytes = wild;
    h.ext<clap_plugin_state>(CLAP_EXT_STATE)->load(h.plugin(), s.in());
    const std::vector<double> after = allValues(h);
    c.expect(after[decay] == 30.0, "Decay 1e300 is not 30 s");
    // Accepts whatever replaces NaN, provided it lies within 1.5 to 8.
    c.expect(std::isfinite(after[ratio]) && after[ratio] >= 1.5 && after[ratio] <= 8,
             "a NaN Horizon Ratio is not a value in range");
    // Saving into streams that fail or take nothing.
    for (long failAt : {0L, 3L}) {
      Streams bad(16);
      bad.failAtCall = failAt;
      c.expect(!state->save(a.plugin(), bad.out()), "a save into a failing stream succeeded");
    }
    // A write that accepts zero bytes makes no progress, so save has to give up instead of
    // retrying forever.
    Streams full(0);
    c.expect(!state->save(a.plugin(), full.out()), "a save into a stream that takes nothing succeeded");
  }
}

}  // namespace clap_host_tool
