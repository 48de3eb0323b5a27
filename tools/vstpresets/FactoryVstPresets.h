#pragma once
// The factory sounds as .vstpreset files for the hosts' own preset menus.

#include <cstdint>
#include <string>
#include <vector>

struct FactoryPreset;

namespace corvane {

// The folder below a host's preset root: "<vendor>/<class name>", each name made safe for a
// path as hosts make it (each of <>:"/\|?* becomes '_').
std::string vstPresetFolder();

// The file name of a sound: its display name, made safe for a path, and ".vstpreset".
std::string vstPresetFileName(const FactoryPreset& preset);

// The whole file: the plug-in's own component state for the sound in a 'Comp' chunk.
std::vector<uint8_t> factoryVstPreset(const FactoryPreset& preset);

}  // namespace corvane
