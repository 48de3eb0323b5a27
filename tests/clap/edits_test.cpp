// The wrapper in-process: editor edits on their way to the host when the host lets them
// pile up, and host values reaching the editor side.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/Corvane.h"
#include "framework/clap/ClapAbi.h"
#include "framework/clap/ClapPlugin.h"

extern "C" const clap_plugin_entry clap_entry;

namespace {

struct Seen {
  uint16_t type;
  clap_id param;
  double value;
};

// A host with params support and nothing else, counting what it is asked.
struct FakeHost {
  clap_host host{};
  clap_host_params params{};
  int flushRequests = 0, callbacks = 0;

  FakeHost() {
    host.abi_version = CLAP_VERSION_BUILT;
    host.host_data = this;
    host.name = "test";
    host.version = "1";
    host.get_extension = [](const clap_host* h, const char* id) -> const void* {
      return std::strcmp(id, CLAP_EXT_PARAMS) == 0 ? &self(h)->params : nullptr;
    };
    host.request_restart = host.request_process = [](const clap_host*) {};
    host.request_callback = [](const clap_host* h) { ++self(h)->callbacks; };
    params.rescan = [](const clap_host*, uint32_t) {};
    params.clear = [](const clap_host*, clap_id, uint32_t) {};
    params.request_flush = [](const clap_host* h) { ++self(h)->flushRequests; };
  }
  static FakeHost* self(const clap_host* h) { return static_cast<FakeHost*>(h->host_data); }
};

struct Instance {
  FakeHost fake;
  const clap_plugin* plugin = nullptr;
  Instance() {
    clap_entry.init("");
    const auto* f = static_cast<const clap_plugin_factory*>(clap_entry.get_factory(CLAP_PLUGIN_FACTORY_ID));
    plugin = f->create_plugin(f, &fake.host, f->get_plugin_descriptor(f, 0)->id);
    plugin->init(plugin);
  }
  ~Instance() {
    plugin->destroy(plugin);
    clap_entry.deinit();
  }
  Corvane& corvane() { return static_cast<Corvane&>(clap::Plugin::from(plugin)->plug()); }
  std::vector<Seen> flush() {
    std::vector<Seen> seen;
    clap_input_events in{};
    in.size = [](const clap_input_events*) -> uint32_t { return 0; };
    in.get = [](const clap_input_events*, uint32_t) -> const clap_event_header* { return nullptr; };
    clap_output_events out{};
    out.ctx = &seen;
    out.try_push = [](const clap_output_events* o, const clap_event_header* h) {
      Seen s{h->type, CLAP_INVALID_ID, 0.0};
      if (h->type == CLAP_EVENT_PARAM_VALUE) {
        s.param = reinterpret_cast<const clap_event_param_value*>(h)->param_id;
        s.value = reinterpret_cast<const clap_event_param_value*>(h)->value;
      } else {
        s.param = reinterpret_cast<const clap_event_param_gesture*>(h)->param_id;
      }
      static_cast<std::vector<Seen>*>(o->ctx)->push_back(s);
      return true;
    };
    const auto* params = static_cast<const clap_plugin_params*>(plugin->get_extension(plugin, CLAP_EXT_PARAMS));
    params->flush(plugin, &in, &out);
    return seen;
  }
};

// Gestures balanced per parameter, and the last value sent for each parameter.
void expectBalanced(const std::vector<Seen>& seen) {
  std::vector<int> open(64, 0);
  for (const Seen& s : seen) {
    if (s.type == CLAP_EVENT_PARAM_GESTURE_BEGIN) {
      EXPECT_EQ(open[s.param]++, 0) << "begin inside a gesture";
    } else if (s.type == CLAP_EVENT_PARAM_GESTURE_END) {
      EXPECT_EQ(--open[s.param], 0) << "end without a begin";
    }
  }
  for (int o : open) EXPECT_EQ(o, 0) << "a gesture left open";
}

double lastValue(const std::vector<Seen>& seen, clap_id id) {
  double v = -1.0;
  for (const Seen& s : seen)
    if (s.type == CLAP_EVENT_PARAM_VALUE && s.param == id) v = s.value;
  return v;
}

TEST(ClapEdits, ADragReachesTheHostAsOneGestureWithTheHeldValue) {
  Instance i;
  Corvane& c = i.corvane();
  c.BeginInformHostOfParamChange(kDecay);
  for (double n : {0.2, 0.3, 0.4}) c.SendParameterValueFromUI(kDecay, n);
  c.EndInformHostOfParamChange(kDecay);
  EXPECT_GT(i.fake.flushRequests, 0);
  const std::vector<Seen> seen = i.flush();
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen.front().type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
  EXPECT_EQ(seen.back().type, CLAP_EVENT_PARAM_GESTURE_END);
  EXPECT_EQ(lastValue(seen, kDecay), c.GetParam(kDecay)->Value());
  EXPECT_TRUE(i.flush().empty());
}

// A host that never flushes while the user drags for a long time: the queue fills, yet the
// host ends with the value the plug-in holds and with every gesture it saw closed.
TEST(ClapEdits, AnOverfullQueueStillEndsWithTheHeldValuesAndClosedGestures) {
  struct Case {
    int gestures;        // Decay drags before the host flushes
    int valuesEach;
  };
  for (const Case k : {Case{1, 10000}, Case{3000, 2}, Case{1, 4095}}) {
    SCOPED_TRACE(std::to_string(k.gestures) + " x " + std::to_string(k.valuesEach));
    Instance i;
    Corvane& c = i.corvane();
    for (int g = 0; g < k.gestures; ++g) {
      c.BeginInformHostOfParamChange(kDecay);
      for (int v = 0; v < k.valuesEach; ++v)
        c.SendParameterValueFromUI(kDecay, (v % 997) / 997.0);
      c.EndInformHostOfParamChange(kDecay);
    }
    // And a last small edit of another parameter after the flood.
    c.BeginInformHostOfParamChange(kMix);
    c.SendParameterValueFromUI(kMix, 0.75);
    c.EndInformHostOfParamChange(kMix);
    const std::vector<Seen> seen = i.flush();
    expectBalanced(seen);
    EXPECT_EQ(lastValue(seen, kDecay), c.GetParam(kDecay)->Value());
    EXPECT_EQ(lastValue(seen, kMix), c.GetParam(kMix)->Value());
    // The next round starts clean.
    c.BeginInformHostOfParamChange(kTone);
    c.SendParameterValueFromUI(kTone, 0.1);
    c.EndInformHostOfParamChange(kTone);
    const std::vector<Seen> again = i.flush();
    ASSERT_EQ(again.size(), 3u);
    expectBalanced(again);
  }
}

TEST(ClapEdits, HostValuesReachTheEditorSideOnTheMainThread) {
  Instance i;
  Corvane& c = i.corvane();
  c.ApplySnapshot(defaultSnapshot(), "Dawn Bloom");
  i.flush();
  ASSERT_EQ(c.GetSoundName(), "Dawn Bloom");
  // A host value while active arrives on the audio thread: the editor-side hook (which names
  // the sound custom) waits for the main thread the plug-in asked for.
  clap_event_param_value e{};
  e.header = {sizeof e, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
  e.param_id = kTone;
  e.value = 80.0;
  struct One {
    clap_input_events list{};
    const clap_event_header* event;
  } in{{}, &e.header};
  in.list.ctx = &in;
  in.list.size = [](const clap_input_events*) -> uint32_t { return 1; };
  in.list.get = [](const clap_input_events* l, uint32_t) { return static_cast<const One*>(l->ctx)->event; };
  clap_output_events out{};
  out.try_push = [](const clap_output_events*, const clap_event_header*) { return true; };
  ASSERT_TRUE(i.plugin->activate(i.plugin, 48000, 1, 512));
  clap_process p{};
  p.frames_count = 64;
  p.in_events = &in.list;
  p.out_events = &out;
  i.plugin->start_processing(i.plugin);
  i.plugin->process(i.plugin, &p);
  EXPECT_EQ(c.GetParam(kTone)->Value(), 80.0);
  EXPECT_EQ(c.GetSoundName(), "Dawn Bloom");
  EXPECT_EQ(i.fake.callbacks, 1);
  i.plugin->stop_processing(i.plugin);
  i.plugin->on_main_thread(i.plugin);
  EXPECT_EQ(c.GetSoundName(), Corvane::kCustomSoundName);
  i.plugin->deactivate(i.plugin);
}

}  // namespace
