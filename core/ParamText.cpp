/*
 * Converts between a parameter's plain value and the text shown for it. Going out, the value is
 * taken to the row's step and range, and then the index picks the format and unit. Coming in, enum
 * and switch rows are first matched against their item names; any other text must be a number with
 * an optional unit, which is scaled to the row's own unit and constrained. Texts may carry fewer
 * digits than the step, so a round trip can change a value: a pre-delay of 123.4 ms reads "123 ms"
 * and comes back as 123.
 */
#include "core/ParamText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

std::string format(const char* fmt, double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, fmt, v);
  return buf;
}

// Plain values per unit a row's texts may carry (the row's own unit is 1).
struct UnitScale {
  const char* unit;
  double scale;
};

// Returns how many entries of out are filled, 0 for a row without a label. Multiplying by the
// scale gives the row's unit: "500 ms" for a row in seconds is 500 * 0.001 = 0.5.
int unitsOf(int index, UnitScale (&out)[2]) {
  const std::string_view label = kParamDefs[index].label;
  if (label == "ms") {
    out[0] = {"ms", 1.0};
    out[1] = {"s", 1000.0};
    return 2;
  }
  if (label == "s") {
    out[0] = {"s", 1.0};
    out[1] = {"ms", 0.001};
    return 2;
  }
  if (label == "Hz") {
    out[0] = {"Hz", 1.0};
    out[1] = {"kHz", 1000.0};
    return 2;
  }
  if (label.empty()) return 0;
  out[0] = {kParamDefs[index].label, 1.0};
  return 1;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool sameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

}  // namespace

std::string paramValueText(int index, double plain) {
  if (index < 0 || index >= kNumParams) return "";
  const ParamDef& d = kParamDefs[index];
  // Continuous parameters store any value in range; the text shows it on the row's step,
  // so 9.996 s reads "10.0 s" rather than "10.00 s".
  const double v = std::clamp(std::round(plain / d.step) * d.step, d.min, d.max);
  if (d.kind == ParamKind::kEnum) return kModeTexts[static_cast<int>(v)];
  if (d.kind == ParamKind::kSwitch) return kSwitchTexts[static_cast<int>(v)];
  switch (index) {
    case kPreDelay:
      // The limit is tested on the rounded value, so 9.96 has already become 10.0 and reads "10
      // ms".
      return format(v < 10.0 ? "%.1f ms" : "%.0f ms", v);
    case kDecay:
    case kWindTime:
      return format(v < 10.0 ? "%.2f s" : "%.1f s", v);
    case kOutput:
      // The "%+" format would put a sign on zero.
      return std::fabs(v) < 0.05 ? "0.0 dB" : format("%+.1f dB", v);
    case kGravityFreq:
      return v < 1000.0 ? format("%.0f Hz", v) : format("%.2f kHz", v / 1000.0);
    case kFlareRise:
    case kFlareRelease:
      return v < 1000.0 ? format("%.0f ms", v) : format("%.2f s", v / 1000.0);
    case kHorizonRatio:
      return format("%.2fx", v);
    default:
      return format("%.0f %%", v);
  }
}

bool paramValueFromText(int index, std::string_view text, double& plain) {
  if (index < 0 || index >= kNumParams) return false;
  const ParamDef& d = kParamDefs[index];
  text = trimmed(text);
  const auto constrained = [&](double v) {
    // Item rows take the nearest whole value, so "0.6" turns a switch on; continuous rows keep the
    // digits typed.
    if (d.kind != ParamKind::kContinuous) v = std::round(v / d.step) * d.step;
    return std::clamp(v, d.min, d.max);
  };
  const auto nameOf = [&](int item) {
    return d.kind == ParamKind::kEnum ? kModeTexts[item] : kSwitchTexts[item];
  };
  if (d.kind != ParamKind::kContinuous) {
    for (int item = 0; item <= static_cast<int>(d.max); ++item)
      if (sameLetters(text, nameOf(item))) {
        plain = item;
        return true;
      }
  }
  // The number, locale-independent, with a comma read as the decimal point.
  std::string number(text.substr(0, text.find_first_not_of("+-0123456789.,eE")));
  // One character replaces one, so offsets into number stay valid in text. A comma is never a
  // thousands separator: "1,000 Hz" is 1 Hz, then clamped to 60.
  std::replace(number.begin(), number.end(), ',', '.');
  // from_chars takes a leading minus but no plus, which the Output texts carry.
  const char* begin = number.c_str() + (!number.empty() && number[0] == '+' ? 1 : 0);
  double v = 0.0;
  const auto [end, error] = std::from_chars(begin, number.c_str() + number.size(), v);
  if (error != std::errc() || end == begin || !std::isfinite(v)) return false;
  // What follows the number is nothing or one of the row's units, spaced or not.
  const std::string_view rest =
      trimmed(text.substr(static_cast<size_t>(end - number.c_str())));
  // Zero stands for "no unit matched yet"; a bare number is already in the row's unit.
  double scale = rest.empty() ? 1.0 : 0.0;
  UnitScale units[2];
  const int n = unitsOf(index, units);
  // Units must match in case, unlike item names: "khz" is refused.
  for (int u = 0; u < n && scale == 0.0; ++u)
    if (rest == units[u].unit) scale = units[u].scale;
  if (scale == 0.0) return false;
  plain = constrained(v * scale);
  return true;
}
