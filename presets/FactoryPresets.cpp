/*
 * Both lookups scan kFactoryPresets from the top and return a pointer into that constant table, so
 * the first match wins and the caller frees nothing.
 */
#include "presets/FactoryPresets.h"

namespace {
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (lowerAscii(*a) != lowerAscii(*b)) return false;
  // Equal only when both strings ended together: "Orb" against "Orbit" stops at a terminator
  // facing 'i' and fails.
  return *a == *b;
}
}  // namespace

const FactoryPreset* findFactoryPreset(const char* name) {
  if (!name) return nullptr;
  for (const FactoryPreset& p : kFactoryPresets)
    if (equalsIgnoringCase(p.name, name)) return &p;
  return nullptr;
}

const FactoryPreset* findFactoryPresetWithValues(const ParamSnapshot& values) {
  for (const FactoryPreset& p : kFactoryPresets)
    if (p.values == values) return &p;
  return nullptr;
}
