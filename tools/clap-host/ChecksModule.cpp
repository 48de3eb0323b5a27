// The entry, the factories, the descriptor, the ports and the parameter table.
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "tools/clap-host/Checks.h"

namespace clap_host_tool {

using host::Check;

// Fills ctx.factory and ctx.descriptor, which checkPortsAndParams, checkPresets and checkState use
// without testing for null, so this must run first and its lookups must succeed. The order inside
// matters too: the factory is needed to get the descriptor, and the descriptor's id is needed to
// create an instance.
void checkEntry(host::Report& report, Context& ctx) {
  const clap_plugin_entry* e = ctx.module.entry();
  {
    Check c(report, "entry: factories by id");
    ctx.factory = static_cast<const clap_plugin_factory*>(e->get_factory(CLAP_PLUGIN_FACTORY_ID));
    c.expect(ctx.factory != nullptr, "no plug-in factory");
    c.expect(e->get_factory("org.example.none") == nullptr, "an unknown factory id is answered");
    c.expect(e->get_factory(nullptr) == nullptr, "a null factory id is answered");
    const void* presets = e->get_factory(CLAP_PRESET_DISCOVERY_FACTORY_ID);
    c.expect(presets != nullptr, "no preset-discovery factory");
    // Compares pointers, so both ids must lead to the same factory object. Two null answers would
    // also compare equal; the null test just above catches that case.
    c.expect(e->get_factory(CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT) == presets,
             "the draft preset-discovery id is not the same factory");
    // A second init (a wrapper loading the module again) must succeed and pair with a deinit.
    c.expect(e->init(ctx.module.path().c_str()), "a second init failed");
    // ctx.factory is used again below, so this deinit may undo just the second init and must leave
    // the module initialised.
    e->deinit();
  }
  // The blocks below call through the factory pointer, so a missing one ends the function here,
  // with the failure already recorded.
  if (!ctx.factory) return;
  {
    Check c(report, "descriptor: one plug-in, a stereo reverb effect");
    c.expect(ctx.factory->get_plugin_count(ctx.factory) == 1, "plug-in count is not 1");
    // With a count of 1, index 1 is the first one past the end, where an off-by-one in the range
    // test would show.
    c.expect(ctx.factory->get_plugin_descriptor(ctx.factory, 1) == nullptr, "index 1 has a descriptor");
    ctx.descriptor = ctx.factory->get_plugin_descriptor(ctx.factory, 0);
    if (c.expect(ctx.descriptor != nullptr, "no descriptor")) {
      const clap_plugin_descriptor& d = *ctx.descriptor;
      c.expect(clap_version_is_compatible(d.abi_version), "descriptor version incompatible");
      // The null test comes first because strcmp on a null pointer is undefined; a missing id
      // therefore counts as a failed check.
      c.expect(d.id && std::strcmp(d.id, "audio.orvenne.corvane") == 0, "unexpected plug-in id");
      c.expect(d.name && std::strcmp(d.name, "Corvane") == 0, "unexpected name");
      c.expect(d.vendor && *d.vendor, "no vendor");
      c.expect(d.version && *d.version, "no version");
      std::set<std::string> features;
      // The list is an array of C strings closed by a null pointer. A null list skips the loop,
      // and the three wanted features are then each reported missing.
      for (const char* const* f = d.features; f && *f; ++f) features.insert(*f);
      for (const char* want : {"audio-effect", "reverb", "stereo"})
        c.expect(features.count(want) == 1, std::string("feature missing: ") + want);
      c.expect(features.count("instrument") == 0, "an effect claims to be an instrument");
    }
  }
  if (!ctx.descriptor) return;
  {
    Check c(report, "create_plugin: refuses unknown ids and incompatible hosts");
    Host host;
    c.expect(ctx.factory->create_plugin(ctx.factory, host.clap(), "audio.orvenne.other") == nullptr,
             "an unknown id made a plug-in");
    c.expect(ctx.factory->create_plugin(ctx.factory, host.clap(), nullptr) == nullptr,
             "a null id made a plug-in");
    c.expect(ctx.factory->create_plugin(ctx.factory, nullptr, ctx.descriptor->id) == nullptr,
             "a null host made a plug-in");
    // CLAP treats major version 0 as incompatible, so 0.9.0 has to be refused even though the host
    // pointer and the plug-in id are both good.
    host.setVersion({0, 9, 0});
    c.expect(ctx.factory->create_plugin(ctx.factory, host.clap(), ctx.descriptor->id) == nullptr,
             "a 0.9 host made a plug-in");
    // The supported version goes back in before the creation that must succeed; with 0.9.0 still
    // set, the plug-in would be expected to refuse again.
    host.setVersion(CLAP_VERSION_BUILT);
    std::string why;
    c.expect(host.create(ctx.factory, ctx.descriptor->id, why), why);
    c.expect(host.log.misuse.empty(), "misuse while creating");
  }
}

// One instance serves the blocks below, and the defaults test depends on nothing having changed
// its values since creation. If creation fails the function returns without a message, because
// checkEntry makes the same attempt and reports it.
void checkPortsAndParams(host::Report& report, Context& ctx) {
  Host host;
  std::string why;
  if (!host.create(ctx.factory, ctx.descriptor->id, why)) return;
  const clap_plugin* p = host.plugin();
  {
    Check c(report, "audio-ports: one stereo main port each way");
    const auto* ports = host.ext<clap_plugin_audio_ports>(CLAP_EXT_AUDIO_PORTS);
    if (c.expect(ports != nullptr, "no audio-ports extension")) {
      for (bool input : {true, false}) {
        const char* side = input ? "input" : "output";
        c.expect(ports->count(p, input) == 1, std::string(side) + " count is not 1");
        // Zeroed first, so a field the plug-in leaves unset reads as 0 or null and fails the tests
        // below instead of holding stray memory.
        clap_audio_port_info info{};
        if (c.expect(ports->get(p, 0, input, &info), std::string("no ") + side + " port 0")) {
          c.expect(info.channel_count == 2, std::string(side) + " is not two channels");
          c.expect((info.flags & CLAP_AUDIO_PORT_IS_MAIN) != 0, std::string(side) + " is not main");
          c.expect(info.port_type && std::strcmp(info.port_type, CLAP_PORT_STEREO) == 0,
                   std::string(side) + " is not of type stereo");
          c.expect(info.name[0] != '\0', std::string(side) + " has no name");
        }
        // Index 1 is the first past the single port, so get has to refuse it for both directions.
        c.expect(!ports->get(p, 1, input, &info), std::string(side) + " port 1 exists");
      }
    }
    c.expect(host.ext<void>("clap.note-ports") == nullptr, "an effect offers note ports");
  }
  // Fetched outside the block because the text checks further down use the same pointer.
  const auto* params = host.ext<clap_plugin_params>(CLAP_EXT_PARAMS);
  {
    Check c(report, "params: 24 parameters and bypass, ranges, defaults and flags");
    if (c.expect(params != nullptr, "no params extension")) {
      const uint32_t n = params->count(p);
      c.expect(n == 25, "count " + std::to_string(n) + ", not 25");
      std::set<clap_id> ids;
      int bypasses = 0;
      for (uint32_t i = 0; i < n; ++i) {
        clap_param_info info{};
        // On failure info is still all zeros, so going on would report an empty name and a bad
        // range on top of the real cause.
        if (!c.expect(params->get_info(p, i, &info), "no info for index " + std::to_string(i))) continue;
        const std::string name = info.name;
        // insert gives second as false when the id is already in the set, which is how a duplicate
        // shows up.
        c.expect(ids.insert(info.id).second, "id used twice: " + std::to_string(info.id));
        c.expect(!name.empty(), "a parameter without a name");
        // The finite tests are needed besides the comparison: a range from minus to plus infinity
        // would satisfy min < max.
        c.expect(std::isfinite(info.min_value) && std::isfinite(info.max_value) &&
                     info.min_value < info.max_value,
                 name + ": bad range");
        c.expect(info.default_value >= info.min_value && info.default_value <= info.max_value,
                 name + ": default outside the range");
        c.expect((info.flags & CLAP_PARAM_IS_AUTOMATABLE) != 0, name + ": not automatable");
        c.expect((info.flags & CLAP_PARAM_IS_MODULATABLE) == 0, name + ": modulatable");
        // NaN compares unequal to everything, so a get_value that returns true without writing its
        // result still fails the comparison below.
        double v = NAN;
        c.expect(params->get_value(p, info.id, &v) && v == info.default_value,
                 name + ": a new plug-in's value is not the default");
        const bool stepped = (info.flags & CLAP_PARAM_IS_STEPPED) != 0;
        const bool shouldStep = name == "Mode" || name == "Freeze" || name == "Flare" || name == "Bypass";
        // Tested both ways: one of the four switches without the stepped flag fails, and so does a
        // continuous parameter that carries it.
        c.expect(stepped == shouldStep, name + (stepped ? ": stepped" : ": not stepped"));
        // Found by flag and not by name, so a flag on the wrong parameter is caught here, and a
        // missing or second one by the count after the loop.
        if (info.flags & CLAP_PARAM_IS_BYPASS) {
          ++bypasses;
          c.expect(name == "Bypass" && info.min_value == 0.0 && info.max_value == 1.0,
                   "the bypass flag is on " + name + " or its range is not 0..1");
        }
        if (name == "Mode")
          c.expect((info.flags & CLAP_PARAM_IS_ENUM) && info.min_value == 0 && info.max_value == 2 &&
                       info.default_value == 1,
                   "Mode is not an enum 0..2 at Full Sun");
        if (name == "Decay")
          c.expect(info.min_value == 0.2 && info.max_value == 30 && info.default_value == 1.8,
                   "Decay's range is not 0.2..30 s at 1.8");
      }
      c.expect(bypasses == 1, "bypass parameters: " + std::to_string(bypasses));
      clap_param_info info{};
      // Indices run from 0 to n - 1, so n itself is the first invalid one.
      c.expect(!params->get_info(p, n, &info), "an index past the count has info");
      double v = 0;
      // Relies on no parameter having the id 12345; if one ever takes it, this line and the
      // value_to_text one below need another number.
      c.expect(!params->get_value(p, 12345, &v), "an unknown id has a value");
    }
  }
  // Both remaining blocks are skipped without the extension; its absence was reported above.
  if (!params) return;
  {
    Check c(report, "params: value to text and back");
    struct ToText {
      const char* param;
      double value;
      const char* text;
    };
    // The table fixes format as well as value. Decay drops decimals as it grows (1.80 s, 30.0 s),
    // and Gravity Freq changes unit between 250 Hz and 1.20 kHz. Decay at 99 must read "30.0 s",
    // so a value past the range is limited to the maximum before it is formatted.
    for (const ToText& t : std::vector<ToText>{{"Mode", 0, "Cloudy"}, {"Mode", 2, "Eclipse"},
                                                {"Decay", 1.8, "1.80 s"}, {"Pre-Delay", 20, "20 ms"}, {"Pre-Delay", 2.5, "2.5 ms"},
                                                {"Output", -24, "-24.0 dB"}, {"Gravity Freq", 250, "250 Hz"},
                                                {"Horizon Ratio", 3, "3.00x"}, {"Freeze", 1, "on"},
                                                {"Flare", 0, "off"}, {"Bypass", 1, "on"},
                                                {"Decay", 99, "30.0 s"}, {"Gravity Freq", 1200, "1.20 kHz"}}) {
      char text[64] = {};
      const clap_id id = findParam(p, t.param);
      c.expect(params->value_to_text(p, id, t.value, text, sizeof text) && std::string(text) == t.text,
               std::string(t.param) + " " + std::to_string(t.value) + " reads \"" + text + "\", not \"" +
                   t.text + "\"");
    }
    // value is compared just where ok is true; the 0 in the refused rows is a filler.
    struct FromText {
      const char* param;
      const char* text;
      bool ok;
      double value;
    };
    // The unit may be left out and trailing spaces are accepted. Numbers past the range are
    // limited, not refused: Pre-Delay "999" gives 250. Words work for stepped parameters, while
    // empty or unknown text has to be refused.
    for (const FromText& t : std::vector<FromText>{{"Decay", "2.5 s", true, 2.5}, {"Decay", "2.5", true, 2.5},
                                                    {"Decay", "2.5 s  ", true, 2.5}, {"Mode", "Eclipse", true, 2},
                                                    {"Pre-Delay", "999", true, 250}, {"Decay", "abc", false, 0},
                                                    {"Decay", "", false, 0}, {"Bypass", "on", true, 1},
                                                    {"Bypass", "maybe", false, 0}, {"Freeze", "on", true, 1}}) {
      // No accepted row expects -1, so a call that returns true without writing a value is
      // noticed.
      double v = -1;
      const bool ok = params->text_to_value(p, findParam(p, t.param), t.text, &v);
      c.expect(ok == t.ok && (!ok || v == t.value),
               std::string(t.param) + " \"" + t.text + "\" gives " + (ok ? std::to_string(v) : "no value"));
    }
    // Every parameter's text reads back to the value it shows, at both ends and the default.
    for (uint32_t i = 0; i < params->count(p); ++i) {
      clap_param_info info{};
      params->get_info(p, i, &info);
      for (double v : {info.min_value, info.default_value, info.max_value}) {
        char text[64] = {}, again[64] = {};
        double back = NAN;
        // Compares text with text, not value with value, because formatting rounds. A value shown
        // as "1.23 s" may read back as 1.23 and not the exact original, yet it must show as "1.23
        // s" again. The && chain stops at the first call that fails.
        const bool ok = params->value_to_text(p, info.id, v, text, sizeof text) &&
                        params->text_to_value(p, info.id, text, &back) &&
                        params->value_to_text(p, info.id, back, again, sizeof again);
        c.expect(ok && std::string(text) == again, std::string(info.name) + ": \"" + text +
                                                       "\" does not read back");
      }
    }
    // Filled with x so that the terminator has to come from the plug-in. Decay at 12.5 needs more
    // than four bytes, so the result must be "12." and a zero byte, and the four-byte memcmp
    // covers that zero as well.
    char tiny[4] = {'x', 'x', 'x', 'x'};
    c.expect(params->value_to_text(p, findParam(p, "Decay"), 12.5, tiny, sizeof tiny) &&
                 std::memcmp(tiny, "12.", 4) == 0,
             "a short buffer is not cut and terminated");
    c.expect(!params->value_to_text(p, findParam(p, "Decay"), NAN, tiny, sizeof tiny), "NaN has a text");
    c.expect(!params->value_to_text(p, 12345, 1.0, tiny, sizeof tiny), "an unknown id has a text");
    double v = 0;
    c.expect(!params->text_to_value(p, findParam(p, "Decay"), nullptr, &v), "null text has a value");
  }
  {
    Check c(report, "latency 0, render modes, no hard realtime");
    const auto* latency = host.ext<clap_plugin_latency>(CLAP_EXT_LATENCY);
    const auto* render = host.ext<clap_plugin_render>(CLAP_EXT_RENDER);
    c.expect(host.ext<clap_plugin_tail>(CLAP_EXT_TAIL) != nullptr, "no tail extension");
    // Both pointers are dereferenced below, so they are tested together.
    if (c.expect(latency && render, "no latency or render extension")) {
      c.expect(latency->get(p) == 0, "latency is not 0");
      c.expect(!render->has_hard_realtime_requirement(p), "claims a hard realtime requirement");
      // Offline is tried first and realtime second, which leaves the instance in realtime mode.
      c.expect(render->set(p, CLAP_RENDER_OFFLINE) && render->set(p, CLAP_RENDER_REALTIME),
               "a render mode was refused");
      // 7 is neither of CLAP's two render modes, so set must return false.
      c.expect(!render->set(p, 7), "an unknown render mode was taken");
    }
  }
}

}  // namespace clap_host_tool
