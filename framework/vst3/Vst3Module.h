#pragma once
// The module's entry points, exported with plain C names (GetPluginFactory everywhere,
// InitDll/ExitDll on Windows, ModuleEntry/ModuleExit on Linux) and nothing else.

#include "framework/vst3/Vst3PluginFactory.h"

namespace vst3 {
// Provided by the module's glue: what the factory offers.
const ModuleDescription& moduleDescription();
}  // namespace vst3

#if defined(_WIN32)
#define CORVANE_VST3_EXPORT extern "C"
#else
#define CORVANE_VST3_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// The factory with one reference for the caller: created on the first call, the same one
// (with another reference) on later calls while it lives.
CORVANE_VST3_EXPORT vst3::IPluginFactory* GetPluginFactory();
#if defined(_WIN32)
CORVANE_VST3_EXPORT bool InitDll();
CORVANE_VST3_EXPORT bool ExitDll();
#else
CORVANE_VST3_EXPORT bool ModuleEntry(void* sharedLibraryHandle);
CORVANE_VST3_EXPORT bool ModuleExit();
#endif
