/*
 * Presents one format-neutral plug-in object through CLAP's C interface. The constructor and the
 * static extension tables fill C function pointers with lambdas that recover the Plugin from
 * plugin_data and forward to its methods. Host values arrive as events in process or flush, go
 * straight into the parameters, and are flagged so that the main thread can update the editor side
 * later. Editor edits travel the other way: they are queued on mEdits and leave as output events
 * from process or flush. init must run before the host's extensions are used, and activate before
 * process renders anything but silence.
 */
#include "framework/clap/ClapPlugin.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>

#include "framework/clap/ClapEditor.h"
#include "framework/plug/EditorState.h"
#include "framework/plug/BypassText.h"

namespace clap {

namespace {

// Plug-ins are made one at a time in the whole process.
std::mutex& creationLock() {
  // A function-local static is built on first use, with thread-safe initialisation, so it does not
  // depend on the order in which other globals are constructed.
  static std::mutex m;
  return m;
}

// Copies text into a fixed host array, cut on a character boundary.
void copyText(char* out, size_t capacity, const char* text) {
  // With a capacity of 0, the subtraction below would wrap to a huge size and nothing would limit
  // the copy.
  if (!out || capacity == 0) return;
  size_t n = std::min(std::strlen(text), capacity - 1);
  // A UTF-8 continuation byte has the top bits 10. If the first byte left out is one, the cut
  // falls inside a character, so n steps back to that character's lead byte. For the bytes 61 62
  // C3 A9 63 and a capacity of 4, n starts at 3 on A9, moves to 2 on C3 and stops, leaving "ab".
  // Text that fits whole is left alone.
  while (n > 0 && n < std::strlen(text) && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
    --n;
  std::memcpy(out, text, n);
  out[n] = '\0';
}

// ---- the extension tables

const clap_plugin_audio_ports kAudioPorts = {
    [](const clap_plugin*, bool) -> uint32_t { return 1; },
    [](const clap_plugin*, uint32_t index, bool isInput, clap_audio_port_info* info) {
      // There is one port in each direction, matching the count above, so only index 0 exists.
      if (index != 0 || !info) return false;
      *info = clap_audio_port_info{};
      info->id = 0;
      copyText(info->name, sizeof info->name, isInput ? "Input" : "Output");
      // The 64-bit flag allows the host to pass data64 buffers, which process handles through its
      // use64 branch.
      info->flags = CLAP_AUDIO_PORT_IS_MAIN | CLAP_AUDIO_PORT_SUPPORTS_64BITS;
      info->channel_count = 2;
      info->port_type = CLAP_PORT_STEREO;
      // Pairs input port 0 with output port 0, so the host may use the same memory for both.
      // ProcessBuffers can therefore receive equal input and output pointers.
      info->in_place_pair = 0;
      return true;
    },
};

// Lambdas without captures convert to the plain C function pointers the table needs. They are
// matched by position, so their order must follow the members of clap_plugin_params.
const clap_plugin_params kParams = {
    [](const clap_plugin* p) { return Plugin::from(p)->paramCount(); },
    [](const clap_plugin* p, uint32_t i, clap_param_info* info) {
      return Plugin::from(p)->paramInfo(i, info);
    },
    [](const clap_plugin* p, clap_id id, double* v) { return Plugin::from(p)->paramValue(id, v); },
    [](const clap_plugin* p, clap_id id, double v, char* out, uint32_t cap) {
      return Plugin::from(p)->valueToText(id, v, out, cap);
    },
    [](const clap_plugin* p, clap_id id, const char* text, double* v) {
      return Plugin::from(p)->textToValue(id, text, v);
    },
    [](const clap_plugin* p, const clap_input_events* in, const clap_output_events* out) {
      Plugin::from(p)->flush(in, out);
    },
};

const clap_plugin_state kState = {
    [](const clap_plugin* p, const clap_ostream* s) { return Plugin::from(p)->save(s); },
    [](const clap_plugin* p, const clap_istream* s) { return Plugin::from(p)->load(s); },
};

const clap_plugin_latency kLatency = {
    [](const clap_plugin* p) { return Plugin::from(p)->latency(); },
};

const clap_plugin_tail kTail = {
    [](const clap_plugin* p) { return Plugin::from(p)->tail(); },
};

// Offline renders the same as realtime: the mode is taken and changes nothing.
const clap_plugin_render kRender = {
    [](const clap_plugin*) { return false; },
    [](const clap_plugin*, int32_t mode) {
      return mode == CLAP_RENDER_REALTIME || mode == CLAP_RENDER_OFFLINE;
    },
};

const clap_plugin_preset_load kPresetLoad = {
    [](const clap_plugin* p, uint32_t kind, const char* location, const char* key) {
      return Plugin::from(p)->loadPreset(kind, location, key);
    },
};

// The timer and fd tables only pass the call on; Plugin ignores it when no editor exists.
const clap_plugin_timer_support kTimerSupport = {
    [](const clap_plugin* p, clap_id id) { Plugin::from(p)->onTimer(id); },
};

const clap_plugin_posix_fd_support kFdSupport = {
    [](const clap_plugin* p, int fd, uint32_t flags) { Plugin::from(p)->onFd(fd, flags); },
};

// Reads until `want` bytes came, the stream ended (0) or failed (negative: false).
bool readUpTo(const clap_istream* stream, IByteChunk& chunk, int want) {
  // Grows the chunk first so that the stream can write straight into its storage; it is trimmed to
  // the bytes received at the end.
  chunk.Resize(want);
  int got = 0;
  // A stream may deliver less than asked. With want at 100 and a first read of 60, the next call
  // asks for 40 at offset 60.
  while (got < want) {
    const int64_t n = stream->read(stream, chunk.GetData() + got, static_cast<uint64_t>(want - got));
    if (n < 0) return false;
    if (n == 0) break;
    // The clamp keeps got within the buffer even if the stream reports more than it was asked for.
    got += static_cast<int>(std::min<int64_t>(n, want - got));
  }
  // An early end is not a failure here: the caller gets a shorter chunk and decides what that
  // means.
  chunk.Resize(got);
  return true;
}

// Writes all of the chunk; a stream that takes nothing more, or fails, is a failed save.
bool writeAll(const clap_ostream* stream, const IByteChunk& chunk) {
  int done = 0;
  while (done < chunk.Size()) {
    const int64_t n =
        stream->write(stream, chunk.GetData() + done, static_cast<uint64_t>(chunk.Size() - done));
    // Zero counts as failure too, because retrying a stream that accepts nothing would loop
    // forever.
    if (n <= 0) return false;
    done += static_cast<int>(std::min<int64_t>(n, chunk.Size() - done));
  }
  return true;
}

// Type numbers have meaning only within their event space, so the space is compared as well. The
// size check makes the later cast to the full struct valid, and >= still admits a longer struct.
bool isCoreEvent(const clap_event_header* h, uint16_t type, uint32_t size) {
  return h->space_id == CLAP_CORE_EVENT_SPACE_ID && h->type == type && h->size >= size;
}

}  // namespace

// Only a pointer to the descriptor and a reference to the module are kept, so both must outlive
// this object.
Plugin::Plugin(const clap_host* host, const clap_plugin_descriptor* descriptor,
               const ModuleDescription& module)
    : mHost(host), mModule(module) {
  {
    // The inner block holds the lock just for makePlug; the rest of the setup touches this
    // instance alone.
    const std::lock_guard<std::mutex> lock(creationLock());
    mPlug = module.makePlug();
  }
  // Throwing here means the destructor, which dereferences mPlug, never runs without a plug-in.
  if (!mPlug) throw std::bad_alloc();
  mPlug->SetHostCallback(this);
  mClap.desc = descriptor;
  // This is the link that from() follows, so it must be in place before the host can call any of
  // the functions below.
  mClap.plugin_data = this;
  mClap.init = [](const clap_plugin* p) { return from(p)->init(); };
  // The clap_plugin struct is a member of the object deleted here, so the host's pointer dies with
  // this call. It also means a Plugin has to be created with new.
  mClap.destroy = [](const clap_plugin* p) { delete from(p); };
  mClap.activate = [](const clap_plugin* p, double rate, uint32_t lo, uint32_t hi) {
    return from(p)->activate(rate, lo, hi);
  };
  mClap.deactivate = [](const clap_plugin* p) { from(p)->deactivate(); };
  mClap.start_processing = [](const clap_plugin* p) { return from(p)->startProcessing(); };
  mClap.stop_processing = [](const clap_plugin* p) { from(p)->stopProcessing(); };
  mClap.reset = [](const clap_plugin* p) { from(p)->reset(); };
  mClap.process = [](const clap_plugin* p, const clap_process* pr) { return from(p)->process(pr); };
  mClap.get_extension = [](const clap_plugin* p, const char* id) { return from(p)->extension(id); };
  mClap.on_main_thread = [](const clap_plugin* p) { from(p)->onMainThread(); };
}

Plugin::~Plugin() {
  // A host should have closed the editor and deactivated; whatever is left goes now.
  guiDestroy();
  // mPlug is a member and is destroyed after this body, so it is detached first and no longer
  // holds a pointer to an object being torn down.
  mPlug->SetHostCallback(nullptr);
}

// The cast is unchecked: the struct must be one that this class filled in.
Plugin* Plugin::from(const clap_plugin* plugin) { return static_cast<Plugin*>(plugin->plugin_data); }

// Gives null when the host lacks the extension, so callers test the pointer and then the function
// in it. T must be the struct that belongs to id, since the cast cannot verify it.
template <typename T>
const T* Plugin::hostExtension(const char* id) const {
  return mHost && mHost->get_extension ? static_cast<const T*>(mHost->get_extension(mHost, id))
                                       : nullptr;
}

bool Plugin::init() {
  // Remembered as the main thread for onMain, for hosts without a thread check.
  mMainThread = std::this_thread::get_id();
  mHostParams = hostExtension<clap_host_params>(CLAP_EXT_PARAMS);
  mHostState = hostExtension<clap_host_state>(CLAP_EXT_STATE);
  mHostLatency = hostExtension<clap_host_latency>(CLAP_EXT_LATENCY);
  mHostTail = hostExtension<clap_host_tail>(CLAP_EXT_TAIL);
  mHostGui = hostExtension<clap_host_gui>(CLAP_EXT_GUI);
  mHostTimer = hostExtension<clap_host_timer_support>(CLAP_EXT_TIMER_SUPPORT);
  mHostFd = hostExtension<clap_host_posix_fd_support>(CLAP_EXT_POSIX_FD_SUPPORT);
  mHostThreads = hostExtension<clap_host_thread_check>(CLAP_EXT_THREAD_CHECK);
  mHostLog = hostExtension<clap_host_log>(CLAP_EXT_LOG);
  mHostPresetLoad = hostExtension<clap_host_preset_load>(CLAP_EXT_PRESET_LOAD);
  // The compatibility id is tried only when the host does not know the current one.
  if (!mHostPresetLoad) mHostPresetLoad = hostExtension<clap_host_preset_load>(CLAP_EXT_PRESET_LOAD_COMPAT);
  // Comes after the lookups above, so an edit made from this hook would already find the host's
  // parameter extension.
  mPlug->OnHostInitialized();
  // Sets the starting point for reportTail, so the first process call reports a tail only if it
  // has changed since.
  mReportedTail = tail();
  return true;
}

bool Plugin::onMain() const {
  // The host's own answer wins; the thread id recorded in init is just the fallback.
  if (mHostThreads && mHostThreads->is_main_thread) return mHostThreads->is_main_thread(mHost);
  return std::this_thread::get_id() == mMainThread;
}

void Plugin::logMisuse(const char* what) const {
  if (mHostLog && mHostLog->log) mHostLog->log(mHost, CLAP_LOG_HOST_MISBEHAVING, what);
}

// Unlike onMain this has no fallback: without the host's thread check nothing is logged.
void Plugin::expectMainThread(const char* what) const {
  if (mHostThreads && mHostThreads->is_main_thread && !mHostThreads->is_main_thread(mHost))
    logMisuse(what);
}

void Plugin::expectAudioThread(const char* what) const {
  if (mHostThreads && mHostThreads->is_audio_thread && !mHostThreads->is_audio_thread(mHost))
    logMisuse(what);
}

// The tables have static storage, so the returned pointers stay valid after the instance is gone.
// Null tells the host that the extension is not supported.
const void* Plugin::extension(const char* id) const {
  if (!id) return nullptr;
  const auto is = [id](const char* name) { return std::strcmp(id, name) == 0; };
  if (is(CLAP_EXT_AUDIO_PORTS)) return &kAudioPorts;
  if (is(CLAP_EXT_PARAMS)) return &kParams;
  if (is(CLAP_EXT_STATE)) return &kState;
  if (is(CLAP_EXT_LATENCY)) return &kLatency;
  if (is(CLAP_EXT_TAIL)) return &kTail;
  if (is(CLAP_EXT_RENDER)) return &kRender;
  // Both ids share one table. It is offered as soon as either kind of preset can be loaded, and
  // loadPreset reports an error for the kind that has no loader.
  if (is(CLAP_EXT_PRESET_LOAD) || is(CLAP_EXT_PRESET_LOAD_COMPAT))
    return mModule.presets.loadBuiltIn || mModule.presets.loadFile ? &kPresetLoad : nullptr;
  // The editor-related extensions are announced together, and only when the plug-in has an
  // interface and a function to build it.
  if (mPlug->HasUI() && mPlug->mMakeGraphicsFunc) {
    if (is(CLAP_EXT_GUI)) return &Editor::kGuiTable;
    if (is(CLAP_EXT_TIMER_SUPPORT)) return &kTimerSupport;
#if !defined(_WIN32)
    if (is(CLAP_EXT_POSIX_FD_SUPPORT)) return &kFdSupport;
#endif
  }
  return nullptr;
}

// ---- lifecycle

bool Plugin::activate(double sampleRate, uint32_t minFrames, uint32_t maxFrames) {
  (void)minFrames;
  expectMainThread("activate called off the main thread");
  // A second activate without a deactivate in between is refused and leaves the current setup as
  // it is.
  if (mActive) return false;
  // The finite test comes first, so the plug-in is never asked about a NaN or infinite rate.
  if (!std::isfinite(sampleRate) || !mPlug->AcceptsSampleRate(sampleRate) || maxFrames == 0)
    return false;
  mPlug->SetSampleRate(sampleRate);
  // The plug-in takes an int. A maxFrames of 0x80000000 would turn negative in the cast, so it is
  // capped at 0x7FFFFFFF.
  mPlug->SetBlockSize(static_cast<int>(std::min<uint32_t>(maxFrames, 0x7FFFFFFF)));
  try {
    // Rate and block size are set before this call so that the reset can work with them. If memory
    // runs out, mActive stays false and process keeps giving silence.
    mPlug->ResetFromHost();  // the one place the engine allocates
  } catch (const std::bad_alloc&) {
    return false;
  }
  mActive = true;
  mReportedTail = tail();
  return true;
}

void Plugin::deactivate() {
  expectMainThread("deactivate called off the main thread");
  // Cleared as well, so edits made from now on ask the host for a flush instead of waiting for a
  // process call.
  mProcessing = false;
  mActive = false;
}

bool Plugin::startProcessing() {
  expectAudioThread("start_processing called off the audio thread");
  if (!mActive) return false;
  // This flag only decides whether editor edits must request a flush; whether audio is rendered
  // depends on mActive.
  mProcessing = true;
  return true;
}

void Plugin::stopProcessing() { mProcessing = false; }

void Plugin::reset() {
  if (mActive) mPlug->ResetFromHost();  // same rate: clears, never allocates
}

// The host's answer to the request_callback made in applyValue.
void Plugin::onMainThread() { showHostChanges(); }

// ---- audio

void Plugin::applyValue(clap_id id, double value) {
  // A NaN or infinity is dropped before it can reach a parameter or the bypass switch.
  if (!std::isfinite(value)) return;
  if (id == kBypassParamId) {
    // Any value from 0.5 up means bypassed, so 0.49 is off and 0.5 is on. Bypass is no indexed
    // parameter and returns before the per-parameter flags.
    mPlug->SetBypassed(value >= 0.5);
    return;
  }
  if (!isParam(id)) return;
  const int idx = static_cast<int>(id);
  mPlug->GetParam(idx)->Set(value);
  mPlug->OnParamChange(idx);
  // The flag array has kMaxParams entries; a parameter beyond that still takes its value but is
  // not flagged for the editor side.
  if (idx < kMaxParams) mHostChanged[idx].store(true, std::memory_order_release);
  // The parameter's own flag is set before this one, so whoever sees the pending flag also finds
  // the parameter. Exchange returns the old state, so a burst of 100 changes asks for one callback
  // until showHostChanges clears it.
  if (!mHostChangePending.exchange(true, std::memory_order_acq_rel) && mHost &&
      mHost->request_callback)
    mHost->request_callback(mHost);
}

void Plugin::applyEvent(const clap_event_header* h) {
  if (isCoreEvent(h, CLAP_EVENT_PARAM_VALUE, sizeof(clap_event_param_value))) {
    const auto* e = reinterpret_cast<const clap_event_param_value*>(h);
    applyValue(e->param_id, e->value);
  }
  // Nothing else concerns an effect without modulatable parameters or note ports.
}

void Plugin::queueEdit(const Edit& edit) {
  // Protects the arrays of kMaxParams entries used below; a negative index cast to unsigned is
  // huge and is caught here too.
  if (edit.param >= static_cast<uint32_t>(kMaxParams)) return;
  const uint32_t i = edit.param;
  // An end always fits: values leave room for every parameter's begin and end, begins for
  // every end.
  constexpr uint32_t kForGestures = 2 * kMaxParams, kForEnds = kMaxParams;
  // With 64 parameters, a value has to leave 128 entries free and a begin 64, while an end may use
  // whatever is left.
  switch (edit.kind) {
    case Edit::kBegin:
      // Remembers a begin that was lost, so that its end is dropped too and the host never sees an
      // end without a begin.
      mGestureDropped[i] = !mEdits.push(edit, kForEnds);
      break;
    case Edit::kValue:
      // Only the fact is stored, not the value. pushEdits later sends what the parameter holds by
      // then, so intermediate steps may vanish but the latest value gets through.
      if (!mEdits.push(edit, kForGestures)) mResend[i].store(true, std::memory_order_release);
      break;
    case Edit::kEnd:
      if (!mGestureDropped[i]) mEdits.push(edit);
      mGestureDropped[i] = false;
      break;
  }
}

void Plugin::pushEdits(const clap_output_events* out) {
  const auto push = [out](const clap_event_header& h) {
    return out && out->try_push && out->try_push(out, &h);
  };
  Edit e{};
  // Draining in queue order keeps a gesture's begin, values and end in sequence for the host.
  while (mEdits.pop(e)) {
    if (e.kind == Edit::kValue) {
      clap_event_param_value v{};
      // Time 0 places the edit at the start of the block, and the live flag marks it as a user's
      // action rather than playback.
      v.header = {sizeof v, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, CLAP_EVENT_IS_LIVE};
      v.param_id = e.param;
      // In these note, port, channel and key fields -1 is the wildcard, so the value addresses the
      // parameter as a whole.
      v.note_id = -1;
      v.port_index = v.channel = v.key = -1;
      v.value = e.value;
      push(v.header);
    } else {
      clap_event_param_gesture g{};
      g.header = {sizeof g, 0, CLAP_CORE_EVENT_SPACE_ID,
                  e.kind == Edit::kBegin ? CLAP_EVENT_PARAM_GESTURE_BEGIN : CLAP_EVENT_PARAM_GESTURE_END,
                  CLAP_EVENT_IS_LIVE};
      g.param_id = e.param;
      push(g.header);
    }
  }
  // Resends follow the drained queue, so the current value comes after any older queued values of
  // the same parameter.
  const int n = std::min(mPlug->NParams(), kMaxParams);
  for (int i = 0; i < n; ++i) {
    // The flag is cleared before the value is read below. An edit that overflows the queue in
    // between sets it again and is sent next time instead of being lost.
    if (!mResend[i].exchange(false, std::memory_order_acq_rel)) continue;
    clap_event_param_value v{};
    v.header = {sizeof v, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, CLAP_EVENT_IS_LIVE};
    v.param_id = static_cast<clap_id>(i);
    v.note_id = -1;
    v.port_index = v.channel = v.key = -1;
    v.value = mPlug->GetParam(i)->Value();
    push(v.header);
  }
}

void Plugin::reportTail() {
  const uint32_t now = tail();
  // Stores the new tail and compares it with the old one in a single step, so the host is told of
  // a change once and not on every block.
  if (mReportedTail.exchange(now, std::memory_order_relaxed) == now) return;
  if (mHostTail && mHostTail->changed) mHostTail->changed(mHost);
}

int32_t Plugin::process(const clap_process* p) {
  if (!p) return CLAP_PROCESS_ERROR;
  expectAudioThread("process called off the audio thread");
  const uint32_t frames = p->frames_count;
  // Only the first port on each side is used. A missing port gives a null buffer and zero
  // channels, and the channel counts are capped to fit the fixed arrays below.
  const clap_audio_buffer* inBuf = p->audio_inputs_count > 0 ? p->audio_inputs : nullptr;
  clap_audio_buffer* outBuf = p->audio_outputs_count > 0 ? p->audio_outputs : nullptr;
  const int nIn = inBuf ? static_cast<int>(std::min<uint32_t>(inBuf->channel_count, kMaxBusChannels)) : 0;
  const int nOut = outBuf ? static_cast<int>(std::min<uint32_t>(outBuf->channel_count, kMaxBusChannels)) : 0;
  // No output channel is declared constant, so the host has to read the whole buffers.
  if (outBuf) outBuf->constant_mask = 0;

  // Runs before this block's input events, so a resent value is read before the host's new values
  // overwrite it.
  pushEdits(p->out_events);

  // 32-bit when the host gave 32-bit channels, else 64-bit; a missing side counts as absent.
  const bool use64 = outBuf && !outBuf->data32 && outBuf->data64;
  float* in32[kMaxBusChannels] = {};
  float* out32[kMaxBusChannels] = {};
  double* in64[kMaxBusChannels] = {};
  double* out64[kMaxBusChannels] = {};
  for (int c = 0; c < nIn; ++c) {
    if (inBuf->data32) in32[c] = inBuf->data32[c];
    if (inBuf->data64) in64[c] = inBuf->data64[c];
  }
  for (int c = 0; c < nOut; ++c) {
    if (outBuf->data32) out32[c] = outBuf->data32[c];
    if (outBuf->data64) out64[c] = outBuf->data64[c];
  }

  // Events split the block: each value takes effect at its own frame.
  const clap_input_events* events = p->in_events;
  // A missing or incomplete event list counts as zero events, which leaves a single render of the
  // whole block.
  const uint32_t nEvents = events && events->size && events->get ? events->size(events) : 0;
  uint32_t pos = 0;
  const auto render = [&](uint32_t from, uint32_t count) {
    // Happens when an event sits on the last boundary or the host sends a block of zero frames.
    if (count == 0) return;
    // Without activation the engine must not run, so the outputs are cleared; otherwise the host
    // would play whatever its buffers held.
    if (!mActive) {
      for (int c = 0; c < nOut; ++c) {
        if (use64 && out64[c]) std::fill_n(out64[c] + from, count, 0.0);
        if (!use64 && out32[c]) std::fill_n(out32[c] + from, count, 0.f);
      }
      return;
    }
    if (use64) {
      const double* in[kMaxBusChannels] = {};
      double* out[kMaxBusChannels] = {};
      // Pointers are moved forward to the piece being rendered, so the plug-in sees it as a block
      // starting at 0. A null channel stays null instead of becoming an offset from null.
      for (int c = 0; c < nIn; ++c) in[c] = in64[c] ? in64[c] + from : nullptr;
      for (int c = 0; c < nOut; ++c) out[c] = out64[c] ? out64[c] + from : nullptr;
      mPlug->ProcessBuffers(in, nIn, out, nOut, static_cast<int>(count));
    } else {
      const float* in[kMaxBusChannels] = {};
      float* out[kMaxBusChannels] = {};
      for (int c = 0; c < nIn; ++c) in[c] = in32[c] ? in32[c] + from : nullptr;
      for (int c = 0; c < nOut; ++c) out[c] = out32[c] ? out32[c] + from : nullptr;
      mPlug->ProcessBuffers(in, nIn, out, nOut, static_cast<int>(count));
    }
  };
  // With 512 frames and events at 100, 100 and 300, this renders 100 frames, applies two events,
  // renders 200 frames and applies the third; the call after the loop renders the last 212.
  for (uint32_t e = 0; e < nEvents; ++e) {
    const clap_event_header* h = events->get(events, e);
    if (!h) continue;
    // A time past the block is pulled back to its end, so that event acts after the last frame.
    // One earlier than pos renders nothing and applies at pos.
    const uint32_t at = std::min(h->time, frames);
    if (at > pos) {
      render(pos, at - pos);
      pos = at;
    }
    applyEvent(h);
  }
  render(pos, frames - pos);
  // Comes after the events and the audio, so a tail changed by this block's values is reported in
  // the same call.
  reportTail();
  if (!mActive) return CLAP_PROCESS_ERROR;
  // An endless tail asks the host to keep calling; otherwise it may stop once the reported tail
  // has run out.
  return mReportedTail.load(std::memory_order_relaxed) >= CLAP_TAIL_INFINITE ? CLAP_PROCESS_CONTINUE
                                                                             : CLAP_PROCESS_TAIL;
}

void Plugin::flush(const clap_input_events* in, const clap_output_events* out) {
  if (mActive) expectAudioThread("params.flush called off the audio thread while active");
  else expectMainThread("params.flush called off the main thread while inactive");
  const uint32_t n = in && in->size && in->get ? in->size(in) : 0;
  // No audio is rendered here, so event times are ignored and the values apply at once in list
  // order.
  for (uint32_t e = 0; e < n; ++e)
    if (const clap_event_header* h = in->get(in, e)) applyEvent(h);
  pushEdits(out);
  // Inactive, so on the main thread: the editor side can follow at once (the host reads the
  // tail when it activates).
  if (!mActive && onMain()) showHostChanges();
}

void Plugin::showHostChanges() {
  // The pending flag is cleared before the scan. A change arriving during the loop sets it again
  // and requests another callback, so it is not missed.
  if (!mHostChangePending.exchange(false, std::memory_order_acq_rel)) return;
  const int n = std::min(mPlug->NParams(), kMaxParams);
  for (int i = 0; i < n; ++i)
    if (mHostChanged[i].exchange(false, std::memory_order_acq_rel)) mPlug->OnParamChangeUI(i, kHost);
}

// ---- parameters

uint32_t Plugin::paramCount() const { return static_cast<uint32_t>(mPlug->NParams()) + 1; }

// Bypass takes the index after the last parameter. With 10 parameters, indices 0 to 9 are the
// plug-in's own and index 10 is bypass, whose id is 1000.
bool Plugin::paramInfo(uint32_t index, clap_param_info* info) const {
  if (!info || index >= paramCount()) return false;
  *info = clap_param_info{};
  if (index == static_cast<uint32_t>(mPlug->NParams())) {
    info->id = kBypassParamId;
    info->flags = CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_BYPASS | CLAP_PARAM_IS_AUTOMATABLE;
    copyText(info->name, sizeof info->name, "Bypass");
    info->min_value = 0.0;
    info->max_value = 1.0;
    info->default_value = 0.0;
    return true;
  }
  const IParam& p = *mPlug->GetParam(static_cast<int>(index));
  // The id is the index itself, so reordering the plug-in's parameters would redirect automation
  // and settings that hosts have saved by id.
  info->id = index;
  uint32_t flags = 0;
  if (p.GetCanAutomate()) flags |= CLAP_PARAM_IS_AUTOMATABLE;
  if (p.GetStepped()) {
    flags |= CLAP_PARAM_IS_STEPPED;
    // Every value of a stepped row with texts has one: the host may list them.
    if (p.NDisplayTexts() > p.NumSteps()) flags |= CLAP_PARAM_IS_ENUM;
  }
  info->flags = flags;
  copyText(info->name, sizeof info->name, p.GetName());
  copyText(info->module, sizeof info->module, p.GetGroup());
  // Ranges are in plain units, the same ones that paramValue returns and applyValue accepts;
  // nothing is normalised for the host.
  info->min_value = p.GetMin();
  info->max_value = p.GetMax();
  info->default_value = p.GetDefault();
  return true;
}

bool Plugin::paramValue(clap_id id, double* value) const {
  if (!value) return false;
  if (id == kBypassParamId) {
    *value = mPlug->GetBypassed() ? 1.0 : 0.0;
    return true;
  }
  if (!isParam(id)) return false;
  *value = mPlug->GetParam(static_cast<int>(id))->Value();
  return true;
}

bool Plugin::valueToText(clap_id id, double value, char* out, uint32_t capacity) const {
  if (!out || capacity == 0 || !std::isfinite(value)) return false;
  // Building the text can allocate, and an exception must not cross the C interface into the host,
  // so running out of memory becomes false.
  try {
    if (id == kBypassParamId) {
      copyText(out, capacity, BypassText(value >= 0.5));
      return true;
    }
    if (!isParam(id)) return false;
    const IParam& p = *mPlug->GetParam(static_cast<int>(id));
    copyText(out, capacity, p.GetHostText(value).c_str());
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool Plugin::textToValue(clap_id id, const char* text, double* value) const {
  if (!text || !value) return false;
  try {
    if (id == kBypassParamId) {
      bool on = false;
      if (!BypassTextToValue(text, on)) return false;
      *value = on ? 1.0 : 0.0;
      return true;
    }
    if (!isParam(id)) return false;
    // Parsed into a local first, so the caller's value stays untouched when the text cannot be
    // read.
    double plain = 0.0;
    if (!mPlug->GetParam(static_cast<int>(id))->HostTextToValue(text, plain)) return false;
    *value = plain;
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// ---- state: the host state, then the editor's record

bool Plugin::save(const clap_ostream* stream) {
  expectMainThread("state.save called off the main thread");
  if (!stream || !stream->write) return false;
  try {
    // Everything is collected in memory first, so a failure to build the state writes nothing to
    // the stream.
    IByteChunk chunk;
    if (!mPlug->SaveHostState(chunk)) return false;
    // The editor record has no offset stored for it: load looks for it right after HostStateSize()
    // bytes, so the host state must have exactly that length.
    WriteEditorState(mPlug->GetEditorState(), chunk);
    return writeAll(stream, chunk);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool Plugin::load(const clap_istream* stream) {
  expectMainThread("state.load called off the main thread");
  if (!stream || !stream->read) return false;
  try {
    // Read what the state can hold and no more: a longer blob (a later version) keeps its
    // extra bytes to itself. A failed read changes nothing.
    const int soundBytes = mPlug->HostStateSize();
    IByteChunk chunk;
    if (!readUpTo(stream, chunk, soundBytes + kEditorStateBytes)) return false;
    IByteChunk sound;
    // Only the sound part is passed on. A blob shorter than soundBytes goes through as it is, and
    // RestoreHostState decides whether to accept it.
    sound.PutBytes(chunk.GetData(), std::min(chunk.Size(), soundBytes));
    // The editor state is changed only after this succeeds, so a rejected sound state leaves it
    // alone.
    if (!mPlug->RestoreHostState(sound)) return false;
    // The editor's record is a convenience: anything unreadable gives its defaults.
    EditorState restored;
    // If soundBytes is 100, a chunk of exactly 100 bytes has no editor record and gets the
    // defaults, while a longer one has its record read from offset 100.
    if (chunk.Size() > soundBytes &&
        ReadEditorState(chunk.GetData() + soundBytes, chunk.Size() - soundBytes, restored))
      mPlug->SetEditorState(restored);
    else
      mPlug->ResetEditorState();
    // An editor that is already open has to be told, since it would otherwise keep its earlier
    // state.
    if (mEditor) mEditor->applyEditorState();
    mReportedTail = tail();
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// A negative latency becomes 0; cast directly, -1 would be announced as 4294967295 samples.
uint32_t Plugin::latency() const { return static_cast<uint32_t>(std::max(0, mPlug->GetLatency())); }

uint32_t Plugin::tail() const {
  if (mPlug->IsTailInfinite()) return CLAP_TAIL_INFINITE;
  // A finite tail stops one below CLAP_TAIL_INFINITE, so a very long one is never mistaken for
  // endless.
  return static_cast<uint32_t>(std::clamp<int64_t>(mPlug->GetTailSize(), 0, CLAP_TAIL_INFINITE - 1));
}

// ---- presets

bool Plugin::loadPreset(uint32_t kind, const char* location, const char* key) {
  expectMainThread("preset_load.from_location called off the main thread");
  const PresetSource& presets = mModule.presets;
  std::string error;
  bool ok = false;
  try {
    // A built-in preset is found by key and a file by location. A missing loader or a null
    // argument ends in the error branch.
    if (kind == CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN && key && presets.loadBuiltIn)
      ok = presets.loadBuiltIn(*mPlug, key, error);
    else if (kind == CLAP_PRESET_DISCOVERY_LOCATION_FILE && location && presets.loadFile)
      ok = presets.loadFile(*mPlug, location, error);
    else
      error = "no such preset location";
  } catch (const std::bad_alloc&) {
    error = "out of memory";
  }
  if (!ok) {
    if (mHostPresetLoad && mHostPresetLoad->on_error)
      mHostPresetLoad->on_error(mHost, kind, location, key, 0, error.c_str());
    return false;
  }
  // A preset can change many parameters at once, so the host is asked to read all values again
  // before it is told which preset was loaded.
  if (mHostParams && mHostParams->rescan) mHostParams->rescan(mHost, CLAP_PARAM_RESCAN_VALUES);
  if (mHostPresetLoad && mHostPresetLoad->loaded) mHostPresetLoad->loaded(mHost, kind, location, key);
  return true;
}

// ---- edits from the editor

void Plugin::BeginEdit(int paramIdx) {
  // No flush is requested for a begin alone; it leaves with the value or end that follows.
  if (paramIdx >= 0) queueEdit({Edit::kBegin, static_cast<uint32_t>(paramIdx), 0.0});
}

void Plugin::PerformEdit(int paramIdx, double normalizedValue) {
  const IParam* p = mPlug->GetParam(paramIdx);
  if (!p) return;
  // The value the plug-in now holds (the edit is already stored), in plain units.
  (void)normalizedValue;
  // Over a linear range of 0 to 200, the middle position goes out as 100 and not as 0.5, matching
  // the range given in paramInfo.
  queueEdit({Edit::kValue, static_cast<uint32_t>(paramIdx), p->Value()});
  // Not processing: the host calls flush soon, so the edit is not held until playback.
  if (!mProcessing && mHostParams && mHostParams->request_flush) mHostParams->request_flush(mHost);
}

void Plugin::EndEdit(int paramIdx) {
  if (paramIdx >= 0) queueEdit({Edit::kEnd, static_cast<uint32_t>(paramIdx), 0.0});
  // Without this an end made while the host is not processing would stay queued, and the host
  // would consider the gesture still open.
  if (!mProcessing && mHostParams && mHostParams->request_flush) mHostParams->request_flush(mHost);
}

// ---- editor

bool Plugin::guiApiSupported(const char* api, bool floating) const {
  // Only embedding in the platform's own window type is supported; floating windows are refused.
  return !floating && api && std::strcmp(api, Editor::kWindowApi) == 0;
}

bool Plugin::guiCreate(const char* api, bool floating) {
  expectMainThread("gui.create called off the main thread");
  // One editor at a time: a second create fails until guiDestroy has run.
  if (mEditor || !guiApiSupported(api, floating)) return false;
  try {
    mEditor = std::make_unique<Editor>(*this);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void Plugin::guiDestroy() { mEditor.reset(); }

void Plugin::onTimer(clap_id id) {
  // A timer that fires after the editor has gone is ignored.
  if (mEditor) mEditor->onTimer(id);
}

void Plugin::onFd(int fd, uint32_t flags) {
  if (mEditor) mEditor->onFd(fd, flags);
}

}  // namespace clap
