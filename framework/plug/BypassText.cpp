/*
 * Turns the bypass state into text and back; words match in lower case only, and refused text
 * leaves `on` unchanged.
 */
#include "framework/plug/BypassText.h"

const char* BypassText(bool on) { return on ? "on" : "off"; }

bool BypassTextToValue(std::string text, bool& on) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  if (text == "on" || text == "1") on = true;
  else if (text == "off" || text == "0") on = false;
  else return false;
  return true;
}
