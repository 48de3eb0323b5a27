/*
 * Turns parameter values and the bypass switch into host text and back, with the reading side
 * undoing the label and spaces the writing side may add.
 */
#include "framework/plug/ParamText.h"

#include "framework/plug/IParam.h"

namespace {

void trimTrailingSpaces(std::string& text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
}

}  // namespace

std::string ParamValueText(const IParam& param, double plain, bool withLabel) {
  std::string text = param.GetDisplay(plain);
  const std::string label = param.GetLabel();
  if (withLabel && !label.empty()) text += " " + label;
  return text;
}

bool ParamTextToValue(const IParam& param, std::string text, double& plain) {
  trimTrailingSpaces(text);
  const std::string label = param.GetLabel();
  // The text must be longer than the label, so a label alone is not stripped to nothing. With
  // label "s", "2.30 s" becomes "2.30 " and then "2.30".
  if (!label.empty() && text.size() > label.size() &&
      text.compare(text.size() - label.size(), label.size(), label) == 0) {
    text.resize(text.size() - label.size());
    trimTrailingSpaces(text);
  }
  return param.StringToValue(text, plain);
}

const char* BypassText(bool on) { return on ? "on" : "off"; }

// Matching is case-sensitive, and on is left untouched when false is returned.
bool BypassTextToValue(std::string text, bool& on) {
  trimTrailingSpaces(text);
  if (text == "on" || text == "1") on = true;
  else if (text == "off" || text == "0") on = false;
  else return false;
  return true;
}
