#include "framework/vst3/Vst3SingleComponent.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "framework/plug/EditorState.h"
#include "framework/plug/BypassText.h"

#include "framework/vst3/Vst3EditorView.h"
#include "framework/vst3/Vst3Strings.h"

namespace vst3 {

namespace {

// Plug-ins are made one at a time in the whole process.
std::mutex& creationLock() {
  static std::mutex m;
  return m;
}

// The set-up a plug-in runs with until the host calls setupProcessing, and again after terminate.
constexpr ProcessSetup kCreatedSetup{kRealtime, kSample32, 1024, 44100.0};

Sample32** channels32(AudioBusBuffers& b) { return b.channelBuffers32; }
Sample64** channels64(AudioBusBuffers& b) { return b.channelBuffers64; }

// Bit c set for each present output channel that holds only zeros.
template <typename Sample>
uint64 silentChannels(Sample* const* out, int nOut, int frames) {
  // Example: with two channels where only channel 1 is all zeros, the result is binary 10, that is
  // 2. A null channel pointer leaves its bit clear.
  uint64 flags = 0;
  for (int c = 0; c < nOut; ++c)
    if (out[c] && std::all_of(out[c], out[c] + frames, [](Sample s) { return s == Sample(0); }))
      flags |= uint64(1) << c;
  return flags;
}

// Reads at most `want` bytes (streams may deliver less per call); the chunk holds what came.
void readUpTo(IBStream* stream, IByteChunk& chunk, int want) {
  chunk.Resize(want);
  int got = 0;
  while (got < want) {
    int32 n = 0;
    // Stopping on zero bytes as well as on an error keeps a stream at its end from looping
    // forever.
    if (stream->read(chunk.GetData() + got, want - got, &n) != kResultOk || n <= 0) break;
    // The clamp keeps got within the chunk even if a stream reports more bytes than were asked
    // for.
    got += std::min(n, want - got);
  }
  chunk.Resize(got);
}

// A stream may take less than offered: for 100 bytes of which 60 are accepted, the next call
// offers the 40 from offset 60. A call that accepts nothing counts as a failure.
tresult writeAll(IBStream* stream, const IByteChunk& chunk) {
  int done = 0;
  while (done < chunk.Size()) {
    int32 n = 0;
    // The stream's write takes a non-const pointer, hence the cast.
    void* from = const_cast<uint8_t*>(chunk.GetData() + done);
    if (stream->write(from, chunk.Size() - done, &n) != kResultOk || n <= 0) return kResultFalse;
    done += n;
  }
  return kResultOk;
}

}  // namespace

SingleComponent::SingleComponent(PlugMaker makePlug) : mMakePlug(makePlug) {
  // Must come first: makeConnectedPlug reads the sample rate and block size from mSetup.
  resetToCreated();
  mPlug = makeConnectedPlug();
}

std::unique_ptr<IPlug> SingleComponent::makeConnectedPlug() {
  std::unique_ptr<IPlug> plug;
  {
    // The lock covers only the maker call; connecting the new plug-in touches nothing shared
    // between components.
    const std::lock_guard<std::mutex> lock(creationLock());
    plug = mMakePlug();
  }
  // A null result is reported like a failed allocation, so callers handle one kind of failure and
  // mPlug is never set to null here.
  if (!plug) throw std::bad_alloc();
  plug->SetHostCallback(this);
  plug->SetSampleRate(mSetup.sampleRate);
  plug->SetBlockSize(mSetup.maxSamplesPerBlock);
  return plug;
}

// Resets the component's own state only. The plug-in keeps its values after terminate until the
// next initialize replaces it.
void SingleComponent::resetToCreated() {
  mActive = false;
  mProcessing = false;
  mArrangement = speaker::kStereo;
  mBusActive[0] = mBusActive[1] = false;
  mSetup = kCreatedSetup;
  for (auto& edited : mEditedInUI) edited.store(false, std::memory_order_relaxed);
}

SingleComponent::~SingleComponent() {
  // Disconnect the plug-in first, so that it no longer holds a pointer to this object while the
  // rest is torn down.
  mPlug->SetHostCallback(nullptr);
  if (mHandler) mHandler->release();
  if (mHostContext) mHostContext->release();
}

// ---- FUnknown

tresult SingleComponent::queryInterface(const TUID queried, void** obj) {
  if (!obj) return kInvalidArgument;
  *obj = nullptr;
  if (!queried) return kInvalidArgument;
  // The object has several FUnknown bases at different addresses. Answering FUnknown always
  // through IComponent gives hosts one stable identity to compare, and each cast below selects the
  // base whose method table the caller expects.
  if (FUnknown::iid.matches(queried) || IPluginBase::iid.matches(queried) ||
      IComponent::iid.matches(queried))
    *obj = static_cast<IComponent*>(this);
  else if (IAudioProcessor::iid.matches(queried))
    *obj = static_cast<IAudioProcessor*>(this);
  else if (IEditController::iid.matches(queried))
    *obj = static_cast<IEditController*>(this);
  else if (IProcessContextRequirements::iid.matches(queried))
    *obj = static_cast<IProcessContextRequirements*>(this);
  else
    return kNoInterface;
  addRef();
  return kResultOk;
}

uint32 SingleComponent::addRef() { return mRefCount.add(); }

uint32 SingleComponent::release() {
  const uint32 n = mRefCount.drop();
  if (n == 0) delete this;
  return n;
}

// ---- IPluginBase

tresult SingleComponent::initialize(FUnknown* context) {
  // Hosts may initialise through both interfaces: only the first call counts.
  if (mInitialized) return kResultFalse;
  // The first initialize uses the plug-in the constructor made; only later ones need a
  // replacement.
  if (mPlugUsed) {
    // After a terminate: a plug-in as new, so nothing of the earlier session (values, sound,
    // engine state) carries over.
    std::unique_ptr<IPlug> fresh;
    // The replacement is built before anything is changed, so running out of memory leaves the old
    // plug-in connected and the component uninitialised.
    try {
      fresh = makeConnectedPlug();
    } catch (const std::bad_alloc&) {
      return kOutOfMemory;
    }
    mPlug->SetHostCallback(nullptr);
    // A view the host has not released yet still points at the old plug-in.
    if (mLiveViews > 0) mRetiredPlugs.push_back(std::move(mPlug));
    mPlug = std::move(fresh);
  }
  // Add before release, in case the host passes the same context again.
  if (context) context->addRef();
  if (mHostContext) mHostContext->release();
  mHostContext = context;
  mInitialized = true;
  mPlugUsed = true;
  mPlug->OnHostInitialized();
  return kResultOk;
}

tresult SingleComponent::terminate() {
  // Hosts may terminate through both interfaces: a second call finds nothing to do.
  if (!mInitialized) return kResultOk;
  if (mHandler) {
    mHandler->release();
    mHandler = nullptr;
  }
  if (mHostContext) {
    mHostContext->release();
    mHostContext = nullptr;
  }
  // The editor goes with the plug-in's session (a host should have closed it already).
  if (mView && mView->isAttached()) mView->removed();
  // Also drops the host's set-up and arrangement, so a host that initialises again has to
  // negotiate them again.
  resetToCreated();
  mInitialized = false;
  return kResultOk;
}

// ---- IComponent

tresult SingleComponent::getControllerClassId(TUID) { return kNotImplemented; }

tresult SingleComponent::setIoMode(IoMode) { return kResultOk; }

int32 SingleComponent::getBusCount(MediaType type, BusDirection dir) {
  // One audio bus in each direction; every other media type, events included, has none.
  return type == kAudio && (dir == kInput || dir == kOutput) ? 1 : 0;
}

tresult SingleComponent::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) {
  if (type != kAudio || (dir != kInput && dir != kOutput) || index != 0) return kInvalidArgument;
  bus.mediaType = kAudio;
  bus.direction = dir;
  bus.channelCount = busChannels();
  copyUtf16(bus.name, 128, dir == kInput ? "Input" : "Output");
  bus.busType = kMain;
  bus.flags = kDefaultActive;
  return kResultOk;
}

tresult SingleComponent::getRoutingInfo(RoutingInfo&, RoutingInfo&) { return kNotImplemented; }

tresult SingleComponent::activateBus(MediaType type, BusDirection dir, int32 index, TBool state) {
  if (type != kAudio || (dir != kInput && dir != kOutput) || index != 0) return kInvalidArgument;
  // dir is the array index here, so the check above has to come first.
  mBusActive[dir] = state != 0;
  return kResultOk;
}

tresult SingleComponent::setActive(TBool state) {
  if (state) {
    // A repeated activation returns early and does not clear the running sound.
    if (mActive) return kResultOk;
    if (!mInitialized) return kNotInitialized;
    try {
      // The engine is reset before mActive is set, so process puts out silence until the reset is
      // complete, and a failed reset leaves the component inactive.
      mPlug->ResetFromHost();
    } catch (const std::bad_alloc&) {
      return kOutOfMemory;
    }
    mActive = true;
  } else {
    mProcessing = false;
    mActive = false;
  }
  return kResultOk;
}

// Shared by setState and setComponentState. A null stream, a refused state and a lack of memory
// give different results, because setComponentState forgives only the refused state.
tresult SingleComponent::restoreFrom(IBStream* stream) {
  if (!stream) return kInvalidArgument;
  try {
    // Read what the state can hold and no more: the stream may be a window into a larger
    // file, and a longer stream (a future version) keeps its extra bytes to itself.
    IByteChunk chunk;
    readUpTo(stream, chunk, mPlug->HostStateSize());
    return mPlug->RestoreHostState(chunk) ? kResultOk : kResultFalse;
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
}

tresult SingleComponent::setState(IBStream* state) { return restoreFrom(state); }

tresult SingleComponent::getState(IBStream* state) {
  if (!state) return kInvalidArgument;
  try {
    IByteChunk chunk;
    if (!mPlug->SaveHostState(chunk)) return kInternalError;
    return writeAll(state, chunk);
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
}

// ---- IAudioProcessor

tresult SingleComponent::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                            SpeakerArrangement* outputs, int32 numOuts) {
  // Only mono to mono and stereo to stereo are accepted. A mono input with a stereo output,
  // 0x80000 against 0x3, is refused and mArrangement stays as it was.
  if (numIns != 1 || numOuts != 1 || !inputs || !outputs) return kResultFalse;
  if (mActive) return kResultFalse;
  const SpeakerArrangement in = inputs[0], out = outputs[0];
  if (in != out || (in != speaker::kStereo && in != speaker::kMono)) return kResultFalse;
  mArrangement = in;
  return kResultTrue;
}

tresult SingleComponent::getBusArrangement(int32 dir, int32 index, SpeakerArrangement& arr) {
  if ((dir != kInput && dir != kOutput) || index != 0) return kInvalidArgument;
  arr = mArrangement;
  return kResultOk;
}

tresult SingleComponent::canProcessSampleSize(int32 size) {
  return size == kSample32 || size == kSample64 ? kResultTrue : kResultFalse;
}

uint32 SingleComponent::getLatencySamples() {
  // Without the lower bound, a latency of -1 would become 4294967295 after the cast.
  return static_cast<uint32>(std::max(0, mPlug->GetLatency()));
}

tresult SingleComponent::setupProcessing(ProcessSetup& setup) {
  if (!mInitialized) return kNotInitialized;
  if (mActive) return kResultFalse;  // only while inactive: the engine may be reallocated
  if (setup.symbolicSampleSize != kSample32 && setup.symbolicSampleSize != kSample64)
    return kInvalidArgument;
  // The rate is checked before anything is stored, so a refused set-up leaves the previous one in
  // force.
  if (!mPlug->AcceptsSampleRate(setup.sampleRate)) return kInvalidArgument;
  mSetup = setup;
  mPlug->SetSampleRate(setup.sampleRate);
  mPlug->SetBlockSize(setup.maxSamplesPerBlock);
  try {
    // The new rate and block size must already be set, since the reset prepares the engine for
    // them.
    mPlug->ResetFromHost();
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  return kResultOk;
}

tresult SingleComponent::setProcessing(TBool state) {
  if (!mActive) return kResultFalse;
  // The exchange yields the previous state, so only a real change from running to stopped clears
  // the engine; a repeated stop does nothing.
  const bool was = mProcessing.exchange(state != 0);
  if (was && !state) mPlug->ResetFromHost();  // same rate: clears, never allocates
  return kResultOk;
}

void SingleComponent::applyInputChanges(IParameterChanges* changes) {
  if (!changes) return;
  const int32 count = changes->getParameterCount();
  for (int32 q = 0; q < count; ++q) {
    IParamValueQueue* queue = changes->getParameterData(q);
    if (!queue) continue;
    const int32 points = queue->getPointCount();
    if (points <= 0) continue;
    // The last point holds for the whole block.
    int32 offset = 0;
    ParamValue value = 0.0;
    if (queue->getPoint(points - 1, offset, value) != kResultOk || !std::isfinite(value)) continue;
    value = std::clamp(value, 0.0, 1.0);
    const ParamID id = queue->getParameterId();
    if (isParam(id)) {
      IParam& param = *mPlug->GetParam(static_cast<int>(id));
      // A host's single-precision copy of what the parameter holds changes nothing.
      if (param.IsHostEcho(value)) continue;
      param.SetNormalized(value);
      mPlug->OnParamChange(static_cast<int>(id));
    } else if (id == kBypassParamId) {
      mPlug->SetBypassed(value >= 0.5);
    }
  }
}

// Reports editor edits through the output queues. It runs after applyInputChanges, so when the
// host automates the same parameter in this block, the value sent is the one the host just set.
void SingleComponent::flushEditsToHost(IParameterChanges* changes) {
  const int n = std::min(mPlug->NParams(), kMaxParams);
  for (int i = 0; i < n; ++i) {
    // A plain load keeps the common case, nothing edited, free of an atomic write for each
    // parameter.
    if (!mEditedInUI[i].load(std::memory_order_relaxed)) continue;
    // The flag is cleared before the value is read, so an edit arriving in between sets it again
    // and goes out with the next block. Without an output list the flag is still cleared, and that
    // edit is not sent from here.
    if (!mEditedInUI[i].exchange(false, std::memory_order_acq_rel) || !changes) continue;
    int32 index = 0;
    const ParamID id = static_cast<ParamID>(i);
    if (IParamValueQueue* queue = changes->addParameterData(id, index))
      queue->addPoint(0, mPlug->GetParam(i)->GetNormalized(), index);
  }
}

// One body for both sample sizes; the channels function picks the matching member of the buffer
// union. Missing buses or channel arrays count as zero channels.
template <typename Sample>
void SingleComponent::processAudio(ProcessData& data, Sample** (*channels)(AudioBusBuffers&)) {
  const int maxChannels = busChannels();
  int nIn = 0, nOut = 0;
  Sample** in = nullptr;
  Sample** out = nullptr;
  if (data.numInputs > 0 && data.inputs) {
    in = channels(data.inputs[0]);
    // Keeps the count within the current arrangement: a host that offers 6 channels when
    // busChannels() is 2 has only the first 2 used.
    nIn = in ? std::clamp(data.inputs[0].numChannels, 0, maxChannels) : 0;
  }
  if (data.numOutputs > 0 && data.outputs) {
    out = channels(data.outputs[0]);
    nOut = out ? std::clamp(data.outputs[0].numChannels, 0, maxChannels) : 0;
    // Cleared up front, so a bus without usable channels does not keep an old flag.
    data.outputs[0].silenceFlags = 0;
  }
  if (!mActive) {
    // Out of order: silence, never a crash.
    for (int c = 0; c < nOut; ++c)
      if (out[c]) std::fill(out[c], out[c] + data.numSamples, Sample(0));
  } else {
    mPlug->ProcessBuffers(in, nIn, out, nOut, data.numSamples);
  }
  // Hosts may skip silent channels downstream; a wrong "silent" would lose sound, so only
  // channels that really are all zeros are flagged.
  if (nOut > 0) data.outputs[0].silenceFlags = silentChannels(out, nOut, data.numSamples);
}

tresult SingleComponent::process(ProcessData& data) {
  // This must be known before the buffers are touched, as it decides which union member is valid.
  if (data.symbolicSampleSize != kSample32 && data.symbolicSampleSize != kSample64)
    return kInvalidArgument;
  if (data.numSamples < 0) return kInvalidArgument;
  // Changes are applied before the audio so this block already uses them, and before the length
  // test so that calls with no samples still deliver them.
  applyInputChanges(data.inputParameterChanges);
  flushEditsToHost(data.outputParameterChanges);
  if (data.numSamples == 0) return kResultOk;  // a parameter flush
  if (data.symbolicSampleSize == kSample32)
    processAudio<Sample32>(data, channels32);
  else
    processAudio<Sample64>(data, channels64);
  // An inactive component has filled the output with silence by now but still reports that it was
  // called out of order.
  return mActive ? kResultOk : kNotInitialized;
}

uint32 SingleComponent::getTailSamples() {
  const int64 tail = mPlug->GetTailSize();
  // The top value is reserved for an infinite tail, so a very long finite one stops at 4294967294.
  // Negative tails become 0.
  return static_cast<uint32>(std::clamp<int64>(tail, 0, static_cast<int64>(kInfiniteTail) - 1));
}

// ---- IEditController

tresult SingleComponent::setComponentState(IBStream* state) {
  if (!state) return kInvalidArgument;
  // Component and controller share one set of values, already restored by setState; a stream
  // that holds a state (a host that only informs the controller) is applied again, an empty one
  // leaves everything in sync as it is.
  const tresult r = restoreFrom(state);
  // Only a state that could not be restored is turned into success; a null stream and a lack of
  // memory are still reported.
  return r == kResultFalse ? kResultOk : r;
}

tresult SingleComponent::setEditorState(IBStream* state) {
  // The editor's record is a convenience: anything unreadable (no stream, empty, short, a
  // foreign or future record) gives the defaults and is never an error to the host.
  EditorState restored;
  bool ok = false;
  // A failed allocation leaves ok false, so it ends in the defaults like an unreadable record.
  if (state) {
    try {
      IByteChunk chunk;
      readUpTo(state, chunk, kEditorStateBytes);
      ok = ReadEditorState(chunk.GetData(), chunk.Size(), restored);
    } catch (const std::bad_alloc&) {
    }
  }
  if (ok)
    mPlug->SetEditorState(restored);
  else
    mPlug->ResetEditorState();
  // An editor that already exists takes over the new state at once.
  if (mView) mView->applyEditorState();
  return kResultOk;
}

tresult SingleComponent::getEditorState(IBStream* state) {
  if (!state) return kInvalidArgument;
  try {
    IByteChunk chunk;
    WriteEditorState(mPlug->GetEditorState(), chunk);
    return writeAll(state, chunk);
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
}

// The extra entry is the bypass switch, which is not among the plug-in's own parameters.
int32 SingleComponent::getParameterCount() { return mPlug->NParams() + 1; }

tresult SingleComponent::getParameterInfo(int32 paramIndex, ParameterInfo& info) {
  if (paramIndex < 0 || paramIndex > mPlug->NParams()) return kInvalidArgument;
  info = ParameterInfo{};
  info.unitId = kRootUnitId;
  if (paramIndex == mPlug->NParams()) {
    info.id = kBypassParamId;
    copyUtf16(info.title, 128, "Bypass");
    copyUtf16(info.shortTitle, 128, "Bypass");
    copyUtf16(info.units, 128, "");
    info.stepCount = 1;
    info.defaultNormalizedValue = 0.0;
    info.flags = kCanAutomate | kIsBypass;
    return kResultOk;
  }
  const IParam& p = *mPlug->GetParam(paramIndex);
  info.id = static_cast<ParamID>(paramIndex);
  copyUtf16(info.title, 128, p.GetName());
  copyUtf16(info.shortTitle, 128, p.GetName());
  // The value texts carry their units (hosts such as Ardour show them as they are), so
  // hosts that print the units field beside a text would show the unit twice.
  copyUtf16(info.units, 128, "");
  info.stepCount = p.NumSteps();
  info.defaultNormalizedValue = p.GetDefault(true);
  info.flags = (p.GetCanAutomate() ? kCanAutomate : 0) |
               (p.GetStepped() && p.NDisplayTexts() > 0 ? kIsList : 0);
  return kResultOk;
}

tresult SingleComponent::getParamStringByValue(ParamID id, ParamValue n, String128 string) {
  if (!string || !std::isfinite(n)) return kInvalidArgument;
  n = std::clamp(n, 0.0, 1.0);
  try {
    if (id == kBypassParamId) {
      copyUtf16(string, 128, BypassText(n >= 0.5));
      return kResultOk;
    }
    if (!isParam(id)) return kInvalidArgument;
    const IParam& p = *mPlug->GetParam(static_cast<int>(id));
    copyUtf16(string, 128, p.GetHostText(p.FromNormalized(n)).c_str());
    return kResultOk;
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
}

tresult SingleComponent::getParamValueByString(ParamID id, TChar* string, ParamValue& n) {
  if (!string) return kInvalidArgument;
  try {
    const std::string text = toUtf8(string);
    if (id == kBypassParamId) {
      bool on = false;
      if (!BypassTextToValue(text, on)) return kResultFalse;
      n = on ? 1.0 : 0.0;
      return kResultOk;
    }
    if (!isParam(id)) return kInvalidArgument;
    const IParam& p = *mPlug->GetParam(static_cast<int>(id));
    double plain = 0.0;
    if (!p.HostTextToValue(text, plain)) return kResultFalse;
    n = p.ToNormalized(plain);
    return kResultOk;
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
}

ParamValue SingleComponent::normalizedParamToPlain(ParamID id, ParamValue n) {
  // The bypass snaps to 0 or 1, and an unknown ID gets its value back unchanged. Nothing is
  // clamped here, unlike in setParamNormalized.
  if (!isParam(id)) return id == kBypassParamId ? (n >= 0.5 ? 1.0 : 0.0) : n;
  return mPlug->GetParam(static_cast<int>(id))->FromNormalized(n);
}

ParamValue SingleComponent::plainParamToNormalized(ParamID id, ParamValue plain) {
  if (!isParam(id)) return id == kBypassParamId ? (plain >= 0.5 ? 1.0 : 0.0) : plain;
  return mPlug->GetParam(static_cast<int>(id))->ToNormalized(plain);
}

ParamValue SingleComponent::getParamNormalized(ParamID id) {
  if (id == kBypassParamId) return mPlug->GetBypassed() ? 1.0 : 0.0;
  if (!isParam(id)) return 0.0;
  return mPlug->GetParam(static_cast<int>(id))->GetNormalized();
}

tresult SingleComponent::setParamNormalized(ParamID id, ParamValue value) {
  if (!std::isfinite(value)) return kInvalidArgument;
  value = std::clamp(value, 0.0, 1.0);
  if (id == kBypassParamId) {
    mPlug->SetBypassed(value >= 0.5);
    return kResultOk;
  }
  if (!isParam(id)) return kInvalidArgument;
  const int idx = static_cast<int>(id);
  IParam& param = *mPlug->GetParam(idx);
  // Hosts echo every edit and recall back at single precision (some more than once, after
  // the gesture has ended): that is no change, and the sound keeps its name and exact value.
  if (param.IsHostEcho(value)) return kResultOk;
  param.SetNormalized(value);
  mPlug->OnParamChange(idx);
  mPlug->OnParamChangeUI(idx, kHost);
  return kResultOk;
}

tresult SingleComponent::setComponentHandler(IComponentHandler* handler) {
  // Setting the same handler again leaves the reference count untouched. A null handler is
  // accepted and just releases the old one.
  if (handler == mHandler) return kResultOk;
  if (handler) handler->addRef();
  if (mHandler) mHandler->release();
  mHandler = handler;
  return kResultOk;
}

IPlugView* SingleComponent::createView(FIDString name) {
  if (!name || std::strcmp(name, kEditorViewType) != 0) return nullptr;
  if (!mPlug->HasUI() || !mPlug->mMakeGraphicsFunc) return nullptr;
  try {
    // The view keeps using the plug-in it was made with, so initialize retires that plug-in
    // instead of destroying it while mLiveViews is above zero. The callback undoes this: it clears
    // mView only if that is still this view, because a newer one may have taken its place, and
    // frees the retired plug-ins once no view is left.
    auto* view = new EditorView(*mPlug, static_cast<IEditController*>(this), [this](EditorView* v) {
      if (mView == v) mView = nullptr;
      if (--mLiveViews == 0) mRetiredPlugs.clear();
    }, mHostContext);
    // Counted only after construction succeeded, so a failed allocation leaves the count correct.
    ++mLiveViews;
    mView = view;
    return view;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// ---- edits from the editor

void SingleComponent::BeginEdit(int paramIdx) {
  if (mHandler) mHandler->beginEdit(static_cast<ParamID>(paramIdx));
}

// Sends the edit to the handler at once and flags it for flushEditsToHost, even when no handler is
// set. Only the index is kept: the audio side later sends the parameter's value at that moment,
// not normalizedValue.
void SingleComponent::PerformEdit(int paramIdx, double normalizedValue) {
  if (mHandler) mHandler->performEdit(static_cast<ParamID>(paramIdx), normalizedValue);
  // Guards the fixed-size flag array; an index outside it still reaches the handler but is not
  // sent through process.
  if (paramIdx >= 0 && paramIdx < kMaxParams)
    mEditedInUI[paramIdx].store(true, std::memory_order_release);
}

void SingleComponent::EndEdit(int paramIdx) {
  if (mHandler) mHandler->endEdit(static_cast<ParamID>(paramIdx));
}

}  // namespace vst3
