#pragma once
// One host parameter: its range, shape and display, and its plain value. The value is one
// atomic 64-bit double, so the audio thread reads it without a lock while the UI or the
// host writes it.

#include <atomic>
#include <functional>
#include <string>
#include <vector>

class IParam {
 public:
  enum EParamType { kTypeNone, kTypeBool, kTypeInt, kTypeEnum, kTypeDouble };
  enum EFlags { kFlagsNone = 0, kFlagCannotAutomate = 1, kFlagStepped = 2 };

  // The curve between the normalised value n (0..1) the host sees and the plain value.
  struct Shape {
    double exponent = 1.0;  // 1 is linear
  };
  struct ShapeLinear : Shape {
    ShapeLinear() { exponent = 1.0; }
  };
  struct ShapePowCurve : Shape {
    explicit ShapePowCurve(double e) { exponent = e; }
  };

  IParam() = default;
  IParam(const IParam&) = delete;
  IParam& operator=(const IParam&) = delete;

  void InitBool(const char* name, bool defaultValue, const char* label = "",
                const char* offText = "off", const char* onText = "on");
  void InitEnum(const char* name, int defaultValue, int numEnums, const char* label = "");
  void InitInt(const char* name, int defaultValue, int min, int max, const char* label = "",
               int flags = kFlagsNone);
  void InitDouble(const char* name, double defaultValue, double min, double max, double step,
                  const char* label = "", int flags = kFlagsNone, const char* group = "",
                  const Shape& shape = ShapeLinear());
  void SetDisplayText(double value, const char* text);
  // The plug-in's own full texts for hosts (value with its unit) and the way back from
  // them; set once at construction, called on the host's control thread.
  using TextFunc = std::function<std::string(double plain)>;
  using ParseFunc = std::function<bool(const std::string& text, double& plain)>;
  void SetHostTextFuncs(TextFunc text, ParseFunc parse);

  // Plain value, constrained (stepped rows rounded to their step, then clamped).
  void Set(double plain) { mValue.store(Constrain(plain), std::memory_order_relaxed); }
  double Value() const { return mValue.load(std::memory_order_relaxed); }
  bool Bool() const { return Value() >= 0.5; }
  int Int() const { return static_cast<int>(Value()); }

  void SetNormalized(double n) { Set(FromNormalized(n)); }
  // Whether a host that keeps values in single precision could have made `normalized` from
  // the value held (directly, or through a float plain value and back): its echo of an
  // edit or a recall, which must not replace the exact value. No allocation (audio thread).
  bool IsHostEcho(double normalized) const;
  double GetNormalized() const { return ToNormalized(Value()); }
  void SetToDefault() { Set(mDefault); }

  double Constrain(double plain) const;
  double ToNormalized(double plain) const;
  double FromNormalized(double normalized) const;

  const char* GetName() const { return mName.c_str(); }
  const char* GetLabel() const { return mLabel.c_str(); }
  const char* GetGroup() const { return mGroup.c_str(); }
  EParamType Type() const { return mType; }
  double GetMin() const { return mMin; }
  double GetMax() const { return mMax; }
  double GetStep() const { return mStep; }
  double GetDefault(bool normalized = false) const {
    return normalized ? ToNormalized(mDefault) : mDefault;
  }
  double GetShapeExponent() const { return mShapeExponent; }
  bool GetStepped() const { return (mFlags & kFlagStepped) != 0; }
  bool GetCanAutomate() const { return (mFlags & kFlagCannotAutomate) == 0; }
  int NDisplayTexts() const { return static_cast<int>(mDisplayTexts.size()); }
  // Number of list items for a stepped parameter (steps + 1), 0 for continuous ones.
  int NumSteps() const;
  int GetDisplayPrecision() const { return mDisplayPrecision; }

  // Display text of the plain value: its display text if one is attached, else the number
  // with the parameter's display precision (no unit label).
  std::string GetDisplay(double plain) const;
  std::string GetDisplay() const { return GetDisplay(Value()); }
  // Parses a display text, or one number (a decimal comma or point) with at most the unit
  // label or a unit scaled into it (s and ms, Hz and kHz); false for anything else.
  bool StringToValue(const std::string& text, double& plain) const;
  // The text a host shows for the plain value, unit included: a display text if one is
  // attached, else the plug-in's text, else the number followed by the unit label.
  std::string GetHostText(double plain) const;
  // Reads such a text back (or one a user typed in the host or the editor's text box): the
  // plug-in's reading if it gave one, else StringToValue; constrained, false when it means
  // no value of this parameter.
  bool HostTextToValue(const std::string& text, double& plain) const;

  // Smallest k in 0..6 for which step * 10^k is whole.
  static int DisplayPrecisionForStep(double step);

 private:
  void InitCommon(EParamType type, const char* name, double defaultValue, double min, double max,
                  double step, const char* label, int flags, const char* group, double exponent);

  std::atomic<double> mValue{0.0};
  EParamType mType = kTypeNone;
  std::string mName, mLabel, mGroup;
  double mMin = 0.0, mMax = 1.0, mDefault = 0.0, mStep = 1.0, mShapeExponent = 1.0;
  int mFlags = kFlagsNone;
  int mDisplayPrecision = 0;
  struct DisplayText {
    double value;
    std::string text;
  };
  std::vector<DisplayText> mDisplayTexts;
  TextFunc mHostText;
  ParseFunc mHostParse;
};
