#pragma once
// How the framework tells the host about edits made in the plug-in's editor. The format
// wrapper implements it; every call comes from the UI thread.

class IHostCallback {
 public:
  virtual ~IHostCallback() = default;
  virtual void BeginEdit(int paramIdx) = 0;
  virtual void PerformEdit(int paramIdx, double normalizedValue) = 0;
  virtual void EndEdit(int paramIdx) = 0;
};
