/*
 * Runs installed LV2 plug-ins offline through lilv, so their audio can be driven block by block.
 * Lv2World finds the plug-ins and owns the URI table; Lv2Peer::load picks one by URI, instantiates
 * it with that table and connects its ports, and run() then processes blocks. Peers keep pointers
 * into the world they were loaded from, so the world must outlive them. Worker jobs are queued
 * during a block and carried out on the calling thread straight after it.
 */
#include "tools/corvane-bench/Lv2Peer.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

// Shared by the peers loaded from this world, so a URI has the same number in each of them. map
// and unmap carry this object's address, so it must not be copied or moved; Lv2World holds it by
// unique_ptr.
struct Lv2World::Impl {
  LilvWorld* world = nullptr;
  std::vector<std::string> uris;  // URID n is uris[n - 1]
  LV2_URID_Map map{this, &Impl::mapUri};
  LV2_URID_Unmap unmap{this, &Impl::unmapUri};
  LilvNode* audioPort = nullptr;
  LilvNode* controlPort = nullptr;
  LilvNode* atomPort = nullptr;
  LilvNode* inputPort = nullptr;

  LV2_URID urid(const char* uri) { return mapUri(this, uri); }

  // Looks the URI up and appends it when new. Numbers start at 1 because LV2 reserves 0 for no
  // URID: the first URI mapped gets 1, the second 2, and a repeat gets its old number. Entries are
  // never removed or reordered, which would change numbers plug-ins already hold.
  static LV2_URID mapUri(LV2_URID_Map_Handle handle, const char* uri) {
    auto* self = static_cast<Impl*>(handle);
    for (size_t i = 0; i < self->uris.size(); ++i)
      if (self->uris[i] == uri) return static_cast<LV2_URID>(i + 1);
    self->uris.emplace_back(uri);
    return static_cast<LV2_URID>(self->uris.size());
  }
  static const char* unmapUri(LV2_URID_Unmap_Handle handle, LV2_URID urid) {
    auto* self = static_cast<Impl*>(handle);
    return (urid >= 1 && urid <= self->uris.size()) ? self->uris[urid - 1].c_str() : nullptr;
  }
};

// With a bundle given, the search path is set and that bundle loaded before lilv_world_load_all
// scans the rest. With an empty name lilv's default search path applies.
Lv2World::Lv2World(const std::string& firstBundle) : mImpl(std::make_unique<Impl>()) {
  Impl& w = *mImpl;
  w.world = lilv_world_new();
  if (!firstBundle.empty()) {
    // A copy installed for the user would describe the same plug-in, and lilv would mix the
    // two: the peers come from the system's folders then (or LV2_PATH when it is set).
    const char* path = std::getenv("LV2_PATH");
    LilvNode* folders = lilv_new_string(w.world, path ? path : "/usr/local/lib/lv2:/usr/lib/lv2");
    lilv_world_set_option(w.world, LILV_OPTION_LV2_PATH, folders);
    lilv_node_free(folders);
    loadBundle(firstBundle);
  }
  lilv_world_load_all(w.world);
  w.audioPort = lilv_new_uri(w.world, LV2_CORE__AudioPort);
  w.controlPort = lilv_new_uri(w.world, LV2_CORE__ControlPort);
  w.atomPort = lilv_new_uri(w.world, LV2_ATOM__AtomPort);
  w.inputPort = lilv_new_uri(w.world, LV2_CORE__InputPort);
}

void Lv2World::loadBundle(const std::string& dir) {
  std::string path = dir;
  // lilv wants a bundle URI to end in a slash: /tmp/a.lv2 becomes /tmp/a.lv2/.
  if (path.empty() || path.back() != '/') path += '/';
  LilvNode* bundle = lilv_new_file_uri(mImpl->world, nullptr, path.c_str());
  lilv_world_load_bundle(mImpl->world, bundle);
  lilv_node_free(bundle);
}

Lv2World::~Lv2World() {
  Impl& w = *mImpl;
  // Nodes belong to the world, so they are freed before it.
  for (LilvNode* n : {w.audioPort, w.controlPort, w.atomPort, w.inputPort}) lilv_node_free(n);
  lilv_world_free(w.world);
}

// State the plug-in instance points into: options, features, control slots and atom buffers. It
// has to stay at one address and keep those vectors unresized while the instance lives.
struct Lv2Peer::Impl {
  Lv2World::Impl* world = nullptr;
  LilvInstance* instance = nullptr;
  bool active = false;
  const LV2_Worker_Interface* worker = nullptr;

  std::vector<float> controls;   // one slot per port; control ports point here
  std::vector<uint32_t> audioIn, audioOut;
  struct AtomBuffer {
    uint32_t port;
    bool input;
    std::vector<uint64_t> storage;  // 8-byte aligned, as atoms require
  };
  std::vector<AtomBuffer> atoms;
  std::vector<float> spare;  // for ports of any other kind

  int32_t minBlock = 1, maxBlock = 0;
  float rate = 0.0f;
  std::vector<LV2_Options_Option> options;
  LV2_Worker_Schedule schedule{this, &Impl::scheduleWork};
  LV2_Feature mapFeature{}, unmapFeature{}, optionsFeature{}, boundedFeature{}, scheduleFeature{};
  std::vector<const LV2_Feature*> features;

  // Work requested during run() is done right after it, as an offline host may.
  std::vector<std::vector<uint8_t>> pendingWork, pendingResponses;

  // The plug-in's data is only good during this call, so the bytes are copied into the queue.
  static LV2_Worker_Status scheduleWork(LV2_Worker_Schedule_Handle h, uint32_t size, const void* data) {
    auto* self = static_cast<Impl*>(h);
    const auto* p = static_cast<const uint8_t*>(data);
    self->pendingWork.emplace_back(p, p + size);
    return LV2_WORKER_SUCCESS;
  }
  static LV2_Worker_Status respond(LV2_Worker_Respond_Handle h, uint32_t size, const void* data) {
    auto* self = static_cast<Impl*>(h);
    const auto* p = static_cast<const uint8_t*>(data);
    self->pendingResponses.emplace_back(p, p + size);
    return LV2_WORKER_SUCCESS;
  }

  // Runs before each block, because the plug-in overwrites the headers of its output buffers. An
  // input becomes an empty sequence, whose size counts only the body header and no events.
  void prepareAtoms() {
    for (AtomBuffer& a : atoms) {
      auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(a.storage.data());
      if (a.input) {
        seq->atom.size = sizeof(LV2_Atom_Sequence_Body);
        seq->atom.type = world->urid(LV2_ATOM__Sequence);
        seq->body.unit = 0;
        seq->body.pad = 0;
      } else {
        // An output announces its room as a Chunk, with the size leaving out the atom header
        // itself: 8192 - 8 = 8184 bytes.
        seq->atom.size = static_cast<uint32_t>(a.storage.size() * sizeof(uint64_t) - sizeof(LV2_Atom));
        seq->atom.type = world->urid(LV2_ATOM__Chunk);
      }
    }
  }
};

Lv2Peer::Lv2Peer() : mImpl(std::make_unique<Impl>()) {}

Lv2Peer::~Lv2Peer() {
  if (mImpl->instance) {
    if (mImpl->active) lilv_instance_deactivate(mImpl->instance);
    lilv_instance_free(mImpl->instance);
  }
}

// Meant for one call per peer, since the port lists are appended to. Controls get their defaults,
// then the caller's values, all before activation so that the first block starts from them. A
// failure after instantiation leaves the instance to the destructor, which frees it without
// deactivating because active is still false.
bool Lv2Peer::load(Lv2World& worldOwner, const std::string& uri, double sampleRate, int maxBlock,
                   const std::vector<std::pair<std::string, float>>& controls, std::string& error) {
  Impl& p = *mImpl;
  Lv2World::Impl& w = worldOwner.impl();
  p.world = &w;

  LilvNode* uriNode = lilv_new_uri(w.world, uri.c_str());
  const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(w.world), uriNode);
  lilv_node_free(uriNode);
  if (!plugin) {
    error = "not installed";
    return false;
  }
  if (LilvNode* n = lilv_plugin_get_name(plugin)) {
    mName = lilv_node_as_string(n);
    lilv_node_free(n);
  }

  p.maxBlock = maxBlock;
  p.rate = static_cast<float>(sampleRate);
  const LV2_URID intType = w.urid(LV2_ATOM__Int), floatType = w.urid(LV2_ATOM__Float);
  // Each entry points at a member rather than a local, since the plug-in may read it later. The
  // nominal length is given as maxBlock, and the all-zero entry ends the list, as nullptr ends
  // features below.
  p.options = {
      {LV2_OPTIONS_INSTANCE, 0, w.urid(LV2_BUF_SIZE__minBlockLength), sizeof(int32_t), intType, &p.minBlock},
      {LV2_OPTIONS_INSTANCE, 0, w.urid(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), intType, &p.maxBlock},
      {LV2_OPTIONS_INSTANCE, 0, w.urid(LV2_BUF_SIZE__nominalBlockLength), sizeof(int32_t), intType, &p.maxBlock},
      {LV2_OPTIONS_INSTANCE, 0, w.urid(LV2_PARAMETERS__sampleRate), sizeof(float), floatType, &p.rate},
      {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
  };
  p.mapFeature = {LV2_URID__map, &w.map};
  p.unmapFeature = {LV2_URID__unmap, &w.unmap};
  p.optionsFeature = {LV2_OPTIONS__options, p.options.data()};
  p.boundedFeature = {LV2_BUF_SIZE__boundedBlockLength, nullptr};
  p.scheduleFeature = {LV2_WORKER__schedule, &p.schedule};
  p.features = {&p.mapFeature, &p.unmapFeature, &p.optionsFeature, &p.boundedFeature,
                &p.scheduleFeature, nullptr};

  p.instance = lilv_plugin_instantiate(plugin, sampleRate, p.features.data());
  if (!p.instance) {
    error = "could not be instantiated";
    return false;
  }
  // Null when the plug-in has no worker interface; run() then skips the work phase.
  p.worker = static_cast<const LV2_Worker_Interface*>(
      lilv_instance_get_extension_data(p.instance, LV2_WORKER__interface));

  const uint32_t ports = lilv_plugin_get_num_ports(plugin);
  // Sized once, before connecting: the ports keep the addresses of these slots, so a later resize
  // would leave them dangling.
  p.controls.assign(ports, 0.0f);
  std::vector<float> mins(ports), maxs(ports), defaults(ports);
  lilv_plugin_get_port_ranges_float(plugin, mins.data(), maxs.data(), defaults.data());
  p.spare.assign(static_cast<size_t>(maxBlock), 0.0f);
  for (uint32_t i = 0; i < ports; ++i) {
    const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
    const bool input = lilv_port_is_a(plugin, port, w.inputPort);
    if (lilv_port_is_a(plugin, port, w.audioPort)) {
      (input ? p.audioIn : p.audioOut).push_back(i);
    } else if (lilv_port_is_a(plugin, port, w.controlPort)) {
      // lilv reports a missing value as NaN. No default and a minimum of 0.2 starts at 0.2; with
      // neither, at 0.
      p.controls[i] = std::isnan(defaults[i]) ? (std::isnan(mins[i]) ? 0.0f : mins[i]) : defaults[i];
      lilv_instance_connect_port(p.instance, i, &p.controls[i]);
    } else if (lilv_port_is_a(plugin, port, w.atomPort)) {
      p.atoms.push_back({i, input, std::vector<uint64_t>(8192 / sizeof(uint64_t), 0)});
    } else {
      // All such ports share this one buffer of maxBlock floats, and nothing here reads it back.
      lilv_instance_connect_port(p.instance, i, p.spare.data());
    }
  }
  for (Impl::AtomBuffer& a : p.atoms) lilv_instance_connect_port(p.instance, a.port, a.storage.data());
  // run() uses indexes 0 and 1 of both lists, so any other port count is refused.
  if (p.audioIn.size() != 2 || p.audioOut.size() != 2) {
    error = "is not stereo in and out";
    return false;
  }
  for (const auto& [symbol, value] : controls) {
    LilvNode* s = lilv_new_string(w.world, symbol.c_str());
    const LilvPort* port = lilv_plugin_get_port_by_symbol(plugin, s);
    lilv_node_free(s);
    if (!port || !lilv_port_is_a(plugin, port, w.controlPort)) {
      error = "has no control '" + symbol + "'";
      return false;
    }
    // The port is already connected to this slot, so writing the value is enough. It is not
    // clamped to the port's range.
    p.controls[lilv_port_get_index(plugin, port)] = value;
  }
  lilv_instance_activate(p.instance);
  p.active = true;
  return true;
}

// Clears the plug-in's running state, as LV2 asks of activate, without a new instance. Connections
// and control values stay as they were.
void Lv2Peer::restart() {
  Impl& p = *mImpl;
  if (!p.instance) return;
  if (p.active) lilv_instance_deactivate(p.instance);
  lilv_instance_activate(p.instance);
  p.active = true;
}

// Needs a successful load() and n no larger than the maxBlock given there, which the plug-in was
// told and the spare buffer is sized for. Audio ports are connected anew on each call, so the
// caller may pass different buffers every time.
void Lv2Peer::run(const float* inL, const float* inR, float* outL, float* outR, int n) {
  Impl& p = *mImpl;
  lilv_instance_connect_port(p.instance, p.audioIn[0], const_cast<float*>(inL));
  lilv_instance_connect_port(p.instance, p.audioIn[1], const_cast<float*>(inR));
  lilv_instance_connect_port(p.instance, p.audioOut[0], outL);
  lilv_instance_connect_port(p.instance, p.audioOut[1], outR);
  p.prepareAtoms();
  lilv_instance_run(p.instance, static_cast<uint32_t>(n));
  if (p.worker) {
    LV2_Handle handle = lilv_instance_get_handle(p.instance);
    // work() may call respond(), which only queues, so no response is delivered until the jobs are
    // finished.
    for (const auto& job : p.pendingWork)
      p.worker->work(handle, &Impl::respond, &p, static_cast<uint32_t>(job.size()), job.data());
    p.pendingWork.clear();
    // Work requested from work_response goes into the pendingWork just cleared and waits for the
    // next run().
    for (const auto& r : p.pendingResponses)
      p.worker->work_response(handle, static_cast<uint32_t>(r.size()), r.data());
    p.pendingResponses.clear();
    // end_run is optional in LV2, so it may be null; when present it comes after the last
    // response.
    if (p.worker->end_run) p.worker->end_run(handle);
  }
}
