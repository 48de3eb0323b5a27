/*
 * Answers the host's questions about the module from a ModuleDescription and creates the one class
 * it offers. The description is held by reference, so it must outlive the factory. The factory
 * lives by its atomic reference count: tryAddRef lets the module share it again, and the last
 * release first tells the module, then deletes the object.
 */
#include "framework/vst3/Vst3PluginFactory.h"

#include <new>

#include "framework/vst3/Vst3SingleComponent.h"
#include "framework/vst3/Vst3Strings.h"

namespace vst3 {

PluginFactory::PluginFactory(const ModuleDescription& d)
    : mDescription(d),
      mClassId(Uid::fromWords(d.classIdWords[0], d.classIdWords[1], d.classIdWords[2],
                              d.classIdWords[3])) {}

PluginFactory::~PluginFactory() {
  if (mHostContext) mHostContext->release();
}

tresult PluginFactory::queryInterface(const TUID queried, void** obj) {
  if (!obj) return kInvalidArgument;
  *obj = nullptr;
  if (!queried) return kInvalidArgument;
  // The factory interfaces form a single inheritance chain, so one pointer serves all four IDs.
  if (FUnknown::iid.matches(queried) || IPluginFactory::iid.matches(queried) ||
      IPluginFactory2::iid.matches(queried) || IPluginFactory3::iid.matches(queried)) {
    *obj = static_cast<IPluginFactory3*>(this);
    addRef();
    return kResultOk;
  }
  return kNoInterface;
}

uint32 PluginFactory::addRef() { return mRefCount.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32 PluginFactory::release() {
  // fetch_sub returns the old count, so 1 becomes n == 0. The acquire-release order lets the
  // deleting thread see what other threads wrote before dropping their references.
  const uint32 n = mRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (n == 0) {
    if (onLastRelease) onLastRelease(this);
    delete this;
  }
  return n;
}

bool PluginFactory::tryAddRef() {
  // A failed exchange reloads n, so the loop tries again with the current count, for example 1 to
  // 2, and gives up once it reads 0. A plain addRef could raise a count of 0 while the object is
  // being destroyed.
  uint32 n = mRefCount.load(std::memory_order_relaxed);
  while (n > 0)
    if (mRefCount.compare_exchange_weak(n, n + 1, std::memory_order_acq_rel)) return true;
  return false;
}

tresult PluginFactory::getFactoryInfo(PFactoryInfo* info) {
  if (!info) return kInvalidArgument;
  copyAscii(info->vendor, 64, mDescription.factoryVendor);
  copyAscii(info->url, 256, mDescription.factoryUrl);
  copyAscii(info->email, 128, mDescription.factoryEmail);
  info->flags = mDescription.factoryFlags;
  return kResultOk;
}

tresult PluginFactory::getClassInfo(int32 index, PClassInfo* info) {
  if (index != 0 || !info) return kInvalidArgument;
  std::memcpy(info->cid, mClassId.bytes, 16);
  info->cardinality = mDescription.cardinality;
  copyAscii(info->category, 32, mDescription.category);
  copyAscii(info->name, 64, mDescription.className);
  return kResultOk;
}

tresult PluginFactory::getClassInfo2(int32 index, PClassInfo2* info) {
  if (index != 0 || !info) return kInvalidArgument;
  std::memcpy(info->cid, mClassId.bytes, 16);
  info->cardinality = mDescription.cardinality;
  copyAscii(info->category, 32, mDescription.category);
  copyAscii(info->name, 64, mDescription.className);
  info->classFlags = mDescription.classFlags;
  copyAscii(info->subCategories, 128, mDescription.subCategories);
  copyAscii(info->vendor, 64, mDescription.classVendor);
  copyAscii(info->version, 64, mDescription.classVersion);
  copyAscii(info->sdkVersion, 64, mDescription.sdkVersion);
  return kResultOk;
}

// The sizes given to copyUtf16 count 16-bit units, not bytes: name holds 64 units in 128 bytes.
// The category and subcategories stay 8-bit in this structure too.
tresult PluginFactory::getClassInfoUnicode(int32 index, PClassInfoW* info) {
  if (index != 0 || !info) return kInvalidArgument;
  std::memcpy(info->cid, mClassId.bytes, 16);
  info->cardinality = mDescription.cardinality;
  copyAscii(info->category, 32, mDescription.category);
  copyUtf16(info->name, 64, mDescription.className);
  info->classFlags = mDescription.classFlags;
  copyAscii(info->subCategories, 128, mDescription.subCategories);
  copyUtf16(info->vendor, 64, mDescription.classVendor);
  copyUtf16(info->version, 64, mDescription.classVersion);
  copyUtf16(info->sdkVersion, 64, mDescription.sdkVersion);
  return kResultOk;
}

tresult PluginFactory::createInstance(FIDString cid, FIDString iid, void** obj) {
  if (!obj) return kInvalidArgument;
  *obj = nullptr;
  if (!cid || !iid) return kInvalidArgument;
  if (!mClassId.matches(cid)) return kNoInterface;
  SingleComponent* component = nullptr;
  // The component's constructor also throws bad_alloc when the plug-in maker returns null, so that
  // case ends as kOutOfMemory as well.
  try {
    component = new SingleComponent(mDescription.createPlugin);
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  // The new component starts with one reference. A successful query makes it two and the release
  // below leaves one; a failed query leaves one, so the release destroys the component and obj
  // stays null.
  const tresult r = component->queryInterface(iid, obj);
  component->release();  // the host's reference, if any, is the one queryInterface added
  return r;
}

tresult PluginFactory::setHostContext(FUnknown* context) {
  // Taking the new reference first keeps the context alive when the host passes the one already
  // held.
  if (context) context->addRef();
  if (mHostContext) mHostContext->release();
  mHostContext = context;
  return kResultOk;
}

}  // namespace vst3
