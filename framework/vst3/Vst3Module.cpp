/*
 * Hands out one shared, reference-counted plug-in factory and counts the host's module entries and
 * exits. Both globals sit behind one lock, which a dying factory also takes through forgetFactory
 * before it deletes itself.
 */
#include "framework/vst3/Vst3Module.h"

#include <mutex>
#include <new>

namespace {

std::mutex& moduleLock() {
  static std::mutex m;
  return m;
}
vst3::PluginFactory* gFactory = nullptr;  // guarded by moduleLock()
int gEntryCount = 0;                      // guarded by moduleLock()

void forgetFactory(vst3::PluginFactory* factory) {
  const std::lock_guard<std::mutex> lock(moduleLock());
  // Compare first: GetPluginFactory may already have replaced the dying factory, and the new one
  // must stay registered.
  if (gFactory == factory) gFactory = nullptr;
}

// Entry and exit may come in pairs from several host components: count them.
bool enterModule() {
  const std::lock_guard<std::mutex> lock(moduleLock());
  ++gEntryCount;
  return true;
}

bool exitModule() {
  const std::lock_guard<std::mutex> lock(moduleLock());
  if (gEntryCount == 0) return false;
  --gEntryCount;
  return true;
}

}  // namespace

vst3::IPluginFactory* GetPluginFactory() {
  const std::lock_guard<std::mutex> lock(moduleLock());
  // A count already at zero cannot be revived, so the code goes on to make a new factory.
  if (gFactory && gFactory->tryAddRef()) return gFactory;
  try {
    gFactory = new vst3::PluginFactory(vst3::moduleDescription());
  } catch (const std::bad_alloc&) {
    gFactory = nullptr;
    return nullptr;
  }
  gFactory->onLastRelease = forgetFactory;
  return gFactory;
}

#if defined(_WIN32)
bool InitDll() { return enterModule(); }
bool ExitDll() { return exitModule(); }
#else
bool ModuleEntry(void*) { return enterModule(); }
bool ModuleExit() { return exitModule(); }
#endif
