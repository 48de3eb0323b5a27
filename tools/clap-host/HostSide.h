#pragma once
// The host side of corvane-clap-host: the module loaded through clap_entry only, a host
// object with the extensions a plug-in may ask for (each call recorded), event lists and
// streams, and one plug-in instance driven through its lifecycle.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "framework/clap/ClapAbi.h"

namespace clap_host_tool {

// The .clap file through the platform loader and its entry.
class Module {
 public:
  ~Module();
  // False with error() when the file cannot be loaded or has no clap_entry.
  bool load(const std::string& path);
  const clap_plugin_entry* entry() const { return mEntry; }
  const std::string& error() const { return mError; }
  const std::string& path() const { return mPath; }

 private:
  void* mHandle = nullptr;
  const clap_plugin_entry* mEntry = nullptr;
  std::string mError, mPath;
};

// Input events owned by the host, kept sorted by the caller.
class InputEvents {
 public:
  InputEvents();
  void value(uint32_t time, clap_id id, double value, void* cookie = nullptr);
  void raw(const void* event, uint32_t size);
  void clear() { mOffsets.clear(), mBytes.clear(); }
  const clap_input_events* list() const { return &mList; }

 private:
  clap_input_events mList{};
  std::vector<size_t> mOffsets;
  std::vector<uint64_t> mBytes;  // 8-byte aligned storage
};

// What the plug-in pushed: each event copied whole.
class OutputEvents {
 public:
  OutputEvents();
  const clap_output_events* list() const { return &mList; }
  struct Event {
    uint16_t type;
    uint32_t time;
    clap_id param;
    double value;
  };
  std::vector<Event> events;

 private:
  clap_output_events mList{};
};

// A stream over a byte vector that moves at most `step` bytes per call and can fail.
class Streams {
 public:
  explicit Streams(size_t step = SIZE_MAX) : mStep(step) {}
  std::vector<uint8_t> bytes;
  size_t readPos = 0;
  long calls = 0;
  // Fails (-1) from this call on; -1 never.
  long failAtCall = -1;
  const clap_istream* in();
  const clap_ostream* out();

 private:
  size_t mStep;
  clap_istream mIn{};
  clap_ostream mOut{};
};

// What the host saw the plug-in do.
struct HostLog {
  int requestCallback = 0, requestFlush = 0, requestRestart = 0, requestProcess = 0;
  int tailChanged = 0, latencyChanged = 0, rescanValues = 0, markDirty = 0;
  std::vector<std::pair<uint32_t, uint32_t>> resizeRequests;
  std::vector<std::string> misuse;  // calls on a wrong thread, calls at the wrong time
  int presetsLoaded = 0, presetErrors = 0;
};

struct HostTimer {
  clap_id id;
  uint32_t periodMs;
};

// The host object and the plug-in instance it made.
class Host {
 public:
  Host();
  ~Host();
  // Version the host announces (for the incompatible-host check).
  void setVersion(clap_version v) { mClap.abi_version = v; }
  const clap_host* clap() const { return &mClap; }
  HostLog log;

  // Creates and initialises the instance; false with a reason.
  bool create(const clap_plugin_factory* factory, const char* id, std::string& why);
  void destroy();
  const clap_plugin* plugin() const { return mPlugin; }
  template <typename T>
  const T* ext(const char* id) const {
    return mPlugin ? static_cast<const T*>(mPlugin->get_extension(mPlugin, id)) : nullptr;
  }

  // Whether the current thread is the one the host treats as its audio thread.
  void setAudioThread(std::thread::id id) { mAudioThread = id; }
  bool isMainThread() const { return std::this_thread::get_id() == mMainThread; }

  // Editor support: registered fds and timers, and the answer to request_resize.
  std::map<int, uint32_t> fds;
  std::vector<HostTimer> timers;
  bool acceptResize = true;
  // Whether the host offers posix-fd-support (Linux), as most hosts do.
  bool offerFds = true;
  std::function<void(uint32_t, uint32_t)> onResize;

 private:

  clap_host mClap{};
  const clap_plugin* mPlugin = nullptr;
  std::thread::id mMainThread, mAudioThread;
};

// The parameter whose name is `name` (letter case ignored); CLAP_INVALID_ID when none.
clap_id findParam(const clap_plugin* plugin, const std::string& name);

}  // namespace clap_host_tool
