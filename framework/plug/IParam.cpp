/*
 * Converts one parameter between its plain value, the normalised 0..1 value and text. The typed
 * Init methods all end in `InitCommon`, which sets the range, step and curve that the conversions
 * rely on, so one of them has to run first. `Constrain` rounds and clamps for both normalised
 * directions and for numbers read from text. Host texts build on the display texts and the number
 * parser, unless the plug-in supplied functions of its own.
 */
#include "framework/plug/IParam.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <utility>

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The result points into the caller's characters and must not outlive them.
std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// What a value typed in `unit` is in `label`'s units: 1 for the label itself, a power of a
// thousand between "s", "ms" or "Hz", "kHz"; 0 when the unit does not belong to the label.
double UnitFactor(std::string_view unit, std::string_view label) {
  // An empty unit means the number is already in the label's units.
  if (unit.empty() || SameLetters(unit, label)) return 1.0;
  struct Scaled {
    const char* unit;
    double inBase;  // one of it in its base unit
    const char* base;
  };
  static constexpr Scaled kScaled[] = {{"s", 1.0, "s"},      {"ms", 1e-3, "s"},
                                       {"Hz", 1.0, "Hz"},    {"kHz", 1e3, "Hz"}};
  const Scaled* from = nullptr;
  const Scaled* to = nullptr;
  for (const Scaled& s : kScaled) {
    // The typed unit may be in any letter case, while the label has to match the table exactly.
    if (SameLetters(unit, s.unit)) from = &s;
    if (label == s.unit) to = &s;
  }
  if (!from || !to || std::string_view(from->base) != to->base) return 0.0;
  // "250 ms" for a label of "s" gives 0.001 / 1, so 250 becomes 0.25; "ms" against "Hz" was
  // refused above because their bases differ.
  return from->inBase / to->inBase;
}

}  // namespace

void IParam::InitCommon(EParamType type, const char* name, double defaultValue, double min,
                        double max, double step, const char* label, int flags, const char* group,
                        double exponent) {
  mType = type;
  mName = name ? name : "";
  mLabel = label ? label : "";
  mGroup = group ? group : "";
  mMin = min;
  mMax = max;
  mStep = step;
  mFlags = flags;
  // `ToNormalized` divides by the exponent, so zero and negative ones become linear.
  mShapeExponent = exponent > 0.0 ? exponent : 1.0;
  mDisplayPrecision = DisplayPrecisionForStep(step);
  // Drops earlier texts, so `SetDisplayText` has to come after the Init call.
  mDisplayTexts.clear();
  // Needs the range, step and flags set above.
  mDefault = Constrain(defaultValue);
  mValue.store(mDefault, std::memory_order_relaxed);
}

void IParam::InitBool(const char* name, bool defaultValue, const char* label, const char* offText,
                      const char* onText) {
  InitCommon(kTypeBool, name, defaultValue ? 1.0 : 0.0, 0.0, 1.0, 1.0, label, kFlagStepped, "",
             1.0);
  SetDisplayText(0.0, offText);
  SetDisplayText(1.0, onText);
}

void IParam::InitEnum(const char* name, int defaultValue, int numEnums, const char* label) {
  // Four items give the range 0..3; a count of zero or less leaves the single value 0.
  InitCommon(kTypeEnum, name, defaultValue, 0.0, std::max(0, numEnums - 1), 1.0, label,
             kFlagStepped, "", 1.0);
}

void IParam::InitInt(const char* name, int defaultValue, int min, int max, const char* label,
                     int flags) {
  InitCommon(kTypeInt, name, defaultValue, min, max, 1.0, label, flags | kFlagStepped, "", 1.0);
}

void IParam::InitDouble(const char* name, double defaultValue, double min, double max, double step,
                        const char* label, int flags, const char* group, const Shape& shape) {
  InitCommon(kTypeDouble, name, defaultValue, min, max, step, label, flags, group, shape.exponent);
}

void IParam::SetDisplayText(double value, const char* text) {
  // Matching is by exact double, and lookups use constrained values, so a text attached between
  // two steps is never shown.
  for (auto& t : mDisplayTexts)
    if (t.value == value) {
      t.text = text ? text : "";
      return;
    }
  mDisplayTexts.push_back({value, text ? text : ""});
}

double IParam::Constrain(double v) const {
  if (std::isnan(v)) v = mDefault;
  // Steps are counted from zero, not from the minimum. The clamp comes last and may leave the
  // grid: with step 2 and range 0..5, 5 rounds to 6 and returns as 5.
  if (GetStepped() && mStep > 0.0) v = std::round(v / mStep) * mStep;  // halves away from zero
  return std::clamp(v, mMin, mMax);
}

double IParam::ToNormalized(double plain) const {
  const double range = mMax - mMin;
  // An empty range would divide by zero.
  if (!(range > 0.0)) return 0.0;
  const double x = std::clamp((Constrain(plain) - mMin) / range, 0.0, 1.0);
  // With range 0..100 and exponent 2, plain 25 gives 0.25 and then its root 0.5; `FromNormalized`
  // squares 0.5 and returns 25.
  return mShapeExponent == 1.0 ? x : std::pow(x, 1.0 / mShapeExponent);
}

double IParam::FromNormalized(double n) const {
  if (std::isnan(n)) n = 0.0;
  n = std::clamp(n, 0.0, 1.0);
  const double x = mShapeExponent == 1.0 ? n : std::pow(n, mShapeExponent);
  // Exact ends whatever the curve does to rounding.
  if (n <= 0.0) return Constrain(mMin);
  if (n >= 1.0) return Constrain(mMax);
  return Constrain(mMin + x * (mMax - mMin));
}

bool IParam::IsHostEcho(double n) const {
  if (std::isnan(n)) return false;
  const double held = Value();
  if (FromNormalized(n) == held) return true;
  // Stepped values need no tolerance, because `FromNormalized` has already rounded small errors
  // away.
  if (GetStepped()) return false;
  // Two float steps either side of the held value, in plain and in normalised terms, cover
  // each rounding such a host makes on the way.
  constexpr float kDown = -std::numeric_limits<float>::infinity();
  constexpr float kUp = std::numeric_limits<float>::infinity();
  const float p = static_cast<float>(held);
  // Mapped through the curve, since the same plain error covers a different normalised width along
  // it.
  const double lo = ToNormalized(std::nextafter(std::nextafter(p, kDown), kDown));
  const double hi = ToNormalized(std::nextafter(std::nextafter(p, kUp), kUp));
  const double heldN = ToNormalized(held);
  const float f = static_cast<float>(heldN);
  // Twice the float spacing at the held position: at 0.5 that is about 1.2e-7.
  const double slack = 2.0 * (static_cast<double>(std::nextafter(f, kUp)) - f);
  return n >= std::min(lo, heldN) - slack && n <= std::max(hi, heldN) + slack;
}

int IParam::NumSteps() const {
  if (!GetStepped() || !(mStep > 0.0)) return 0;
  return static_cast<int>(std::lround((mMax - mMin) / mStep));
}

int IParam::DisplayPrecisionForStep(double step) {
  for (int k = 0; k <= 6; ++k) {
    const double scaled = step * std::pow(10.0, k);
    // The tolerance absorbs products that are not exact in binary. Step 0.25 gives 0.25, 2.5, then
    // 25, so two decimals.
    if (std::fabs(scaled - std::round(scaled)) < 1e-9 * std::max(1.0, std::fabs(scaled))) return k;
  }
  return 6;
}

std::string IParam::GetDisplay(double plain) const {
  const double v = Constrain(plain);
  for (const auto& t : mDisplayTexts)
    if (t.value == v) return t.text;
  char buf[64];
  // The C locale may print a decimal comma here; `StringToValue` reads both.
  std::snprintf(buf, sizeof buf, "%.*f", mDisplayPrecision, v);
  return buf;
}

bool IParam::StringToValue(const std::string& text, double& plain) const {
  // Attached texts come first and must match exactly, letter case included.
  for (const auto& t : mDisplayTexts)
    if (t.text == text) {
      plain = t.value;
      return true;
    }
  // The whole text is one number, a comma or a point before its decimals, then at most a
  // unit of the parameter: "1,5", "2.5s", "+3 dB", "250 ms". Anything else is refused, so a
  // typing slip never becomes some other value. Independent of the C locale.
  std::string_view trimmed = Trimmed(text);
  const bool plus = !trimmed.empty() && trimmed.front() == '+';
  if (plus) trimmed.remove_prefix(1);  // from_chars takes a minus only
  std::string number(trimmed);
  // Refuses "+-3", which would otherwise read as -3 once the plus is gone.
  if (number.empty() || (plus && number.front() == '-')) return false;
  // A comma is a decimal sign only when there is no point: "1,234.5" stops after the 1, and the
  // rest is refused as a unit.
  if (number.find('.') == std::string::npos) {
    const size_t comma = number.find(',');
    if (comma != std::string::npos) number[comma] = '.';
  }
  double v = 0.0;
  const char* first = number.data();
  const char* last = first + number.size();
  // The fixed format takes no exponent, so "1e3" leaves "e3" behind as an unknown unit. "inf" and
  // "nan" do parse, hence the finite check.
  const auto [end, ec] = std::from_chars(first, last, v, std::chars_format::fixed);
  if (ec != std::errc() || end == first || !std::isfinite(v)) return false;
  const std::string_view unit = Trimmed(std::string_view(end, static_cast<size_t>(last - end)));
  const double factor = UnitFactor(unit, mLabel);
  if (factor == 0.0) return false;
  // A number outside the range is clamped, not refused.
  plain = Constrain(v * factor);
  return true;
}

void IParam::SetHostTextFuncs(TextFunc text, ParseFunc parse) {
  mHostText = std::move(text);
  mHostParse = std::move(parse);
}

std::string IParam::GetHostText(double plain) const {
  const double v = Constrain(plain);
  for (const auto& t : mDisplayTexts)
    if (t.value == v) return t.text;
  if (mHostText) return mHostText(v);
  return mLabel.empty() ? GetDisplay(v) : GetDisplay(v) + " " + mLabel;
}

bool IParam::HostTextToValue(const std::string& text, double& plain) const {
  std::string s = text;
  while (!s.empty() && s.back() == ' ') s.pop_back();
  // The plug-in's parser decides alone, with no fallback. `GetHostText` prefers display texts, so
  // this parser must understand those as well.
  if (mHostParse) {
    double v = 0.0;
    if (!mHostParse(s, v)) return false;
    plain = Constrain(v);
    return true;
  }
  // Hosts may hand back the text with its unit, which StringToValue takes.
  return StringToValue(s, plain);
}
