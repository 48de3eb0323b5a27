#pragma once
// The bundle's Turtle, written from what the plug-in declares (its parameters, the product's
// description and its presets), so the binary and its description cannot disagree.

#include <string>
#include <vector>

#include "framework/lv2/Lv2Plugin.h"

namespace lv2 {

struct PresetRecord {
  std::string key;            // URI fragment after "#preset-"
  std::string label;          // what hosts list
  std::vector<double> values;  // plain values in parameter order
};

struct BundleNames {
  std::string binary;    // the DSP module's file name
  std::string uiBinary;  // the UI module's file name
  std::string pluginTtl;
  std::string presetsTtl;
};

std::string manifestTurtle(const PluginDescription& d, const std::vector<PresetRecord>& presets,
                           const BundleNames& names);
std::string pluginTurtle(const PluginDescription& d, const IPlug& plug, const BundleNames& names);
std::string presetsTurtle(const PluginDescription& d, const IPlug& plug,
                          const std::vector<PresetRecord>& presets);

// Shortest decimal that reads back as the same double (locale independent).
std::string turtleNumber(double v);

}  // namespace lv2
