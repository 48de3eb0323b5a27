#pragma once
// Loads a VST 3 module from its bundle (or the binary itself) through the platform loader
// and its entry points only.

#include <string>

#include "framework/vst3/Vst3Factory.h"

namespace host {

class Module {
 public:
  Module() = default;
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;
  ~Module() { unload(); }

  // False with a message in error() when the binary is missing or lacks an entry point.
  bool load(const std::string& bundleOrBinary);
  // Module exit, then the library is closed. False when the exit function said so.
  bool unload();

  vst3::IPluginFactory* (*getPluginFactory)() = nullptr;
  const std::string& error() const { return mError; }
  const std::string& binaryPath() const { return mBinary; }
  const std::string& bundlePath() const { return mBundle; }

 private:
  void* mHandle = nullptr;
  bool (*mExit)() = nullptr;
  std::string mError, mBinary, mBundle;
};

}  // namespace host
