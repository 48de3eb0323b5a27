#pragma once
// One object that is the host's component, audio processor and edit controller, driving a
// framework plug-in (IPlug). createView gives the editor view when the plug-in has an editor.
//
// Life cycle: created -> initialised -> set up -> active -> processing, and back. terminate
// returns to "created" from anywhere; a later initialize starts again with a fresh plug-in,
// exactly as a new object would. Calls out of sequence answer a result code and change
// nothing.

#include <array>
#include <atomic>
#include <memory>
#include <vector>

#include "framework/plug/IHostCallback.h"
#include "framework/plug/IPlug.h"
#include "framework/vst3/Vst3Component.h"
#include "framework/vst3/Vst3Controller.h"
#include "framework/vst3/Vst3Processor.h"
#include "framework/vst3/Vst3RefCount.h"

namespace vst3 {

class EditorView;

// The host's bypass switch: outside the plug-in's own parameter ids.
inline constexpr ParamID kBypassParamId = 1000;

class SingleComponent final : public IComponent,
                              public IAudioProcessor,
                              public IEditController,
                              public IProcessContextRequirements,
                              private IHostCallback {
 public:
  using PlugMaker = std::unique_ptr<IPlug> (*)();
  // Makes its plug-in with `makePlug` (under a process-wide lock), again for every initialize
  // that follows a terminate. The object starts with one reference, owned by the caller.
  // Throws std::bad_alloc when the plug-in cannot be made.
  explicit SingleComponent(PlugMaker makePlug);
  SingleComponent(const SingleComponent&) = delete;
  SingleComponent& operator=(const SingleComponent&) = delete;

  // FUnknown
  tresult queryInterface(const TUID queried, void** obj) override;
  uint32 addRef() override;
  uint32 release() override;

  // IPluginBase
  tresult initialize(FUnknown* context) override;
  tresult terminate() override;

  // IComponent
  tresult getControllerClassId(TUID classId) override;
  tresult setIoMode(IoMode mode) override;
  int32 getBusCount(MediaType type, BusDirection dir) override;
  tresult getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) override;
  tresult getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) override;
  tresult activateBus(MediaType type, BusDirection dir, int32 index, TBool state) override;
  tresult setActive(TBool state) override;
  tresult setState(IBStream* state) override;
  tresult getState(IBStream* state) override;

  // IAudioProcessor
  tresult setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                             int32 numOuts) override;
  tresult getBusArrangement(int32 dir, int32 index, SpeakerArrangement& arr) override;
  tresult canProcessSampleSize(int32 symbolicSampleSize) override;
  uint32 getLatencySamples() override;
  tresult setupProcessing(ProcessSetup& setup) override;
  tresult setProcessing(TBool state) override;
  tresult process(ProcessData& data) override;
  uint32 getTailSamples() override;

  // IProcessContextRequirements
  uint32 getProcessContextRequirements() override { return 0; }

  // IEditController
  tresult setComponentState(IBStream* state) override;
  tresult setEditorState(IBStream* state) override;
  tresult getEditorState(IBStream* state) override;
  int32 getParameterCount() override;
  tresult getParameterInfo(int32 paramIndex, ParameterInfo& info) override;
  tresult getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) override;
  tresult getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) override;
  ParamValue normalizedParamToPlain(ParamID id, ParamValue valueNormalized) override;
  ParamValue plainParamToNormalized(ParamID id, ParamValue plainValue) override;
  ParamValue getParamNormalized(ParamID id) override;
  tresult setParamNormalized(ParamID id, ParamValue value) override;
  tresult setComponentHandler(IComponentHandler* handler) override;
  IPlugView* createView(FIDString name) override;

  IPlug& plug() { return *mPlug; }

 private:
  ~SingleComponent();

  // IHostCallback: editor gestures go to the host's component handler, and each value also
  // to the host as an output parameter change of the next processed block.
  void BeginEdit(int paramIdx) override;
  void PerformEdit(int paramIdx, double normalizedValue) override;
  void EndEdit(int paramIdx) override;

  // A new plug-in connected to this object, under the creation lock.
  std::unique_ptr<IPlug> makeConnectedPlug();
  // The wrapper's own settings as a new object has them.
  void resetToCreated();

  template <typename Sample>
  void processAudio(ProcessData& data, Sample** (*channels)(AudioBusBuffers&));
  void applyInputChanges(IParameterChanges* changes);
  void flushEditsToHost(IParameterChanges* changes);
  tresult restoreFrom(IBStream* stream);
  int busChannels() const { return speaker::channelCount(mArrangement); }
  bool isParam(ParamID id) const { return id < static_cast<ParamID>(mPlug->NParams()); }

  // Parameters edited in the editor since the last processed block (set by the UI thread,
  // taken by the audio thread): the host hears each one's latest value as an output change.
  static constexpr int kMaxParams = 64;
  std::array<std::atomic<bool>, kMaxParams> mEditedInUI{};

  RefCount mRefCount;
  PlugMaker mMakePlug;
  std::unique_ptr<IPlug> mPlug;
  IComponentHandler* mHandler = nullptr;
  // What the host initialised us with (referenced until terminate); views look for a run
  // loop there when the frame has none.
  FUnknown* mHostContext = nullptr;
  // The newest view made by createView, while it exists, and how many exist (UI thread).
  EditorView* mView = nullptr;
  int mLiveViews = 0;
  // Plug-ins replaced by a fresh one while views made for them were still held.
  std::vector<std::unique_ptr<IPlug>> mRetiredPlugs;
  bool mInitialized = false;
  bool mPlugUsed = false;  // initialised before: the next initialize needs a fresh plug-in
  std::atomic<bool> mActive{false};
  std::atomic<bool> mProcessing{false};
  SpeakerArrangement mArrangement = speaker::kStereo;
  bool mBusActive[2] = {false, false};
  ProcessSetup mSetup{};
};

}  // namespace vst3
