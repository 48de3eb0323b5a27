#pragma once
// How a host shows a parameter's value and reads one back: the parameter's own display and
// entry rules, the unit label the host may append, and the bypass switch's two words. Every
// format wrapper answers its host's text questions through these.

#include <string>

class IParam;

// The display text of a plain value, with the unit label after a space when asked for and
// the parameter has one ("2.30 s", "Cloudy").
std::string ParamValueText(const IParam& param, double plain, bool withLabel);
// Reads text a user typed or a host handed back (trailing spaces and the unit label allowed)
// into a constrained plain value; false when it is neither a number nor a display text.
bool ParamTextToValue(const IParam& param, std::string text, double& plain);

// The bypass switch.
const char* BypassText(bool on);
bool BypassTextToValue(std::string text, bool& on);
