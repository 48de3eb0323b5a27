// Corvane.lv2 loaded the way hosts load it (lilv, by URI from the bundle folder): its ports
// against the parameter table, its presets against the factory sounds, state:interface, and
// the audio edge cases hosts produce.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <lv2/atom/atom.h>
#include <lv2/state/state.h>

#include "core/FactoryInfo.h"
#include "core/ParamTable.h"
#include "framework/lv2/Lv2Plugin.h"
#include "framework/plug/EditorState.h"
#include "presets/FactoryPresets.h"
#include "tools/lv2-render/LilvHost.h"

namespace {

constexpr double kRate = 48000.0;

// Loads the bundle and instantiates the plug-in for one test. Errors go through ADD_FAILURE
// because the ASSERT macros contain a return and cannot be used in a constructor.
struct Loaded {
  LilvHost host;
  explicit Loaded(int maxBlock = 1024, bool connectAll = true) {
    std::string error;
    if (!host.load(CORVANE_LV2_BUNDLE, corvane::kLv2Uri, error) ||
        !host.instantiate(kRate, maxBlock, error, connectAll))
      ADD_FAILURE() << error;
  }
  // Finds the port by the symbol made from the table name, as a host would, and not by position.
  // The reference is to the control value itself, so tests both set and read through it.
  float& param(int i) { return host.control(host.portIndex(lv2::portSymbol(kParamDefs[i].name))); }
  // Reaches the C++ object behind the LV2 handle, for the editor record that no port carries.
  lv2::Instance& instance() { return *lv2::fromHandle(host.handle()); }
};

// LV2 symbols must be valid C identifiers. Runs of other characters become one underscore, those
// at the ends are dropped, a leading digit gets a "p" in front, and an empty name becomes "p"
// alone.
TEST(Lv2Ports, symbols_and_control_values_read_as_hosts_need_them) {
  const struct {
    const char* name;
    const char* symbol;
  } symbols[] = {{"Pre-Delay", "pre_delay"}, {"Gravity Freq", "gravity_freq"}, {"Mode", "mode"},
                 {"  Dual--Horizon ", "dual_horizon"}, {"3D Width", "p3d_width"}, {"", "p"}};
  for (const auto& s : symbols) EXPECT_EQ(lv2::portSymbol(s.name), s.symbol) << s.name;

  // A float port spells a decimal; the plug-in takes that decimal, not the float's binary
  // neighbourhood, so the values match the other formats' doubles.
  const struct {
    float port;
    double plain;
  } values[] = {{1.8f, 1.8}, {0.1f, 0.1}, {3.4f, 3.4}, {-24.f, -24.0}, {2.f, 2.0},
                {1e-7f, 1e-7}, {12345.678f, 12345.678}, {0.f, 0.0}};
  // The comparison is exact on purpose. Simply widening 1.8f to double gives about 1.79999995,
  // which would fail here.
  for (const auto& v : values) EXPECT_EQ(lv2::plainFromPort(v.port), v.plain) << v.port;
}

TEST(Lv2Ports, every_parameter_is_a_control_port_with_the_table_range) {
  Loaded p;
  std::vector<float> mins(p.host.numPorts()), maxs(p.host.numPorts()), defs(p.host.numPorts());
  lilv_plugin_get_port_ranges_float(p.host.plugin(), mins.data(), maxs.data(), defs.data());
  for (int i = 0; i < kNumParams; ++i) {
    const ParamDef& d = kParamDefs[i];
    const int port = p.host.portIndex(lv2::portSymbol(d.name));
    // This fixes the port order to the table order. It is fatal because `port` indexes the vectors
    // below.
    ASSERT_EQ(port, lv2::kFirstParamPort + i) << d.name;
    EXPECT_FALSE(p.host.isAudio(port));
    EXPECT_TRUE(p.host.isInput(port));
    // Ports hold floats, so the table's doubles are narrowed before the exact comparison.
    EXPECT_EQ(mins[port], static_cast<float>(d.min)) << d.name;
    EXPECT_EQ(maxs[port], static_cast<float>(d.max)) << d.name;
    EXPECT_EQ(defs[port], static_cast<float>(d.defaultValue)) << d.name;
  }
  for (const char* audio : {"in_l", "in_r", "out_l", "out_r"}) EXPECT_TRUE(p.host.isAudio(p.host.portIndex(audio)));
  // The positions of these two ports are worked out from the number of parameters, so the bundle's
  // description has to agree with the code whenever the table changes.
  EXPECT_EQ(p.host.portIndex("enabled"), lv2::enabledPort(kNumParams));
  EXPECT_EQ(defs[lv2::enabledPort(kNumParams)], 1.f);
  EXPECT_EQ(p.host.portIndex("latency"), lv2::latencyPort(kNumParams));
}

TEST(Lv2Ports, mode_lists_its_three_names) {
  Loaded p;
  const LilvPlugin* plugin = p.host.plugin();
  const LilvPort* mode = lilv_plugin_get_port_by_index(plugin, lv2::kFirstParamPort + kMode);
  LilvScalePoints* points = lilv_port_get_scale_points(plugin, mode);
  ASSERT_NE(points, nullptr);
  std::vector<std::pair<float, std::string>> got;
  LILV_FOREACH (scale_points, i, points) {
    const LilvScalePoint* sp = lilv_scale_points_get(points, i);
    // The label is copied into a string here, because the nodes belong to the collection that is
    // freed after the loop.
    got.emplace_back(lilv_node_as_float(lilv_scale_point_get_value(sp)),
                     lilv_node_as_string(lilv_scale_point_get_label(sp)));
  }
  lilv_scale_points_free(points);
  // Lilv promises no order for scale points, so they are sorted by value before being matched with
  // the mode texts.
  std::sort(got.begin(), got.end());
  ASSERT_EQ(got.size(), 3u);
  for (int v = 0; v < 3; ++v) {
    EXPECT_EQ(got[v].first, static_cast<float>(v));
    EXPECT_EQ(got[v].second, kModeTexts[v]);
  }
}

TEST(Lv2Presets, the_bundle_holds_the_twenty_factory_sounds_value_for_value) {
  Loaded p;
  const std::vector<std::string> labels = p.host.presetLabels();
  EXPECT_EQ(labels.size(), kNumFactoryPresets);
  for (const FactoryPreset& f : kFactoryPresets) {
    SCOPED_TRACE(f.name);
    // Start away from every value, so a port the preset leaves out shows.
    for (int i = 0; i < kNumParams; ++i) p.param(i) = -1000.f;
    std::string error;
    ASSERT_TRUE(p.host.applyPreset(f.name, error)) << error;
    for (int i = 0; i < kNumParams; ++i)
      EXPECT_EQ(p.param(i), static_cast<float>(f.values[i])) << kParamDefs[i].name;
    // The loop above resets only the parameters, so this port still has the value it held before
    // the preset, unless the preset wrote to it.
    EXPECT_EQ(p.host.control(lv2::enabledPort(kNumParams)), 1.f) << "a preset never bypasses";
  }
}

// Saves from one instance and restores into another, so the record and the port value can only
// have travelled in the Turtle text. The numbers used, such as 1.25 and 7.5, are exact in binary
// and can be compared without tolerance.
TEST(Lv2State, the_editor_record_travels_with_the_saved_state) {
  Loaded a;
  const EditorState saved{1300, 920, 1.25f, 1u};
  a.instance().setEditorState(saved);
  a.param(kDecay) = 7.5f;
  const std::string turtle = a.host.saveState();
  ASSERT_FALSE(turtle.empty());

  Loaded b;
  // Shows that the new instance starts out different, so the match after the restore means
  // something.
  EXPECT_FALSE(b.instance().editorState() == saved);
  const int before = b.instance().editorStateGeneration();
  std::string error;
  ASSERT_TRUE(b.host.restoreState(turtle, error)) << error;
  EXPECT_TRUE(b.instance().editorState() == saved);
  EXPECT_EQ(b.param(kDecay), 7.5f);
  // Only a change of the counter matters, not its size.
  EXPECT_NE(b.instance().editorStateGeneration(), before) << "an open editor must hear of it";
}

// What a host hands restore(): a value for our key, or nothing.
struct Stored {
  std::vector<uint8_t> bytes;
  bool present = true;
  // False labels the bytes as a string, to test that the type is checked and not just the content.
  bool chunkType = true;
  // Type numbers have meaning only within one URID map, so they must come from the host that
  // created the instance.
  LilvHost* host = nullptr;
};

// Plays the host's retrieve callback. It ignores the key and gives the same answer to any request;
// a null return is LV2's way of saying that nothing is stored.
const void* retrieve(LV2_State_Handle h, uint32_t, size_t* size, uint32_t* type, uint32_t* flags) {
  auto* s = static_cast<Stored*>(h);
  if (!s->present) return nullptr;
  *size = s->bytes.size();
  *type = s->host->map(s->chunkType ? LV2_ATOM__Chunk : LV2_ATOM__String);
  *flags = LV2_STATE_IS_POD;
  // The bytes still belong to the Stored object, which has to outlive the restore call.
  return s->bytes.data();
}

// Uses the real writer, so the damaged records below differ from a good one only where a test
// changes them.
std::vector<uint8_t> recordBytes(const EditorState& st) {
  IByteChunk chunk;
  WriteEditorState(st, chunk);
  return {chunk.GetData(), chunk.GetData() + chunk.Size()};
}

TEST(Lv2State, unreadable_editor_records_restore_the_defaults_and_are_no_error) {
  const EditorState good{1200, 700, 1.5f, 1u};
  std::vector<uint8_t> shortRecord = recordBytes(good);
  shortRecord.resize(10);
  std::vector<uint8_t> foreign = recordBytes(good);
  // Flipping all eight bits is sure to change the byte, whatever it was.
  foreign[0] ^= 0xFF;
  std::vector<uint8_t> future = recordBytes(good);
  future[4] = 9;
  const struct {
    const char* what;
    Stored stored;
  } cases[] = {
      {"no record", {{}, false, true}},
      {"empty", {{}, true, true}},
      {"short", {shortRecord, true, true}},
      {"another tag", {foreign, true, true}},
      {"a later version", {future, true, true}},
      {"not a chunk", {recordBytes(good), true, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Loaded p;
    // A record other than the defaults is set first. Defaults found afterwards must then come from
    // the restore and not from a fresh instance.
    p.instance().setEditorState(good);
    // The table is const and each case has its own host, so the pointer is filled in on a copy.
    Stored stored = c.stored;
    stored.host = &p.host;
    const auto* iface = static_cast<const LV2_State_Interface*>(p.host.extensionData(LV2_STATE__interface));
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->restore(p.host.handle(), retrieve, &stored, 0, nullptr), LV2_STATE_SUCCESS);
    const EditorState st = p.instance().editorState();
    EXPECT_EQ(st.width, 0);
    EXPECT_EQ(st.height, 0);
    EXPECT_EQ(st.scale, 1.f);
    EXPECT_EQ(st.flags, 2u) << "the defaults: drawer closed, the sun in motion";
  }
  // And a good record is taken.
  Loaded p;
  Stored stored{recordBytes(good), true, true, &p.host};
  const auto* iface = static_cast<const LV2_State_Interface*>(p.host.extensionData(LV2_STATE__interface));
  // The same callback with an undamaged record: this shows that the cases above fell back to the
  // defaults because of their records and not because of the way they were handed over.
  iface->restore(p.host.handle(), retrieve, &stored, 0, nullptr);
  EXPECT_TRUE(p.instance().editorState() == good);
}

// A steady two-channel input and the output of `blocks` runs of `n` frames.
struct Buffers {
  std::vector<float> inL, inR, outL, outR;
  // Outputs start at 99, far beyond the 0.25 peak of the input, so a sample that was never written
  // stands out.
  explicit Buffers(int n) : inL(n), inR(n), outL(n, 99.f), outR(n, 99.f) {}
  const float* in[2] = {nullptr, nullptr};
  float* out[2] = {nullptr, nullptr};
  // `start` is the absolute frame number, so successive blocks join into one sine without a jump.
  // A step of 0.03 radians is about 229 Hz at 48 kHz. The right channel is the left one inverted.
  void fillSine(int64_t start) {
    for (size_t k = 0; k < inL.size(); ++k) {
      inL[k] = 0.25f * static_cast<float>(std::sin(0.03 * static_cast<double>(start + static_cast<int64_t>(k))));
      inR[k] = -inL[k];
    }
  }
  // The pointers refer to this object's own vectors, so call this before the first run and do not
  // copy or resize the buffers afterwards. Refilling them in place is fine.
  void wire() {
    in[0] = inL.data();
    in[1] = inR.data();
    out[0] = outL.data();
    out[1] = outR.data();
  }
};

bool allFinite(const std::vector<float>& v) {
  return std::all_of(v.begin(), v.end(), [](float x) { return std::isfinite(x); });
}

TEST(Lv2Audio, zero_frames_the_largest_block_and_unconnected_optional_ports_all_run) {
  constexpr int kMax = 8192;
  // The block size promised at instantiation equals the longest run below, so the limit itself is
  // tested.
  Loaded p(kMax, /*connectAll=*/false);  // latency and monitor outputs left unconnected
  p.host.activate();
  Buffers r(kMax);
  r.fillSine(0);
  r.wire();
  p.host.run(r.in, r.out, 0);
  EXPECT_EQ(r.outL[0], 99.f) << "zero frames write nothing";
  p.host.run(r.in, r.out, kMax);
  EXPECT_TRUE(allFinite(r.outL) && allFinite(r.outR));
  // The last sample shows that the block was written right to its end.
  EXPECT_NE(r.outL[kMax - 1], 99.f);
  // Unconnected audio: nothing in is silence, nothing out is not written.
  const float* noInputs[2] = {nullptr, nullptr};
  // Leaves out only the left output, so the right one must still be written without its partner.
  float* rightOnly[2] = {nullptr, r.outR.data()};
  p.host.run(noInputs, rightOnly, kMax);
  EXPECT_TRUE(allFinite(r.outR));
}

TEST(Lv2Audio, the_enabled_port_bypasses_through_a_short_fade) {
  constexpr int kBlock = 480;  // 10 ms
  Loaded p(kBlock);
  // Keeps the running effect's output apart from its input, so that equality later on marks the
  // bypass.
  p.param(kMix) = 100.f;
  p.host.activate();
  Buffers r(kBlock);
  r.wire();
  int64_t t = 0;
  // Twenty blocks of 10 ms give the effect 200 ms of sound before the switch. `t` carries on into
  // the second loop, so the input has no break at that point.
  for (int b = 0; b < 20; ++b, t += kBlock) {
    r.fillSine(t);
    p.host.run(r.in, r.out, kBlock);
  }
  p.host.control(lv2::enabledPort(kNumParams)) = 0.f;
  std::vector<float> firstL;
  bool dryAfterFade = true;
  for (int b = 0; b < 6; ++b, t += kBlock) {
    r.fillSine(t);
    p.host.run(r.in, r.out, kBlock);
    if (b == 0) firstL = r.outL;
    // Block 2 begins 20 ms after the switch; block 1 is left unchecked as the fade may still be
    // running. The comparison is exact, so the bypass must copy samples without any arithmetic
    // that rounds.
    if (b >= 2) dryAfterFade = dryAfterFade && r.outL == r.inL && r.outR == r.inR;
  }
  EXPECT_NE(firstL, r.inL) << "the switch fades, it does not jump";
  EXPECT_TRUE(dryAfterFade) << "20 ms on, the input passes untouched";
}

TEST(Lv2Audio, latency_and_the_engine_states_are_reported_on_the_outputs) {
  Loaded p(512);
  const int latency = p.host.portIndex("latency");
  const int flare = p.host.portIndex("flare_active");
  const int held = p.host.portIndex("freeze_held");
  // A missing symbol has to stop the test here, before the index is used to reach a port.
  ASSERT_GE(flare, 0);
  ASSERT_GE(held, 0);
  // A value the plug-in would not report, so the 0 expected below proves that it wrote to the
  // port.
  p.host.control(latency) = -1.f;
  p.host.activate();
  Buffers r(512);
  r.fillSine(0);
  r.wire();
  const struct {
    float mode, freeze, flareOn;
    float flareActive, freezeHeld;
  } cases[] = {{1, 0, 0, 0, 0}, {2, 1, 0, 0, 1}, {0, 1, 0, 0, 0}, {1, 0, 1, 1, 0}};
  for (const auto& c : cases) {
    p.param(kMode) = c.mode;
    p.param(kFreeze) = c.freeze;
    p.param(kFlare) = c.flareOn;
    // Four runs are 2048 frames, about 43 ms, which gives the engine time to take up the new
    // settings before its outputs are read.
    for (int b = 0; b < 4; ++b) p.host.run(r.in, r.out, 512);
    EXPECT_EQ(p.host.control(latency), 0.f);
    EXPECT_EQ(p.host.control(flare), c.flareActive) << c.mode << " " << c.freeze << " " << c.flareOn;
    EXPECT_EQ(p.host.control(held), c.freezeHeld) << c.mode << " " << c.freeze << " " << c.flareOn;
  }
}

TEST(Lv2Audio, a_host_without_urid_map_is_refused_cleanly) {
  Loaded p;
  // Null features means the host offers none at all, urid:map included. Loaded has just
  // instantiated the same plug-in with its host's features, so the refusal is due to their
  // absence.
  EXPECT_EQ(lilv_plugin_instantiate(p.host.plugin(), kRate, nullptr), nullptr);
}

}  // namespace
