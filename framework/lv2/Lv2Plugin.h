#pragma once
// The LV2 side of a framework plug-in (IPlug): what the product tells the wrapper, the port
// layout every build of the bundle shares (binary and TTL), and the DSP instance the UI may
// reach through instance-access.
//
// Ports, in index order: audio in L/R, audio out L/R, one control input per parameter (plain
// values), the host's enabled switch, the latency output, then the product's monitor outputs.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/plug/EditorState.h"
#include "framework/plug/IPlug.h"

namespace lv2 {

// A control output the host (and a UI without instance access) can read after each block.
struct MonitorPort {
  const char* symbol;
  const char* name;
  bool toggled;  // 0 or 1; otherwise a level from 0 to 1
  float (*read)(const IPlug& plug);  // audio thread, after the block: no allocation, no lock
  // Shows the value in the editor's own plug-in, which does not process (UI thread); may be
  // null when the editor has no use for it.
  void (*show)(IPlug& plug, float value);
};

struct PluginDescription {
  const char* uri;
  const char* uiUri;
  const char* name;        // what hosts list
  const char* maker;       // the project's maintainer
  const char* homepage;    // may be empty
  const char* pluginClass;  // an lv2: class name without prefix, e.g. "ReverbPlugin"
  int minorVersion, microVersion;
  std::unique_ptr<IPlug> (*makePlug)();
  std::vector<MonitorPort> monitors;
};

// Defined by the product's binding.
const PluginDescription& pluginDescription();

inline constexpr int kAudioInL = 0, kAudioInR = 1, kAudioOutL = 2, kAudioOutR = 3;
inline constexpr int kFirstParamPort = 4;
inline int enabledPort(int nParams) { return kFirstParamPort + nParams; }
inline int latencyPort(int nParams) { return kFirstParamPort + nParams + 1; }
inline int firstMonitorPort(int nParams) { return kFirstParamPort + nParams + 2; }

// A parameter's port symbol from its name: lower case, every run of other characters one
// underscore ("Pre-Delay" -> "pre_delay"). Hosts key saved sessions by it: never change it.
std::string portSymbol(const char* name);

// The plain value a control port's float stands for: the shortest decimal that spells the
// float, read as a double (1.8f -> 1.8, not 1.7999999523). A value set from a table or a
// preset file is then the very double the other formats use. No allocation.
double plainFromPort(float value);

// The key under which state:interface keeps the editor's record.
std::string editorStateKey(const char* pluginUri);

// What a UI with instance access finds behind the plug-in's handle: the editor's record,
// which the host saves through the plug-in's state:interface. The UI and the DSP are separate
// modules with a plug-in each, so only plain data crosses. UI thread.
class Instance {
 public:
  virtual ~Instance() = default;
  virtual EditorState editorState() const = 0;
  virtual void setEditorState(const EditorState& state) = 0;
  // Counts every restore of the record, so an open editor can follow it.
  virtual int editorStateGeneration() const = 0;
};

// Our handle as LV2 passes it (the DSP's instance pointer) and back.
inline void* toHandle(Instance* instance) { return instance; }
inline Instance* fromHandle(void* handle) { return static_cast<Instance*>(handle); }

}  // namespace lv2
