#pragma once
// The module's factory: its information, the one plug-in class, and instance creation.

#include <atomic>
#include <memory>

#include "framework/plug/IPlug.h"
#include "framework/vst3/Vst3Factory.h"

namespace vst3 {

// What the module offers, filled by the module's own glue.
struct ModuleDescription {
  const char* factoryVendor;
  const char* factoryUrl;
  const char* factoryEmail;
  int32 factoryFlags;
  uint32 classIdWords[4];
  int32 cardinality;
  const char* category;
  const char* className;
  uint32 classFlags;
  const char* subCategories;
  const char* classVendor;
  const char* classVersion;
  const char* sdkVersion;
  std::unique_ptr<IPlug> (*createPlugin)();
};

class PluginFactory final : public IPluginFactory3 {
 public:
  // Starts with one reference, owned by the caller.
  explicit PluginFactory(const ModuleDescription& description);
  PluginFactory(const PluginFactory&) = delete;
  PluginFactory& operator=(const PluginFactory&) = delete;

  tresult queryInterface(const TUID queried, void** obj) override;
  uint32 addRef() override;
  uint32 release() override;

  tresult getFactoryInfo(PFactoryInfo* info) override;
  int32 countClasses() override { return 1; }
  tresult getClassInfo(int32 index, PClassInfo* info) override;
  // Creates the plug-in under a process-wide lock and answers the requested interface.
  tresult createInstance(FIDString cid, FIDString iid, void** obj) override;
  tresult getClassInfo2(int32 index, PClassInfo2* info) override;
  tresult getClassInfoUnicode(int32 index, PClassInfoW* info) override;
  tresult setHostContext(FUnknown* context) override;

  Uid classId() const { return mClassId; }

  // Adds a reference unless the last one is already gone (the factory is then being
  // destroyed and must not be handed out again).
  bool tryAddRef();
  // Runs when the last reference goes, just before the factory deletes itself.
  void (*onLastRelease)(PluginFactory*) = nullptr;

 private:
  ~PluginFactory();

  const ModuleDescription& mDescription;
  Uid mClassId;
  std::atomic<uint32> mRefCount{1};
  FUnknown* mHostContext = nullptr;
};

}  // namespace vst3
