/*
 * Plays the host's half of CLAP: it loads a module, gives the plug-in a clap_host with extensions,
 * and carries events and state bytes across. Every C struct handed out points back to its C++
 * object through host_data or ctx, and the callbacks find their object that way, so those objects
 * must not move while the plug-in can reach them. Most callbacks only count or record in the
 * Host's log, for checks to read afterwards. A module is loaded before a plug-in is created, and
 * the plug-in must be destroyed before the module goes.
 */
#include "tools/clap-host/HostSide.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace clap_host_tool {

// ---- module

Module::~Module() {
  // mEntry is set only after a successful init, so deinit is never called without one, and it runs
  // while the code is still mapped.
  if (mEntry) mEntry->deinit();
#if defined(_WIN32)
  if (mHandle) FreeLibrary(static_cast<HMODULE>(mHandle));
#else
  if (mHandle) dlclose(mHandle);
#endif
}

// A failure after the library has opened leaves mHandle set and mEntry null; the destructor then
// unloads without calling deinit.
bool Module::load(const std::string& path) {
  mPath = path;
#if defined(_WIN32)
  // Length -1 makes the count include the terminating null, so the converted text is already
  // terminated. A failed conversion gives 0, an empty string, and no load is tried.
  std::wstring wide(MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0), L'\0');
  if (!wide.empty())
    MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
  HMODULE h = wide.empty() ? nullptr : LoadLibraryW(wide.c_str());
  if (!h) {
    mError = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  mHandle = h;
  auto* e = reinterpret_cast<const clap_plugin_entry*>(GetProcAddress(h, "clap_entry"));
#else
#if defined(CORVANE_HOST_KEEP_MODULE_MAPPED)
  // Under the leak checker: C libraries the module brings in keep caches for the process's
  // life; unmapped with the module they would count as lost.
  mHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
#else
  mHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
  if (!mHandle) {
    const char* why = dlerror();
    mError = "cannot load " + path + ": " + (why ? why : "?");
    return false;
  }
  auto* e = static_cast<const clap_plugin_entry*>(dlsym(mHandle, "clap_entry"));
#endif
  if (!e) {
    mError = "no clap_entry in " + path;
    return false;
  }
  // The function pointers are checked here once, so later code may call them without looking.
  if (!clap_version_is_compatible(e->abi_version) || !e->init || !e->deinit || !e->get_factory) {
    mError = "clap_entry is incomplete or of an incompatible version";
    return false;
  }
  if (!e->init(path.c_str())) {
    mError = "clap_entry.init failed";
    return false;
  }
  mEntry = e;
  return true;
}

// ---- events

InputEvents::InputEvents() {
  // The lambdas capture nothing, as they must to become C function pointers; ctx is their only way
  // back to this object.
  mList.ctx = this;
  mList.size = [](const clap_input_events* l) {
    return static_cast<uint32_t>(static_cast<const InputEvents*>(l->ctx)->mOffsets.size());
  };
  mList.get = [](const clap_input_events* l, uint32_t i) -> const clap_event_header* {
    const auto* self = static_cast<const InputEvents*>(l->ctx);
    if (i >= self->mOffsets.size()) return nullptr;
    return reinterpret_cast<const clap_event_header*>(self->mBytes.data() + self->mOffsets[i]);
  };
}

// Stores events in whole 8-byte words so each starts aligned: 20 bytes take (20 + 7) / 8 = 3
// words. Offsets are kept and not pointers, because growing the storage can move it; for the same
// reason, a header obtained from get does not outlast the next event added.
void InputEvents::raw(const void* event, uint32_t size) {
  mOffsets.push_back(mBytes.size());
  const size_t words = (size + 7) / 8;
  const size_t at = mBytes.size();
  mBytes.resize(at + words);
  std::memcpy(mBytes.data() + at, event, size);
}

// The list is not sorted, and CLAP wants events in time order, so callers add them that way.
void InputEvents::value(uint32_t time, clap_id id, double v, void* cookie) {
  clap_event_param_value e{};
  e.header = {sizeof e, time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
  e.param_id = id;
  e.cookie = cookie;
  // -1 is CLAP's wildcard: the value is for the parameter as a whole, not for one note, port,
  // channel or key.
  e.note_id = -1;
  e.port_index = e.channel = e.key = -1;
  e.value = v;
  raw(&e, sizeof e);
}

OutputEvents::OutputEvents() {
  mList.ctx = this;
  mList.try_push = [](const clap_output_events* l, const clap_event_header* h) {
    auto* self = static_cast<OutputEvents*>(l->ctx);
    if (!h || h->space_id != CLAP_CORE_EVENT_SPACE_ID) return false;
    // Events of other core types are still recorded, with their type and time but no parameter.
    Event e{h->type, h->time, CLAP_INVALID_ID, 0.0};
    // The size is checked before the cast, so a header that is too short is not read past its end.
    if (h->type == CLAP_EVENT_PARAM_VALUE && h->size >= sizeof(clap_event_param_value)) {
      const auto* v = reinterpret_cast<const clap_event_param_value*>(h);
      e.param = v->param_id;
      e.value = v->value;
    } else if ((h->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || h->type == CLAP_EVENT_PARAM_GESTURE_END) &&
               h->size >= sizeof(clap_event_param_gesture)) {
      e.param = reinterpret_cast<const clap_event_param_gesture*>(h)->param_id;
    }
    self->events.push_back(e);
    return true;
  };
}

// ---- streams

const clap_istream* Streams::in() {
  mIn.ctx = this;
  mIn.read = [](const clap_istream* s, void* buffer, uint64_t size) -> int64_t {
    auto* self = static_cast<Streams*>(s->ctx);
    // Calls are counted only when a failure is wanted. With failAtCall at 2, calls 0 and 1 work,
    // and the third and all later ones return -1.
    if (self->failAtCall >= 0 && self->calls++ >= self->failAtCall) return -1;
    // A read gives at most mStep bytes, so a plug-in has to cope with short reads: 10 bytes with a
    // step of 4 come as 4, 4, 2 and then 0 for the end.
    const size_t n = std::min<uint64_t>({size, self->mStep, self->bytes.size() - self->readPos});
    if (n > 0) std::memcpy(buffer, self->bytes.data() + self->readPos, n);
    self->readPos += n;
    return static_cast<int64_t>(n);
  };
  return &mIn;
}

const clap_ostream* Streams::out() {
  mOut.ctx = this;
  mOut.write = [](const clap_ostream* s, const void* buffer, uint64_t size) -> int64_t {
    auto* self = static_cast<Streams*>(s->ctx);
    if (self->failAtCall >= 0 && self->calls++ >= self->failAtCall) return -1;
    // Short writes too: the plug-in must look at the returned count and send the rest again. The
    // failure counter is shared with reading.
    const size_t n = std::min<uint64_t>(size, self->mStep);
    const auto* b = static_cast<const uint8_t*>(buffer);
    self->bytes.insert(self->bytes.end(), b, b + n);
    return static_cast<int64_t>(n);
  };
  return &mOut;
}

// ---- host object and its extensions

namespace {

Host* hostOf(const clap_host* h) { return static_cast<Host*>(h->host_data); }

const clap_host_params kParams = {
    [](const clap_host* h, uint32_t flags) {
      if (flags & CLAP_PARAM_RESCAN_VALUES) ++hostOf(h)->log.rescanValues;
      if (!hostOf(h)->isMainThread()) hostOf(h)->log.misuse.push_back("params.rescan off the main thread");
    },
    [](const clap_host*, clap_id, uint32_t) {},
    [](const clap_host* h) {
      // Only counted here; the flush itself is up to whoever drives the host, by comparing this
      // with the number already served.
      ++hostOf(h)->log.requestFlush;
      if (!hostOf(h)->isMainThread()) hostOf(h)->log.misuse.push_back("request_flush off the main thread");
    },
};
const clap_host_state kState = {[](const clap_host* h) { ++hostOf(h)->log.markDirty; }};
const clap_host_latency kLatency = {[](const clap_host* h) { ++hostOf(h)->log.latencyChanged; }};
const clap_host_tail kTail = {[](const clap_host* h) {
  ++hostOf(h)->log.tailChanged;
  // The reverse of the other thread tests: CLAP allows tail.changed on the audio thread only.
  if (hostOf(h)->isMainThread()) hostOf(h)->log.misuse.push_back("tail.changed on the main thread");
}};
const clap_host_gui kGui = {
    [](const clap_host*) {},
    [](const clap_host* h, uint32_t w, uint32_t hh) {
      Host* self = hostOf(h);
      // Recorded even if the host then refuses, so a check can see what was asked for.
      self->log.resizeRequests.push_back({w, hh});
      if (self->acceptResize && self->onResize) self->onResize(w, hh);
      return self->acceptResize;
    },
    [](const clap_host*) { return false; },
    [](const clap_host*) { return false; },
    [](const clap_host*, bool) {},
};
const clap_host_timer_support kTimers = {
    [](const clap_host* h, uint32_t period, clap_id* id) {
      Host* self = hostOf(h);
      if (!id || !self->isMainThread()) return false;
      // One counter for all hosts, so ids are not reused within a run. TimerService keys its due
      // times by id alone and relies on this when one desk serves several hosts.
      static clap_id next = 1;
      *id = next++;
      // A period of 0 is raised to 1 ms.
      self->timers.push_back({*id, std::max<uint32_t>(period, 1)});
      return true;
    },
    [](const clap_host* h, clap_id id) {
      auto& t = hostOf(h)->timers;
      const auto it = std::find_if(t.begin(), t.end(), [id](const HostTimer& x) { return x.id == id; });
      if (it == t.end()) return false;
      t.erase(it);
      return true;
    },
};
const clap_host_posix_fd_support kFds = {
    [](const clap_host* h, int fd, uint32_t flags) {
      // A descriptor can be registered once; changing its flags goes through the next function,
      // which in turn refuses one that is not registered.
      if (fd < 0 || hostOf(h)->fds.count(fd)) return false;
      hostOf(h)->fds[fd] = flags;
      return true;
    },
    [](const clap_host* h, int fd, uint32_t flags) {
      if (!hostOf(h)->fds.count(fd)) return false;
      hostOf(h)->fds[fd] = flags;
      return true;
    },
    [](const clap_host* h, int fd) { return hostOf(h)->fds.erase(fd) == 1; },
};
// Any thread but the host's main one counts as the audio thread.
const clap_host_thread_check kThreads = {
    [](const clap_host* h) { return hostOf(h)->isMainThread(); },
    [](const clap_host* h) { return !hostOf(h)->isMainThread(); },
};
const clap_host_log kLog = {[](const clap_host* h, int32_t severity, const char* msg) {
  // Severities above error, fatal and the two misbehaving ones, are caught as well.
  if (severity >= CLAP_LOG_ERROR) hostOf(h)->log.misuse.push_back(std::string("log: ") + (msg ? msg : ""));
}};
const clap_host_preset_load kPresetLoad = {
    [](const clap_host* h, uint32_t, const char*, const char*, int32_t, const char*) {
      ++hostOf(h)->log.presetErrors;
    },
    [](const clap_host* h, uint32_t, const char*, const char*) { ++hostOf(h)->log.presetsLoaded; },
};

}  // namespace

// The constructing thread becomes the main thread for every thread check, so a Host must be made
// on the thread that will drive it.
Host::Host() : mMainThread(std::this_thread::get_id()) {
  mClap.abi_version = CLAP_VERSION_BUILT;
  mClap.host_data = this;
  mClap.name = "corvane-clap-host";
  mClap.vendor = "";
  mClap.url = "";
  mClap.version = "1.0";
  mClap.get_extension = [](const clap_host* h, const char* id) -> const void* {
    if (!id) return nullptr;
    (void)h;  // only the Linux build asks the host object
    const auto is = [id](const char* n) { return std::strcmp(id, n) == 0; };
    if (is(CLAP_EXT_PARAMS)) return &kParams;
    if (is(CLAP_EXT_STATE)) return &kState;
    if (is(CLAP_EXT_LATENCY)) return &kLatency;
    if (is(CLAP_EXT_TAIL)) return &kTail;
    if (is(CLAP_EXT_GUI)) return &kGui;
    if (is(CLAP_EXT_TIMER_SUPPORT)) return &kTimers;
#if !defined(_WIN32)
    if (is(CLAP_EXT_POSIX_FD_SUPPORT)) return hostOf(h)->offerFds ? &kFds : nullptr;
#endif
    if (is(CLAP_EXT_THREAD_CHECK)) return &kThreads;
    if (is(CLAP_EXT_LOG)) return &kLog;
    if (is(CLAP_EXT_PRESET_LOAD)) return &kPresetLoad;
    return nullptr;
  };
  // These three requests are counted and nothing more; no restart, process call or main-thread
  // callback follows from here.
  mClap.request_restart = [](const clap_host* h) { ++hostOf(h)->log.requestRestart; };
  mClap.request_process = [](const clap_host* h) { ++hostOf(h)->log.requestProcess; };
  mClap.request_callback = [](const clap_host* h) { ++hostOf(h)->log.requestCallback; };
}

// Destroying in the body means the log, timers and descriptors still exist when the plug-in
// unregisters during its own destroy.
Host::~Host() { destroy(); }

// Replaces any plug-in already held. The log, timers and descriptors are not cleared, so counts
// run on across instances.
bool Host::create(const clap_plugin_factory* factory, const char* id, std::string& why) {
  destroy();
  mPlugin = factory->create_plugin(factory, &mClap, id);
  if (!mPlugin) {
    why = "create_plugin gave null";
    return false;
  }
  if (!mPlugin->init(mPlugin)) {
    why = "plugin.init failed";
    // CLAP wants destroy called even after a failed init; clearing the pointer then prevents a
    // second one.
    mPlugin->destroy(mPlugin);
    mPlugin = nullptr;
    return false;
  }
  return true;
}

void Host::destroy() {
  if (mPlugin) mPlugin->destroy(mPlugin);
  mPlugin = nullptr;
}

// Compares names without case, spaces, hyphens or underscores, so "Amp-Decay 1" and "amp_decay1"
// both become "ampdecay1". The first match wins, and CLAP_INVALID_ID means none matched or there
// is no params extension.
clap_id findParam(const clap_plugin* plugin, const std::string& name) {
  const auto* params =
      static_cast<const clap_plugin_params*>(plugin->get_extension(plugin, CLAP_EXT_PARAMS));
  if (!params) return CLAP_INVALID_ID;
  const auto lower = [](std::string s) {
    std::string out;
    for (char c : s)
      if (c != ' ' && c != '-' && c != '_') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  };
  const std::string want = lower(name);
  for (uint32_t i = 0; i < params->count(plugin); ++i) {
    clap_param_info info{};
    if (params->get_info(plugin, i, &info) && lower(info.name) == want) return info.id;
  }
  return CLAP_INVALID_ID;
}

}  // namespace clap_host_tool
