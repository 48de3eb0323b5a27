#pragma once
// The configuration record a plug-in hands the framework at construction.

struct IPlugConfig {
  int nParams = 0;
  int nPresets = 1;
  const char* channelIOStr = "2-2";  // e.g. "1-1 2-2": mono/mono and stereo/stereo
  const char* pluginName = "";
  const char* productName = "";
  const char* mfrName = "";
  int vendorVersion = 0;  // 0xMMMMmmbb
  int uniqueID = 0;       // four-character code read as a big-endian word
  int mfrID = 0;
  int latency = 0;
  // Host sample rates the plug-in runs at; wrappers refuse a processing set-up outside.
  double minSampleRate = 8000.0;
  double maxSampleRate = 768000.0;
  bool plugDoesMidiIn = false;
  bool plugDoesMidiOut = false;
  bool plugDoesMPE = false;
  bool plugDoesChunks = false;  // false: the state is the serialised parameters
  int plugType = 0;             // 0 effect
  bool plugHasUI = false;
  int plugWidth = 0;
  int plugHeight = 0;
  bool plugHostResize = false;
  int plugMinWidth = 0;
  int plugMaxWidth = 0;
  int plugMinHeight = 0;
  int plugMaxHeight = 0;
  const char* bundleID = "";
  const char* appGroupID = "";
};
