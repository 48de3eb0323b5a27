#pragma once
// One plug-in instance as a CLAP host sees it: the plug-in object and its extensions
// (audio-ports, params, state, latency, tail, render, gui with timer and fd support,
// preset-load) over a format-neutral IPlug. Knows no product.

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "framework/clap/ClapAbi.h"
#include "framework/clap/ClapEditQueue.h"
#include "framework/clap/ClapModule.h"
#include "framework/plug/IHostCallback.h"
#include "framework/plug/IPlug.h"

namespace clap {

class Editor;

class Plugin final : public IHostCallback {
 public:
  // Parameter ids are the plug-in's indices; bypass comes after them at a fixed id.
  static constexpr clap_id kBypassParamId = 1000;
  static constexpr int kMaxParams = 64;

  Plugin(const clap_host* host, const clap_plugin_descriptor* descriptor,
         const ModuleDescription& module);
  ~Plugin() override;

  const clap_plugin* clapPlugin() const { return &mClap; }
  static Plugin* from(const clap_plugin* plugin);
  IPlug& plug() { return *mPlug; }

  // clap_plugin
  bool init();
  bool activate(double sampleRate, uint32_t minFrames, uint32_t maxFrames);
  void deactivate();
  bool startProcessing();
  void stopProcessing();
  void reset();
  int32_t process(const clap_process* process);
  const void* extension(const char* id) const;
  void onMainThread();

  // params
  uint32_t paramCount() const;
  bool paramInfo(uint32_t index, clap_param_info* info) const;
  bool paramValue(clap_id id, double* value) const;
  bool valueToText(clap_id id, double value, char* out, uint32_t capacity) const;
  bool textToValue(clap_id id, const char* text, double* value) const;
  void flush(const clap_input_events* in, const clap_output_events* out);

  // state
  bool save(const clap_ostream* stream);
  bool load(const clap_istream* stream);

  uint32_t latency() const;
  uint32_t tail() const;

  // preset-load
  bool loadPreset(uint32_t kind, const char* location, const char* key);

  // gui (the editor is made on create and goes on destroy)
  bool guiApiSupported(const char* api, bool floating) const;
  bool guiCreate(const char* api, bool floating);
  void guiDestroy();
  Editor* editor() { return mEditor.get(); }
  void onTimer(clap_id id);
  void onFd(int fd, uint32_t flags);

  // IHostCallback: edits from the editor (main thread).
  void BeginEdit(int paramIdx) override;
  void PerformEdit(int paramIdx, double normalizedValue) override;
  void EndEdit(int paramIdx) override;

  const clap_host* host() const { return mHost; }
  const clap_host_gui* hostGui() const { return mHostGui; }
  const clap_host_timer_support* hostTimer() const { return mHostTimer; }
  const clap_host_posix_fd_support* hostFd() const { return mHostFd; }

 private:
  template <typename T>
  const T* hostExtension(const char* id) const;
  bool isParam(clap_id id) const { return id < static_cast<clap_id>(mPlug->NParams()); }
  // A host value for one parameter (plain; bypass 0/1), on the thread that delivers it.
  void applyValue(clap_id id, double value);
  void applyEvent(const clap_event_header* event);
  void pushEdits(const clap_output_events* out);
  void queueEdit(const Edit& edit);
  void showHostChanges();
  void reportTail();
  void logMisuse(const char* what) const;
  bool onMain() const;
  // Where the host offers thread-check: a call on the wrong thread is told to its log (the
  // call still runs; refusing it could lose the user's work).
  void expectMainThread(const char* what) const;
  void expectAudioThread(const char* what) const;

  clap_plugin mClap{};
  const clap_host* mHost;
  const ModuleDescription& mModule;
  std::unique_ptr<IPlug> mPlug;
  std::unique_ptr<Editor> mEditor;

  const clap_host_params* mHostParams = nullptr;
  const clap_host_state* mHostState = nullptr;
  const clap_host_latency* mHostLatency = nullptr;
  const clap_host_tail* mHostTail = nullptr;
  const clap_host_gui* mHostGui = nullptr;
  const clap_host_timer_support* mHostTimer = nullptr;
  const clap_host_posix_fd_support* mHostFd = nullptr;
  const clap_host_thread_check* mHostThreads = nullptr;
  const clap_host_log* mHostLog = nullptr;
  const clap_host_preset_load* mHostPresetLoad = nullptr;

  std::thread::id mMainThread;
  bool mActive = false;
  std::atomic<bool> mProcessing{false};
  // Tail last told to the host (samples, CLAP_TAIL_INFINITE while it never ends); the audio
  // thread compares, a state load on the main thread resets it.
  std::atomic<uint32_t> mReportedTail{0};

  // Editor edits on their way to the host. Room is kept for the end of every open gesture;
  // a value that found the queue full is sent as the parameter's current value at the next
  // chance instead, and a gesture whose begin found no room is not sent at all.
  EditQueue<4096> mEdits;
  std::array<std::atomic<bool>, kMaxParams> mResend{};
  std::array<bool, kMaxParams> mGestureDropped{};  // main thread
  // Host values the main thread has not shown yet (editor-side hook, source "Host").
  std::array<std::atomic<bool>, kMaxParams> mHostChanged{};
  std::atomic<bool> mHostChangePending{false};
};

}  // namespace clap
