// Prints the parameter table as the host sees it: name, range, default, unit, curve.
#include <cstdio>

#include "core/ParamBinding.h"

int main() {
  std::printf("%-3s %-14s %-10s %10s %10s %10s %-3s %s\n", "#", "name", "kind", "min", "max",
              "default", "", "n(default)");
  for (int i = 0; i < kNumParams; ++i) {
    const ParamDef& d = kParamDefs[i];
    IParam p;
    initParamFromDef(p, i);
    const char* kind = d.kind == ParamKind::kEnum ? "enum"
                       : d.kind == ParamKind::kSwitch ? "switch" : "continuous";
    std::printf("%-3d %-14s %-10s %10g %10g %10s %-3s %.3f\n", i, d.name, kind, d.min, d.max,
                p.GetDisplay(d.defaultValue).c_str(), d.label, p.GetDefault(true));
  }
  return 0;
}
