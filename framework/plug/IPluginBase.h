#pragma once
// The plug-in as the host sees it apart from audio: its configuration, state serialisation,
// edit gestures from the editor, host initialisation and the idle timer.

#include <string>

#include "framework/plug/IByteChunk.h"
#include "framework/plug/IEditorDelegate.h"
#include "framework/plug/IHostCallback.h"
#include "framework/plug/IPlugConfig.h"
#include "framework/plug/Timer.h"

class IPluginBase : public IEditorDelegate {
 public:
  explicit IPluginBase(const IPlugConfig& config);
  ~IPluginBase() override = default;

  const char* GetPluginName() const { return mPluginName.c_str(); }
  const char* GetProductName() const { return mProductName.c_str(); }
  const char* GetMfrName() const { return mMfrName.c_str(); }
  const char* GetChannelIOStr() const { return mChannelIOStr.c_str(); }
  int GetPluginVersion() const { return mVersion; }
  int GetUniqueID() const { return mUniqueID; }
  int GetMfrID() const { return mMfrID; }
  int GetEditorWidth() const { return mEditorWidth; }
  int GetEditorHeight() const { return mEditorHeight; }
  bool HasUI() const { return mHasUI; }
  // Whether the host may resize the editor window itself (the editor resizes it anyway).
  bool GetHostResize() const { return mHostResize; }

  // Appends every plain value as an 8-byte little-endian double, in index order.
  bool SerializeParams(IByteChunk& chunk) const;
  // Reads values from startPos until one no longer fits (the position is then -1), stores
  // them, then runs both hooks for every parameter with source "Preset". Returns the position.
  int UnserializeParams(const IByteChunk& chunk, int startPos);

  // State hooks (host control thread). The defaults are the two above.
  virtual bool SerializeState(IByteChunk& chunk) const { return SerializeParams(chunk); }
  virtual int UnserializeState(const IByteChunk& chunk, int startPos) {
    return UnserializeParams(chunk, startPos);
  }

  // Edit gestures from the editor (UI thread). Sending a value stores it, informs the host,
  // then runs the index-only notification and the editor-side hook with source "UI".
  void BeginInformHostOfParamChange(int paramIdx);
  void SendParameterValueFromUI(int paramIdx, double normalizedValue);
  // The same with a plain value, stored as it is (constrained): a recalled sound keeps its
  // exact values rather than what the trip through the curve makes of them.
  void SendParameterPlainValueFromUI(int paramIdx, double plainValue);
  void EndInformHostOfParamChange(int paramIdx);

  // The wrapper connects itself here; null disconnects (edits then only change the plug-in).
  void SetHostCallback(IHostCallback* host) { mHost = host; }

  // The host has initialised the plug-in: every parameter is notified with source "Reset".
  void OnHostInitialized() { OnParamReset(kReset); }

  // Idle hook, every kIdleIntervalMs on the UI thread while something drives the timer.
  virtual void OnIdle() {}
  Timer& GetTimer() { return mTimer; }

 private:
  // Informs the host of the value the parameter now holds and runs both hooks.
  void informHostOfValue(int paramIdx);

  std::string mPluginName, mProductName, mMfrName, mChannelIOStr;
  int mVersion, mUniqueID, mMfrID;
  int mEditorWidth, mEditorHeight;
  bool mHasUI;
  bool mHostResize;
  IHostCallback* mHost = nullptr;
  Timer mTimer;
};
