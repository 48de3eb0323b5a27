// The DSP half of the LV2 binary: descriptor, instantiate/connect/activate/run/deactivate,
// options and state:interface over a framework plug-in.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <vector>

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include "framework/lv2/Lv2Plugin.h"
#include "framework/plug/EditorState.h"

namespace lv2 {

namespace {

// Used when the host's options give neither a maximum nor a nominal block length of at least 1; a
// nominal 512 alone gives 512.
constexpr int kDefaultMaxBlock = 4096;

// Plug-ins are made one at a time in the whole process (the editor's resources are shared).
std::mutex& creationLock() {
  // A function-local static is built on first use, and that is thread-safe, so no global
  // initialisation order matters.
  static std::mutex m;
  return m;
}

// The feature array ends at a null pointer; a null array and an absent URI both give null.
const LV2_Feature* findFeature(const LV2_Feature* const* features, const char* uri) {
  for (int i = 0; features && features[i]; ++i)
    if (std::strcmp(features[i]->URI, uri) == 0) return features[i];
  return nullptr;
}

class DspInstance final : public Instance {
 public:
  // Sizes every port table once, so connect() and run() never grow them. The parameter count must
  // stay fixed afterwards, since it decides the port numbers.
  DspInstance(std::unique_ptr<IPlug> plug, LV2_URID_Map* map, const PluginDescription& d)
      : mPlug(std::move(plug)), mDescription(d) {
    const int n = mPlug->NParams();
    mParamPorts.assign(n, nullptr);
    // NaN equals nothing, so the first finite value on each port is applied, even if it is 0.
    mLastPortValue.assign(n, std::numeric_limits<float>::quiet_NaN());
    mMonitorPorts.assign(d.monitors.size(), nullptr);
    mUridChunk = map->map(map->handle, LV2_ATOM__Chunk);
    mUridEditor = map->map(map->handle, editorStateKey(d.uri).c_str());
  }

  EditorState editorState() const override { return mPlug->GetEditorState(); }
  void setEditorState(const EditorState& state) override { mPlug->SetEditorState(state); }
  // Pairs with the increment in restore(): whoever sees the new count also sees the record written
  // before it. setEditorState() leaves the count alone, so an editor's own write doesn't look like
  // a restore.
  int editorStateGeneration() const override {
    return mEditorStateGeneration.load(std::memory_order_acquire);
  }

  // Only stores the pointer; values are read or written in activate() and run(). With 10
  // parameters, ports 4 to 13 are parameters, 14 is enabled, 15 is latency and monitors start at
  // 16. Other indices are ignored.
  void connect(uint32_t port, void* data) {
    const int n = mPlug->NParams();
    const int p = static_cast<int>(port);
    if (p == kAudioInL || p == kAudioInR) mIn[p - kAudioInL] = static_cast<const float*>(data);
    else if (p == kAudioOutL || p == kAudioOutR) mOut[p - kAudioOutL] = static_cast<float*>(data);
    else if (p >= kFirstParamPort && p < kFirstParamPort + n) mParamPorts[p - kFirstParamPort] = static_cast<const float*>(data);
    else if (p == enabledPort(n)) mEnabled = static_cast<const float*>(data);
    else if (p == latencyPort(n)) mLatency = static_cast<float*>(data);
    else if (p >= firstMonitorPort(n) && p < firstMonitorPort(n) + static_cast<int>(mMonitorPorts.size()))
      mMonitorPorts[p - firstMonitorPort(n)] = static_cast<float*>(data);
  }

  void activate() {
    // The host has written the control ports by now (a restored session, a preset): the
    // engine starts from those values instead of gliding to them from the defaults.
    takeControlPorts(false);
    // Exactly 0.5 counts as enabled; an unconnected port leaves the bypass state as it was.
    if (mEnabled) mPlug->SetBypassed(!(*mEnabled >= 0.5f));
    // Comes last because takeControlPorts(false) ran no change hooks: the reset has to find the
    // parameters and bypass already set.
    mPlug->ResetFromHost();
    mActive = true;
  }

  // The plug-in keeps its state; until the next activate(), run() only writes silence to the audio
  // outputs.
  void deactivate() { mActive = false; }

  // Controls come first so this block already uses them, then latency, which may depend on them,
  // then audio, then the monitors. A call with 0 frames still does all but the audio.
  void run(uint32_t frames) {
    takeControlPorts(true);
    if (mEnabled) mPlug->SetBypassed(!(*mEnabled >= 0.5f));
    if (mLatency) *mLatency = static_cast<float>(std::max(0, mPlug->GetLatency()));
    // Limits the unsigned count before the cast, which could otherwise turn negative.
    const int n = static_cast<int>(std::min<uint32_t>(frames, std::numeric_limits<int>::max()));
    if (n > 0) {
      const float* in[2] = {mIn[0], mIn[1]};
      float* out[2] = {mOut[0], mOut[1]};
      // The processor takes null channels: an unconnected audio port is silence in, or
      // simply not written.
      if (!mActive) {
        for (float* o : out)
          if (o) std::fill(o, o + n, 0.f);
      } else {
        mPlug->ProcessBuffers(in, 2, out, 2, n);
      }
    }
    // Read after processing, so the values describe the block just finished; unconnected monitors
    // are skipped.
    for (size_t m = 0; m < mMonitorPorts.size(); ++m)
      if (mMonitorPorts[m]) *mMonitorPorts[m] = mDescription.monitors[m].read(*mPlug);
  }

  // The flags promise the host bytes without pointers that another machine can read, so the format
  // WriteEditorState() produces has to keep to that.
  LV2_State_Status save(LV2_State_Store_Function store, LV2_State_Handle handle) {
    IByteChunk chunk;
    try {
      WriteEditorState(mPlug->GetEditorState(), chunk);
    } catch (const std::bad_alloc&) {
      // The caller is a C host, so a failed allocation becomes a status instead of an exception.
      return LV2_STATE_ERR_UNKNOWN;
    }
    return store(handle, mUridEditor, chunk.GetData(), static_cast<size_t>(chunk.Size()), mUridChunk,
                 LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
  }

  LV2_State_Status restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle) {
    // The editor's record is a convenience: missing, empty, short, foreign or future data
    // gives the defaults and is never an error to the host.
    size_t size = 0;
    uint32_t type = 0, flags = 0;
    const void* data = retrieve(handle, mUridEditor, &size, &type, &flags);
    EditorState restored;
    // The tests run left to right: ReadEditorState() never gets a null pointer or another type,
    // and the size is bounded before it is narrowed to int.
    const bool ok = data && type == mUridChunk && size <= static_cast<size_t>(kEditorStateBytes) * 4 &&
                    ReadEditorState(static_cast<const uint8_t*>(data), static_cast<int>(size), restored);
    if (ok) mPlug->SetEditorState(restored);
    else mPlug->ResetEditorState();
    // Counted after the record is in place, and also when it fell back to the defaults, so an open
    // editor follows both.
    mEditorStateGeneration.fetch_add(1, std::memory_order_acq_rel);
    return LV2_STATE_SUCCESS;
  }

 private:
  // Changed control ports become parameter values; `notify` runs the change hook.
  void takeControlPorts(bool notify) {
    for (int i = 0; i < static_cast<int>(mParamPorts.size()); ++i) {
      const float* port = mParamPorts[i];
      if (!port) continue;  // never connected: the value stays as it is
      // Read once, so the comparison, the remembered value and the parameter agree.
      const float v = *port;
      // Compares with the last port value, not with the parameter, so a parameter changed
      // elsewhere stays until the host moves the port. NaN and infinity are dropped without being
      // remembered.
      if (v == mLastPortValue[i] || !std::isfinite(v)) continue;
      mLastPortValue[i] = v;
      mPlug->GetParam(i)->Set(plainFromPort(v));
      if (notify) mPlug->OnParamChange(i);
    }
  }

  std::unique_ptr<IPlug> mPlug;
  // A reference: the description has to outlive the instance.
  const PluginDescription& mDescription;
  const float* mIn[2] = {nullptr, nullptr};
  float* mOut[2] = {nullptr, nullptr};
  // The host owns the memory behind the port pointers; null means not connected.
  std::vector<const float*> mParamPorts;
  std::vector<float> mLastPortValue;
  std::vector<float*> mMonitorPorts;
  const float* mEnabled = nullptr;
  float* mLatency = nullptr;
  bool mActive = false;
  LV2_URID mUridChunk = 0, mUridEditor = 0;
  std::atomic<int> mEditorStateGeneration{0};
};

// Reads an integer or float option of the given key.
bool optionNumber(const LV2_Options_Option* o, LV2_URID key, LV2_URID intType, LV2_URID floatType,
                  double& out) {
  // On false `out` is untouched, so the caller's 0 still means "not given". Type and size are
  // checked before the value is read.
  if (o->key != key || !o->value) return false;
  if (o->type == intType && o->size == sizeof(int32_t)) out = *static_cast<const int32_t*>(o->value);
  else if (o->type == floatType && o->size == sizeof(float)) out = *static_cast<const float*>(o->value);
  else return false;
  return true;
}

// Gives null when the host has no urid:map, the plug-in can't be made or refuses the rate, or
// memory runs out. The rate and block size are set before OnHostInitialized() and the reset.
LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const* features) {
  const PluginDescription& d = pluginDescription();
  const LV2_Feature* mapFeature = findFeature(features, LV2_URID__map);
  if (!mapFeature || !mapFeature->data) return nullptr;
  auto* map = static_cast<LV2_URID_Map*>(mapFeature->data);
  try {
    std::unique_ptr<IPlug> plug;
    {
      // Held only while the plug-in is constructed; the setup below runs outside the lock.
      const std::lock_guard<std::mutex> lock(creationLock());
      plug = d.makePlug();
    }
    if (!plug || !plug->AcceptsSampleRate(rate)) return nullptr;
    double maxBlock = 0, nominal = 0, optionRate = 0;
    if (const LV2_Feature* f = findFeature(features, LV2_OPTIONS__options); f && f->data) {
      const LV2_URID maxKey = map->map(map->handle, LV2_BUF_SIZE__maxBlockLength);
      const LV2_URID nominalKey = map->map(map->handle, LV2_BUF_SIZE__nominalBlockLength);
      const LV2_URID rateKey = map->map(map->handle, LV2_PARAMETERS__sampleRate);
      const LV2_URID intType = map->map(map->handle, LV2_ATOM__Int);
      const LV2_URID floatType = map->map(map->handle, LV2_ATOM__Float);
      // An option with key 0 ends the array.
      for (auto* o = static_cast<const LV2_Options_Option*>(f->data); o->key; ++o) {
        optionNumber(o, maxKey, intType, floatType, maxBlock);
        optionNumber(o, nominalKey, intType, floatType, nominal);
        optionNumber(o, rateKey, intType, floatType, optionRate);
      }
    }
    // The block size sizes nothing on the audio path (the driver slices), so any answer is safe.
    const double block = maxBlock >= 1 ? maxBlock : nominal >= 1 ? nominal : kDefaultMaxBlock;
    plug->SetSampleRate(rate);
    // The cap of 1048576 keeps the conversion from double within int.
    plug->SetBlockSize(static_cast<int>(std::min(block, double(1 << 20))));
    plug->OnHostInitialized();
    plug->ResetFromHost();
    // toHandle() converts to Instance* before void*, the type fromHandle() casts back to here and
    // in the UI. A direct cast from DspInstance* would not guarantee the same address.
    return toHandle(new DspInstance(std::move(plug), map, d));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// The downcast holds because instantiate() is the one place that makes handles, always from a
// DspInstance.
DspInstance* self(LV2_Handle h) { return static_cast<DspInstance*>(fromHandle(h)); }

void connectPort(LV2_Handle h, uint32_t port, void* data) { self(h)->connect(port, data); }
void activate(LV2_Handle h) { self(h)->activate(); }
void run(LV2_Handle h, uint32_t frames) { self(h)->run(frames); }
void deactivate(LV2_Handle h) { self(h)->deactivate(); }
// Frees the plug-in too, so nothing may use the handle or its Instance afterwards.
void cleanup(LV2_Handle h) { delete self(h); }

LV2_State_Status stateSave(LV2_Handle h, LV2_State_Store_Function store, LV2_State_Handle handle,
                           uint32_t, const LV2_Feature* const*) {
  return self(h)->save(store, handle);
}

LV2_State_Status stateRestore(LV2_Handle h, LV2_State_Retrieve_Function retrieve,
                              LV2_State_Handle handle, uint32_t, const LV2_Feature* const*) {
  return self(h)->restore(retrieve, handle);
}

const void* extensionData(const char* uri) {
  // Static, because the host keeps the returned pointer beyond this call.
  static const LV2_State_Interface state = {stateSave, stateRestore};
  if (uri && std::strcmp(uri, LV2_STATE__interface) == 0) return &state;
  return nullptr;
}

}  // namespace

}  // namespace lv2

// Hosts count up from 0 until they get null, so the binary offers one plug-in. The descriptor
// keeps the URI pointer, whose text must stay alive as long as the library.
extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
  static const LV2_Descriptor descriptor = {
      lv2::pluginDescription().uri, lv2::instantiate, lv2::connectPort, lv2::activate,
      lv2::run, lv2::deactivate, lv2::cleanup, lv2::extensionData};
  return index == 0 ? &descriptor : nullptr;
}
