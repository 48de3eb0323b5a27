#pragma once
// IPluginBase and IComponent: the plug-in object's life cycle, buses and state.

#include "framework/vst3/Vst3Base.h"
#include "framework/vst3/Vst3Stream.h"

#pragma pack(push, 16)

namespace vst3 {

using MediaType = int32;
using BusDirection = int32;
using BusType = int32;
using IoMode = int32;

enum MediaTypes : int32 { kAudio = 0, kEvent = 1 };
enum BusDirections : int32 { kInput = 0, kOutput = 1 };
enum BusTypes : int32 { kMain = 0, kAux = 1 };
enum BusFlags : uint32 { kDefaultActive = 0x1, kIsControlVoltage = 0x2 };
enum IoModes : int32 { kSimple = 0, kAdvanced = 1, kOfflineProcessing = 2 };

struct BusInfo {
  MediaType mediaType;
  BusDirection direction;
  int32 channelCount;
  String128 name;
  BusType busType;
  uint32 flags;
};
static_assert(sizeof(BusInfo) == 276 && offsetof(BusInfo, busType) == 268);

struct RoutingInfo {
  MediaType mediaType;
  int32 busIndex;
  int32 channel;  // -1: all channels
};
static_assert(sizeof(RoutingInfo) == 12);

class IPluginBase : public FUnknown {
 public:
  static constexpr Uid iid = Uid::fromWords(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);
  // UI thread. The host context may offer IHostApplication. Hosts may call it twice (once
  // per interface); the second call must do nothing.
  virtual tresult initialize(FUnknown* context) = 0;
  // UI thread, before the final release; may come twice.
  virtual tresult terminate() = 0;
};

class IComponent : public IPluginBase {
 public:
  static constexpr Uid iid = Uid::fromWords(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
  // A single-component plug-in has no separate controller: kNotImplemented, buffer untouched.
  virtual tresult getControllerClassId(TUID classId) = 0;
  virtual tresult setIoMode(IoMode mode) = 0;
  // UI thread; cheap queries, no allocation.
  virtual int32 getBusCount(MediaType type, BusDirection dir) = 0;
  virtual tresult getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) = 0;
  virtual tresult getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) = 0;
  virtual tresult activateBus(MediaType type, BusDirection dir, int32 index, TBool state) = 0;
  // UI thread, never during process: the plug-in may allocate and reset here.
  virtual tresult setActive(TBool state) = 0;
  // Host control thread, possibly while the audio thread processes: no blocking the audio.
  virtual tresult setState(IBStream* state) = 0;
  virtual tresult getState(IBStream* state) = 0;
};

}  // namespace vst3

#pragma pack(pop)
