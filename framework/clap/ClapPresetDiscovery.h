#pragma once
// The preset-discovery factory: one provider that lists the product's built-in presets (a
// location inside the plug-in) and the user's preset folder (files). It needs no plug-in
// instance; hosts may index from any thread, one provider at a time.

#include "framework/clap/ClapAbi.h"
#include "framework/clap/ClapModule.h"

namespace clap {

// Null when the product lists no presets.
const clap_preset_discovery_factory* presetDiscoveryFactory(const ModuleDescription& module,
                                                            const char* pluginId);

}  // namespace clap
