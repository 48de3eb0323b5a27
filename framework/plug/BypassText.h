#pragma once
// The bypass switch as hosts show it and hand it back: two words, or 1 and 0. Every format
// wrapper answers its host's bypass text questions through these (the plug-in's own
// parameters have IParam::GetHostText and HostTextToValue).

#include <string>

const char* BypassText(bool on);
// Trailing spaces allowed; false for anything else.
bool BypassTextToValue(std::string text, bool& on);
