/*
 * Finds one plug-in's description through lilv, creates an instance of it and runs it, with
 * control values kept in a vector that the plug-in's ports point into. load() comes first and
 * fills the port tables; instantiate() then sizes the controls and connects them; activate() must
 * precede run(), which connects the audio buffers anew on each call. Presets and saved state reach
 * the controls through two static callbacks that look ports up by symbol. One URID table serves
 * the plug-in, the state functions and the callbacks, so type ids can be compared directly.
 */
#include "tools/lv2-render/LilvHost.h"

#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <unordered_map>

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/presets/presets.h>

// What the plug-in is given at instantiation. The members point at each other and at `this`, so
// the object must stay at one address; it lives behind a unique_ptr and is never copied or moved
// here.
struct LilvHost::Features {
  std::unordered_map<std::string, LV2_URID> ids;
  std::vector<std::string> uris;
  LV2_URID_Map map{this, [](LV2_URID_Map_Handle h, const char* uri) -> LV2_URID {
                     auto* f = static_cast<Features*>(h);
                     const auto it = f->ids.find(uri);
                     if (it != f->ids.end()) return it->second;
                     f->uris.emplace_back(uri);
                     // An id is the position in `uris` plus one: the first URI gets 1, the second
                     // 2. Id 0 is never handed out, as LV2 reserves it for failure. Entries are
                     // not removed, so an id keeps its meaning for the life of the host.
                     return f->ids[uri] = static_cast<LV2_URID>(f->uris.size());
                   }};
  LV2_URID_Unmap unmap{this, [](LV2_URID_Unmap_Handle h, LV2_URID id) -> const char* {
                         auto* f = static_cast<Features*>(h);
                         // Id 0 and ids beyond the table give null; id 1 reads uris[0].
                         return id >= 1 && id <= f->uris.size() ? f->uris[id - 1].c_str() : nullptr;
                       }};
  float rate = 48000.f;
  int32_t maxBlock = 1024, nominalBlock = 1024;
  LV2_Options_Option options[4] = {};
  LV2_Feature mapFeature{LV2_URID__map, &map};
  LV2_Feature unmapFeature{LV2_URID__unmap, &unmap};
  LV2_Feature optionsFeature{LV2_OPTIONS__options, options};
  LV2_Feature boundedFeature{LV2_BUF_SIZE__boundedBlockLength, nullptr};
  // The plug-in walks this list until the null entry, which must stay last.
  const LV2_Feature* list[5] = {&mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr};

  // Has to run before the instance is created, since the plug-in reads the options while it is
  // being set up. They hold pointers to rate, maxBlock and nominalBlock, not copies. On an empty
  // table the ids come out as Int 1, maximum block 2, nominal block 3, sample rate 4 and Float 5.
  void setOptions(double sampleRate, int block) {
    rate = static_cast<float>(sampleRate);
    maxBlock = nominalBlock = block;
    const LV2_URID intType = map.map(this, LV2_ATOM__Int);
    options[0] = {LV2_OPTIONS_INSTANCE, 0, map.map(this, LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), intType, &maxBlock};
    options[1] = {LV2_OPTIONS_INSTANCE, 0, map.map(this, LV2_BUF_SIZE__nominalBlockLength), sizeof(int32_t), intType, &nominalBlock};
    options[2] = {LV2_OPTIONS_INSTANCE, 0, map.map(this, LV2_PARAMETERS__sampleRate), sizeof(float),
                  map.map(this, LV2_ATOM__Float), &rate};
    // The array carries no length; an entry with key 0 and a null value ends it.
    options[3] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
  }
};

LilvHost::LilvHost() : mFeatures(std::make_unique<Features>()) {}

LilvHost::~LilvHost() {
  // The instance goes first, deactivated if need be, because freeing it runs plug-in code and its
  // description belongs to the world.
  if (mInstance) {
    if (mActive) lilv_instance_deactivate(mInstance);
    lilv_instance_free(mInstance);
  }
  if (mWorld) lilv_world_free(mWorld);
  if (mModule) dlclose(mModule);
}

LV2_URID LilvHost::map(const char* uri) { return mFeatures->map.map(mFeatures.get(), uri); }

bool LilvHost::load(const std::string& bundleDir, const std::string& uri, std::string& error) {
  mWorld = lilv_world_new();
  lilv_world_load_specifications(mWorld);
  lilv_world_load_plugin_classes(mWorld);
  std::string dir = std::filesystem::absolute(bundleDir).string();
  // A bundle URI must end in a slash, or names inside the bundle would resolve against the parent
  // folder. "Corvane.lv2" below /tmp becomes "/tmp/Corvane.lv2/".
  if (dir.empty() || dir.back() != '/') dir += '/';
  LilvNode* bundle = lilv_new_file_uri(mWorld, nullptr, dir.c_str());
  lilv_world_load_bundle(mWorld, bundle);
  lilv_node_free(bundle);
  LilvNode* pluginUri = lilv_new_uri(mWorld, uri.c_str());
  // The plug-in is owned by the world, so it is not freed on its own and is valid only as long as
  // mWorld.
  mPlugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(mWorld), pluginUri);
  lilv_node_free(pluginUri);
  if (!mPlugin) {
    error = "no plug-in " + uri + " in " + bundleDir + ".";
    return false;
  }
  if (!lilv_plugin_verify(mPlugin)) {
    error = "the description of " + uri + " is incomplete.";
    mPlugin = nullptr;
    return false;
  }
  // The module stays loaded for the life of the process, as in most hosts: instances come
  // and go without running its static set-up again each time.
  if (char* path = lilv_file_uri_parse(lilv_node_as_uri(lilv_plugin_get_library_uri(mPlugin)), nullptr)) {
    // RTLD_NODELETE keeps the library in memory even after the dlclose in the destructor.
    mModule = dlopen(path, RTLD_NOW | RTLD_NODELETE);
    lilv_free(path);
  }
  LilvNode* audio = lilv_new_uri(mWorld, LILV_URI_AUDIO_PORT);
  LilvNode* input = lilv_new_uri(mWorld, LILV_URI_INPUT_PORT);
  for (uint32_t p = 0; p < lilv_plugin_get_num_ports(mPlugin); ++p) {
    const LilvPort* port = lilv_plugin_get_port_by_index(mPlugin, p);
    mPortAudio.push_back(lilv_port_is_a(mPlugin, port, audio));
    mPortInput.push_back(lilv_port_is_a(mPlugin, port, input));
  }
  lilv_node_free(input);
  lilv_node_free(audio);
  return true;
}

// The index is not checked: it must be a real port number, so a -1 from portIndex has to be caught
// before this call.
bool LilvHost::isAudio(int port) const { return mPortAudio[static_cast<size_t>(port)]; }
bool LilvHost::isInput(int port) const { return mPortInput[static_cast<size_t>(port)]; }

bool LilvHost::instantiate(double sampleRate, int maxBlock, std::string& error, bool connectAll) {
  // The old instance holds pointers into mControls, so it must be gone before the assign below can
  // move or overwrite that storage.
  if (mInstance) {
    if (mActive) lilv_instance_deactivate(mInstance);
    lilv_instance_free(mInstance);
    mInstance = nullptr;
    mActive = false;
  }
  mFeatures->setOptions(sampleRate, maxBlock);
  mInstance = lilv_plugin_instantiate(mPlugin, sampleRate, mFeatures->list);
  if (!mInstance) {
    error = "the plug-in did not instantiate at " + std::to_string(sampleRate) + " Hz.";
    return false;
  }
  const uint32_t n = lilv_plugin_get_num_ports(mPlugin);
  mControls.assign(n, 0.f);
  // NaN marks a port without a default, which then starts at 0.
  std::vector<float> defaults(n, NAN);
  lilv_plugin_get_port_ranges_float(mPlugin, nullptr, nullptr, defaults.data());
  LilvNode* optional = lilv_new_uri(mWorld, LV2_CORE__connectionOptional);
  for (uint32_t p = 0; p < n; ++p) {
    // Audio ports are left to run(), which gets their buffers.
    if (isAudio(static_cast<int>(p))) continue;
    mControls[p] = std::isnan(defaults[p]) ? 0.f : defaults[p];
    const LilvPort* port = lilv_plugin_get_port_by_index(mPlugin, p);
    if (!connectAll && !isInput(static_cast<int>(p)) && lilv_port_has_property(mPlugin, port, optional))
      continue;
    // The plug-in reads and writes this float in place, so a change made through control() is seen
    // at the next run. mControls must not be resized while the instance lives.
    lilv_instance_connect_port(mInstance, p, &mControls[p]);
  }
  lilv_node_free(optional);
  return true;
}

void LilvHost::activate() {
  lilv_instance_activate(mInstance);
  mActive = true;
}

// Does nothing to an instance that is not active, so a second call is harmless.
void LilvHost::deactivate() {
  if (mActive) lilv_instance_deactivate(mInstance);
  mActive = false;
}

void LilvHost::run(const float* const* inputs, float* const* outputs, int n) {
  int in = 0, out = 0;
  // Buffers are handed out in port order, inputs and outputs counted apart. With audio ports in,
  // out, in, out, they get inputs[0], outputs[0], inputs[1] and outputs[1]. A non-null array
  // therefore needs an entry for every audio port of its direction.
  for (int p = 0; p < numPorts(); ++p) {
    if (!isAudio(p)) continue;
    if (isInput(p)) lilv_instance_connect_port(mInstance, p, const_cast<float*>(inputs ? inputs[in++] : nullptr));
    else lilv_instance_connect_port(mInstance, p, outputs ? outputs[out++] : nullptr);
  }
  lilv_instance_run(mInstance, static_cast<uint32_t>(n));
}

int LilvHost::portIndex(const std::string& symbol) const {
  LilvNode* s = lilv_new_string(mWorld, symbol.c_str());
  const LilvPort* port = lilv_plugin_get_port_by_symbol(mPlugin, s);
  lilv_node_free(s);
  return port ? static_cast<int>(lilv_port_get_index(mPlugin, port)) : -1;
}

// Null until instantiate() succeeds, which lets Lv2Processor use it to tell whether there is
// anything to run.
void* LilvHost::handle() const { return mInstance ? lilv_instance_get_handle(mInstance) : nullptr; }

const void* LilvHost::extensionData(const char* uri) const {
  return mInstance ? lilv_instance_get_extension_data(mInstance, uri) : nullptr;
}

std::vector<std::string> LilvHost::presetLabels() const {
  std::vector<std::string> labels;
  LilvNode* presetClass = lilv_new_uri(mWorld, LV2_PRESETS__Preset);
  LilvNode* label = lilv_new_uri(mWorld, LILV_NS_RDFS "label");
  LilvNodes* presets = lilv_plugin_get_related(mPlugin, presetClass);
  LILV_FOREACH (nodes, i, presets) {
    const LilvNode* preset = lilv_nodes_get(presets, i);
    // The label may be in a file the bundle only refers to, so the preset's own data is loaded
    // before asking for it. A preset without a label is left out.
    lilv_world_load_resource(mWorld, preset);
    if (LilvNode* l = lilv_world_get(mWorld, preset, label, nullptr)) {
      labels.emplace_back(lilv_node_as_string(l));
      lilv_node_free(l);
    }
  }
  lilv_nodes_free(presets);
  lilv_node_free(label);
  lilv_node_free(presetClass);
  return labels;
}

// Called by lilv_state_restore for each stored port value. Unknown symbols, and values whose type
// and size do not both match float, double or 32-bit int, are ignored and leave the control as it
// was.
void LilvHost::setPortValue(const char* symbol, void* self, const void* value, uint32_t size,
                            uint32_t type) {
  auto* host = static_cast<LilvHost*>(self);
  const int p = host->portIndex(symbol);
  if (p < 0 || !value) return;
  if (type == host->map(LV2_ATOM__Float) && size == sizeof(float)) host->mControls[p] = *static_cast<const float*>(value);
  else if (type == host->map(LV2_ATOM__Double) && size == sizeof(double)) host->mControls[p] = static_cast<float>(*static_cast<const double*>(value));
  else if (type == host->map(LV2_ATOM__Int) && size == sizeof(int32_t)) host->mControls[p] = static_cast<float>(*static_cast<const int32_t*>(value));
}

// Called by lilv while it builds a state. Every control is reported as a float, straight from
// mControls.
const void* LilvHost::getPortValue(const char* symbol, void* self, uint32_t* size, uint32_t* type) {
  auto* host = static_cast<LilvHost*>(self);
  const int p = host->portIndex(symbol);
  if (p < 0) return nullptr;
  *size = sizeof(float);
  *type = host->map(LV2_ATOM__Float);
  return &host->mControls[p];
}

bool LilvHost::applyPreset(const std::string& wanted, std::string& error) {
  LilvNode* presetClass = lilv_new_uri(mWorld, LV2_PRESETS__Preset);
  LilvNode* label = lilv_new_uri(mWorld, LILV_NS_RDFS "label");
  LilvNodes* presets = lilv_plugin_get_related(mPlugin, presetClass);
  LilvState* state = nullptr;
  LILV_FOREACH (nodes, i, presets) {
    const LilvNode* preset = lilv_nodes_get(presets, i);
    lilv_world_load_resource(mWorld, preset);
    LilvNode* l = lilv_world_get(mWorld, preset, label, nullptr);
    const bool match = l && wanted == lilv_node_as_string(l);
    lilv_node_free(l);
    // The first matching label wins. The state is built here because `preset` belongs to the
    // collection freed after the loop.
    if (match) {
      state = lilv_state_new_from_world(mWorld, &mFeatures->map, preset);
      break;
    }
  }
  lilv_nodes_free(presets);
  lilv_node_free(label);
  lilv_node_free(presetClass);
  if (!state) {
    error = "the bundle has no preset '" + wanted + "'.";
    return false;
  }
  // Reached only once a state was found, so an unknown label changes no control. It needs an
  // instance, as the ports are written through setPortValue and the rest goes to the plug-in
  // itself.
  lilv_state_restore(state, mInstance, setPortValue, this, 0, mFeatures->list);
  lilv_state_free(state);
  return true;
}

std::string LilvHost::saveState() {
  LilvState* state = lilv_state_new_from_instance(mPlugin, mInstance, &mFeatures->map, nullptr, nullptr,
                                                  nullptr, nullptr, getPortValue, this, 0, mFeatures->list);
  if (!state) return {};
  // Ids mean something only in this table, so unmap turns them back into URIs and the text can be
  // read by a host that numbers them differently.
  char* text = lilv_state_to_string(mWorld, &mFeatures->map, &mFeatures->unmap, state,
                                    "urn:corvane:state", nullptr);
  std::string turtle = text ? text : "";
  lilv_free(text);
  lilv_state_free(state);
  return turtle;
}

bool LilvHost::restoreState(const std::string& turtle, std::string& error) {
  LilvState* state = lilv_state_new_from_string(mWorld, &mFeatures->map, turtle.c_str());
  // Text that does not parse is refused before the instance or its controls are touched.
  if (!state) {
    error = "the state does not read.";
    return false;
  }
  lilv_state_restore(state, mInstance, setPortValue, this, 0, mFeatures->list);
  lilv_state_free(state);
  return true;
}
