// The module's one exported symbol: the entry, the plug-in factory and the preset-discovery
// factory over the product's module description.
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "framework/clap/ClapModule.h"
#include "framework/clap/ClapPlugin.h"
#include "framework/clap/ClapPresetDiscovery.h"

#if defined(_WIN32)
#define CLAP_EXPORT __declspec(dllexport)
#else
#define CLAP_EXPORT __attribute__((visibility("default")))
#endif

namespace {

// A local static is built on first use, thread-safely, so the lock does not depend on the order in
// which globals are initialised.
std::mutex& moduleLock() {
  static std::mutex m;
  return m;
}
int gInitCount = 0;  // guarded by moduleLock()

// Built once, on the first call. Only pointers are copied, so the strings and the feature list of
// the module description must live as long as the module.
const clap_plugin_descriptor& descriptor() {
  static const clap_plugin_descriptor d = [] {
    const clap::ModuleDescription& m = clap::moduleDescription();
    clap_plugin_descriptor out{};
    out.abi_version = CLAP_VERSION_BUILT;
    out.id = m.id;
    out.name = m.name;
    // Optional texts become empty strings when null; id, name and features are passed on as they
    // are.
    out.vendor = m.vendor ? m.vendor : "";
    out.url = m.url ? m.url : "";
    out.manual_url = "";
    out.support_url = "";
    out.version = m.version ? m.version : "";
    out.description = m.description ? m.description : "";
    out.features = m.features;
    return out;
  }();
  return d;
}

const clap_plugin_factory kPluginFactory = {
    [](const clap_plugin_factory*) -> uint32_t { return 1; },
    [](const clap_plugin_factory*, uint32_t index) -> const clap_plugin_descriptor* {
      return index == 0 ? &descriptor() : nullptr;
    },
    [](const clap_plugin_factory*, const clap_host* host, const char* id) -> const clap_plugin* {
      // The id is checked by content against the single descriptor.
      if (!host || !id || std::strcmp(id, descriptor().id) != 0) return nullptr;
      if (!clap_version_is_compatible(host->abi_version)) return nullptr;
      // Running out of memory is reported as null, so that bad_alloc does not unwind through the C
      // interface into the host.
      try {
        // No pointer is kept here: the host holds the instance and ends it through the plug-in's
        // own destroy function.
        return (new clap::Plugin(host, &descriptor(), clap::moduleDescription()))->clapPlugin();
      } catch (const std::bad_alloc&) {
        return nullptr;
      }
    },
};

bool entryInit(const char*) {
  const std::lock_guard<std::mutex> lock(moduleLock());
  ++gInitCount;
  return true;
}

void entryDeinit() {
  const std::lock_guard<std::mutex> lock(moduleLock());
  // A surplus deinit leaves the count at zero.
  if (gInitCount > 0) --gInitCount;
}

const void* entryFactory(const char* id) {
  if (!id) return nullptr;
  if (std::strcmp(id, CLAP_PLUGIN_FACTORY_ID) == 0) return &kPluginFactory;
  // Both the current and the compat id lead to the same factory.
  if (std::strcmp(id, CLAP_PRESET_DISCOVERY_FACTORY_ID) == 0 ||
      std::strcmp(id, CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT) == 0)
    return clap::presetDiscoveryFactory(clap::moduleDescription(), descriptor().id);
  return nullptr;
}

}  // namespace

extern "C" {
// A const at namespace scope has internal linkage in C++, even inside extern "C"; declaring it
// extern first makes the symbol visible outside.
CLAP_EXPORT extern const clap_plugin_entry clap_entry;
const clap_plugin_entry clap_entry = {CLAP_VERSION_BUILT, entryInit, entryDeinit, entryFactory};
}
