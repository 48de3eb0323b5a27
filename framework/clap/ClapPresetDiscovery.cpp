/*
 * Serves preset data to a CLAP host through plain C callbacks. presetDiscoveryFactory binds the
 * module and plug-in id to two shared pointers before it hands out the factory, and the callbacks
 * below read them without a null check. The host creates a provider from the factory, calls its
 * init to have the preset locations declared to the indexer, then asks for metadata for a
 * location. Each provider is a heap object that lives until its destroy callback runs.
 */
#include "framework/clap/ClapPresetDiscovery.h"

#include <cstring>
#include <new>
#include <string>

namespace clap {

namespace {

// Both pointers are borrowed, so the module and the id string must outlive every later host call.
// They sit at file level because the factory's callbacks get no user pointer to carry them.
const ModuleDescription* gModule = nullptr;
const char* gPluginId = nullptr;

// Built on the first call and then reused, so the binding must already be in place.
const clap_preset_discovery_provider_descriptor& providerDescriptor() {
  static const clap_preset_discovery_provider_descriptor d = [] {
    // Static because out.id points into its characters; a plain local would leave the descriptor
    // with a dangling id. A plug-in id of "a.b" gives "a.b.presets".
    static const std::string id = std::string(gPluginId) + ".presets";
    clap_preset_discovery_provider_descriptor out{};
    out.abi_version = CLAP_VERSION_BUILT;
    out.id = id.c_str();
    out.name = gModule->name;
    out.vendor = gModule->vendor ? gModule->vendor : "";
    return out;
  }();
  return d;
}

struct Provider {
  clap_preset_discovery_provider clap{};
  const clap_preset_discovery_indexer* indexer;
  // A member rather than a local of providerInit, so the path given to the indexer stays valid
  // after init returns.
  std::string userFolder;
};

Provider* providerOf(const clap_preset_discovery_provider* p) {
  return static_cast<Provider*>(p->provider_data);
}

bool providerInit(const clap_preset_discovery_provider* p) {
  Provider& self = *providerOf(p);
  const PresetSource& presets = gModule->presets;
  const clap_preset_discovery_indexer* ix = self.indexer;
  // An allocation failure turns into a false return instead of an exception leaving through the C
  // interface.
  try {
    if (presets.listBuiltIn) {
      const clap_preset_discovery_location factory = {
          CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT, "Factory", CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN,
          nullptr};
      if (!ix->declare_location(ix, &factory)) return false;
    }
    // A folder without a file extension is not declared, and an empty folder path is skipped while
    // init still succeeds.
    if (presets.userFolder && presets.fileExtension) {
      self.userFolder = presets.userFolder();
      if (!self.userFolder.empty()) {
        const clap_preset_discovery_filetype type = {gModule->name, "", presets.fileExtension};
        ix->declare_filetype(ix, &type);
        const clap_preset_discovery_location user = {CLAP_PRESET_DISCOVERY_IS_USER_CONTENT, "User",
                                                     CLAP_PRESET_DISCOVERY_LOCATION_FILE,
                                                     self.userFolder.c_str()};
        if (!ix->declare_location(ix, &user)) return false;
      }
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool providerMetadata(const clap_preset_discovery_provider*, uint32_t kind, const char* location,
                      const clap_preset_discovery_metadata_receiver* r) {
  if (!r) return false;
  const PresetSource& presets = gModule->presets;
  const clap_universal_plugin_id plugin = {"clap", gPluginId};
  try {
    if (kind == CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN) {
      if (!presets.listBuiltIn) return false;
      for (const PresetEntry& e : presets.listBuiltIn()) {
        // The entry's location is the load key. A refusal by the receiver ends the listing early,
        // yet the call still returns true.
        if (!r->begin_preset(r, e.name.c_str(), e.location.c_str())) break;
        r->add_plugin_id(r, &plugin);
        r->set_flags(r, CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT);
      }
      return true;
    }
    if (kind == CLAP_PRESET_DISCOVERY_LOCATION_FILE && location && presets.readFileName) {
      std::string name;
      if (!presets.readFileName(location, name)) {
        if (r->on_error) r->on_error(r, 0, "not a preset file");
        return false;
      }
      // The load key is null because a file holds one preset, and its path already identifies it.
      if (r->begin_preset(r, name.c_str(), nullptr)) {
        r->add_plugin_id(r, &plugin);
        r->set_flags(r, CLAP_PRESET_DISCOVERY_IS_USER_CONTENT);
      }
      return true;
    }
  } catch (const std::bad_alloc&) {
  }
  // Reached for another location kind, a null location, a module without a file reader, or a
  // failed allocation.
  return false;
}

const clap_preset_discovery_factory kFactory = {
    [](const clap_preset_discovery_factory*) -> uint32_t { return 1; },
    [](const clap_preset_discovery_factory*, uint32_t index)
        -> const clap_preset_discovery_provider_descriptor* {
      return index == 0 ? &providerDescriptor() : nullptr;
    },
    [](const clap_preset_discovery_factory*, const clap_preset_discovery_indexer* indexer,
       const char* id) -> const clap_preset_discovery_provider* {
      if (!indexer || !id || std::strcmp(id, providerDescriptor().id) != 0) return nullptr;
      // The nothrow form makes a failed allocation a null provider for the host.
      Provider* p = new (std::nothrow) Provider();
      if (!p) return nullptr;
      p->indexer = indexer;
      p->clap.desc = &providerDescriptor();
      p->clap.provider_data = p;
      p->clap.init = providerInit;
      // The clap struct is a member of Provider, so this also ends the pointer the host holds.
      p->clap.destroy = [](const clap_preset_discovery_provider* self) { delete providerOf(self); };
      p->clap.get_metadata = providerMetadata;
      p->clap.get_extension = [](const clap_preset_discovery_provider*, const char*) -> const void* {
        return nullptr;
      };
      return &p->clap;
    },
};

}  // namespace

// The first call that passes the check below fixes the module and id; arguments of later calls are
// not stored.
const clap_preset_discovery_factory* presetDiscoveryFactory(const ModuleDescription& module,
                                                            const char* pluginId) {
  if (!module.presets.listBuiltIn && !module.presets.userFolder) return nullptr;
  // The same module every time: set once, thread-safely.
  static const bool bound = (gModule = &module, gPluginId = pluginId, true);
  (void)bound;
  return &kFactory;
}

}  // namespace clap
