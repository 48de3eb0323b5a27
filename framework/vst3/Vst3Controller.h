#pragma once
// IEditController, parameter information and the host's component handler.

#include "framework/vst3/Vst3Component.h"
#include "framework/vst3/Vst3Processor.h"

#pragma pack(push, 16)

namespace vst3 {

using UnitID = int32;
inline constexpr UnitID kRootUnitId = 0;
inline constexpr ParamID kNoParamId = 0xFFFFFFFFu;

enum ParameterFlags : int32 {
  kNoFlags = 0,
  kCanAutomate = 0x1,
  kIsReadOnly = 0x2,
  kIsWrapAround = 0x4,
  kIsList = 0x8,
  kIsHidden = 0x10,
  kIsProgramChange = 0x8000,
  kIsBypass = 0x10000,
};

struct ParameterInfo {
  ParamID id;
  String128 title;
  String128 shortTitle;
  String128 units;
  int32 stepCount;  // 0 continuous, N: N + 1 states
  ParamValue defaultNormalizedValue;
  UnitID unitId;
  int32 flags;
};
static_assert(sizeof(ParameterInfo) == 792 && offsetof(ParameterInfo, stepCount) == 772 &&
              offsetof(ParameterInfo, defaultNormalizedValue) == 776);

enum RestartFlags : int32 {
  kReloadComponent = 0x1,
  kIoChanged = 0x2,
  kParamValuesChanged = 0x4,
  kLatencyChanged = 0x8,
  kParamTitlesChanged = 0x10,
};

class IPlugView;

// Host object; every call from the plug-in on the UI thread, never from the audio thread.
class IComponentHandler : public FUnknown {
 public:
  static constexpr Uid iid = Uid::fromWords(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);
  virtual tresult beginEdit(ParamID id) = 0;
  virtual tresult performEdit(ParamID id, ParamValue valueNormalized) = 0;
  virtual tresult endEdit(ParamID id) = 0;
  virtual tresult restartComponent(int32 flags) = 0;
};

// Optional host object, by queryInterface on the component handler; UI thread.
class IComponentHandler2 : public FUnknown {
 public:
  static constexpr Uid iid = Uid::fromWords(0xF040B4B3, 0xA36045EC, 0xABCDC045, 0xB4D5A2CC);
  virtual tresult setDirty(TBool state) = 0;
  virtual tresult requestOpenEditor(FIDString name) = 0;
  virtual tresult startGroupEdit() = 0;
  virtual tresult finishGroupEdit() = 0;
};

// Every method on the UI thread. setState/getState here are the controller's own state; they
// sit in different slots from IComponent's pair of the same signature, hence the own names.
class IEditController : public IPluginBase {
 public:
  static constexpr Uid iid = Uid::fromWords(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);
  // The component's state, just applied by IComponent::setState: mirror it.
  virtual tresult setComponentState(IBStream* state) = 0;
  virtual tresult setEditorState(IBStream* state) = 0;
  virtual tresult getEditorState(IBStream* state) = 0;
  virtual int32 getParameterCount() = 0;
  virtual tresult getParameterInfo(int32 paramIndex, ParameterInfo& info) = 0;
  virtual tresult getParamStringByValue(ParamID id, ParamValue valueNormalized,
                                        String128 string) = 0;
  virtual tresult getParamValueByString(ParamID id, TChar* string,
                                        ParamValue& valueNormalized) = 0;
  virtual ParamValue normalizedParamToPlain(ParamID id, ParamValue valueNormalized) = 0;
  virtual ParamValue plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;
  virtual ParamValue getParamNormalized(ParamID id) = 0;
  // The host sets a value (automation, generic editor): never echo it back as an edit.
  virtual tresult setParamNormalized(ParamID id, ParamValue value) = 0;
  // Keep a reference to the new handler, release the old one; null clears.
  virtual tresult setComponentHandler(IComponentHandler* handler) = 0;
  // "editor" gives a new view with one reference; null for anything else or no editor.
  virtual IPlugView* createView(FIDString name) = 0;
};

}  // namespace vst3

#pragma pack(pop)
