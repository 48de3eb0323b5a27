/*
 * Checks values against the parameter table and finds parameters by a loosely spelled name.
 */
#include "core/ParamTable.h"

#include <cmath>
#include <string>

bool isValidParamValue(int index, double v) {
  if (index < 0 || index >= kNumParams) return false;
  const ParamDef& d = kParamDefs[index];
  // A NaN fails both range comparisons, so only isfinite rejects it.
  if (!std::isfinite(v) || v < d.min || v > d.max) return false;
  // Mode 1.5 is refused, while a continuous value may lie between steps.
  if (d.kind != ParamKind::kContinuous && v != std::floor(v)) return false;
  return true;
}

namespace {
// "Pre-Delay" -> "predelay", "Dual Horizon" -> "dualhorizon": case, spaces, hyphens and
// underscores do not matter.
std::string foldName(const char* s) {
  std::string out;
  for (; *s; ++s) {
    char c = *s;
    if (c == ' ' || c == '-' || c == '_') continue;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    out += c;
  }
  return out;
}
}  // namespace

int findParamByName(const char* name) {
  if (!name) return -1;
  const std::string key = foldName(name);
  // A name of separators only folds to nothing and matches no parameter.
  if (key.empty()) return -1;
  for (int i = 0; i < kNumParams; ++i)
    if (foldName(kParamDefs[i].name) == key) return i;
  return -1;
}
