/*
 * Turns parameter names into port symbols, port floats into plain doubles and the plug-in's URI
 * into its state key.
 */
#include <cctype>
#include <charconv>
#include <cmath>

#include "framework/lv2/Lv2Plugin.h"

namespace lv2 {

std::string portSymbol(const char* name) {
  std::string s;
  bool gap = false;
  for (const char* p = name; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (std::isalnum(c)) {
      // Written only before a further character, so outer gaps vanish: "Mix (%)" gives "mix".
      if (gap && !s.empty()) s += '_';
      s += static_cast<char>(std::tolower(c));
      gap = false;
    } else {
      gap = true;
    }
  }
  // A symbol may not start with a digit.
  if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) s = "p" + s;
  return s;
}

double plainFromPort(float value) {
  if (!std::isfinite(value)) return value;
  char text[32];
  // Gives the shortest text that reads back as this float; on failure the widened value stays.
  const auto written = std::to_chars(text, text + sizeof text, value);
  double plain = value;
  if (written.ec == std::errc()) std::from_chars(text, written.ptr, plain);
  return plain;
}

std::string editorStateKey(const char* pluginUri) { return std::string(pluginUri) + "#editor"; }

}  // namespace lv2
