#pragma once
// A small LV2 host on lilv: loads one plug-in from a bundle folder, instantiates it with URID
// map/unmap, options (sample rate, nominal and maximum block) and bounded block length, and
// runs it on planar float buffers. Presets come from the bundle's own description and state
// goes through lilv_state, as a real host does it. One thread; not for a live audio thread.

#include <memory>
#include <string>
#include <vector>

#include <lilv/lilv.h>
#include <lv2/urid/urid.h>

class LilvHost {
 public:
  LilvHost();
  ~LilvHost();
  LilvHost(const LilvHost&) = delete;
  LilvHost& operator=(const LilvHost&) = delete;

  // Loads the bundle folder (the LV2 vocabularies come from the system's LV2 path) and
  // finds `uri` in it. False with `error` set when it is not there or not complete.
  bool load(const std::string& bundleDir, const std::string& uri, std::string& error);
  // A fresh instance (an earlier one goes), controls at their defaults, nothing connected
  // but the controls, the optional outputs left unconnected unless `connectAll`.
  bool instantiate(double sampleRate, int maxBlock, std::string& error, bool connectAll = true);
  void activate();
  void deactivate();
  // Connects the audio buffers (null leaves a port unconnected) and runs n frames.
  void run(const float* const* inputs, float* const* outputs, int n);

  int portIndex(const std::string& symbol) const;  // -1 when there is none
  int numPorts() const { return static_cast<int>(mControls.size()); }
  float& control(int port) { return mControls[static_cast<size_t>(port)]; }
  bool isAudio(int port) const;
  bool isInput(int port) const;
  // The instance's handle (what instance-access hands a UI).
  void* handle() const;
  const void* extensionData(const char* uri) const;
  const LilvPlugin* plugin() const { return mPlugin; }

  std::vector<std::string> presetLabels() const;
  // Applies the bundle's preset with that label through lilv_state (control ports by symbol).
  bool applyPreset(const std::string& label, std::string& error);
  // The instance's whole state (control ports and state:interface) as Turtle, and back.
  std::string saveState();
  bool restoreState(const std::string& turtle, std::string& error);

  LV2_URID map(const char* uri);

 private:
  struct Features;
  static void setPortValue(const char* symbol, void* self, const void* value, uint32_t size, uint32_t type);
  static const void* getPortValue(const char* symbol, void* self, uint32_t* size, uint32_t* type);

  LilvWorld* mWorld = nullptr;
  const LilvPlugin* mPlugin = nullptr;
  LilvInstance* mInstance = nullptr;
  void* mModule = nullptr;
  bool mActive = false;
  std::vector<float> mControls;
  std::vector<bool> mPortAudio, mPortInput;
  std::unique_ptr<Features> mFeatures;
};
