#include "tools/snapshot/SnapshotOptions.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>

#include "tools/render/RenderOptions.h"

namespace {

std::string trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  const auto last = s.find_last_not_of(" \t");
  return s.substr(first, last - first + 1);
}

bool parseFloat(const std::string& raw, float& out) {
  std::string t = trim(raw);
  if (!t.empty() && t[0] == '+') t.erase(0, 1);
  if (t.empty()) return false;
  float v = 0.f;
  const auto res = std::from_chars(t.data(), t.data() + t.size(), v);
  if (res.ec != std::errc() || res.ptr != t.data() + t.size() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

bool parsePoint(const std::string& option, const std::string& text, SnapshotPoint& p,
                std::string& error) {
  const auto comma = text.find(',');
  if (comma == std::string::npos || !parseFloat(text.substr(0, comma), p.x) ||
      !parseFloat(text.substr(comma + 1), p.y)) {
    error = option + " takes X,Y in layout units, not '" + text + "'.";
    return false;
  }
  p.given = true;
  return true;
}

struct OptionRow {
  const char* name;
  const char* valueName;
  const char* help;
  bool repeatable;
  std::function<bool(const std::string& value, SnapshotOptions& out, std::string& error)> apply;
};

const std::vector<OptionRow>& optionRows() {
  static const std::vector<OptionRow> rows = {
      {"--scale", "S", "draw scale from 0.75 to 2.0 (default 1)", false,
       [](const std::string& v, SnapshotOptions& o, std::string& e) {
         float s = 0.f;
         if (!parseFloat(v, s) || s < kMinSnapshotScale || s > kMaxSnapshotScale) {
           e = "--scale takes a draw scale from 0.75 to 2.0, not '" + v + "'.";
           return false;
         }
         o.scale = s;
         return true;
       }},
      {"--set", "NAME=VALUE", "set a parameter, as corvane-render takes it (repeatable)", true,
       [](const std::string& v, SnapshotOptions& o, std::string& e) {
         int param = 0;
         double value = 0.0;
         if (!parseParamAssignment(v, param, value, e, &o.notes)) {
           e = "--set " + v + ": " + e;
           return false;
         }
         o.values[param] = value;
         return true;
       }},
      {"--drawer", "open|closed", "the lower drawer (default closed)", false,
       [](const std::string& v, SnapshotOptions& o, std::string& e) {
         const std::string t = trim(v);
         if (t != "open" && t != "closed") {
           e = "--drawer takes open or closed, not '" + v + "'.";
           return false;
         }
         o.drawerOpen = t == "open";
         return true;
       }},
      {"--presets", "factory|user", "open the preset panel on that tab (default closed)", false,
       [](const std::string& v, SnapshotOptions& o, std::string& e) {
         const std::string t = trim(v);
         if (t != "factory" && t != "user") {
           e = "--presets takes factory or user, not '" + v + "'.";
           return false;
         }
         o.presets = t == "factory" ? SnapshotOptions::PresetPanel::Factory
                                    : SnapshotOptions::PresetPanel::User;
         return true;
       }},
      {"--hover", "X,Y", "rest the pointer at X,Y (layout units)", false,
       [](const std::string& v, SnapshotOptions& o, std::string& e) {
         return parsePoint("--hover", v, o.hover, e);
       }},
      {"--press", "X,Y", "hold the left button down at X,Y (layout units)", false,
       [](const std::string& v, SnapshotOptions& o, std::string& e) {
         return parsePoint("--press", v, o.press, e);
       }},
  };
  return rows;
}

}  // namespace

bool parseSnapshotArgs(const std::vector<std::string>& args, SnapshotOptions& out,
                       std::string& error) {
  out = SnapshotOptions{};
  std::vector<std::string> positional;
  std::vector<const OptionRow*> seen;
  bool onlyPositional = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (onlyPositional || arg.size() < 2 || arg[0] != '-') {
      positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      onlyPositional = true;
      continue;
    }
    if (arg == "-h" || arg == "--help") {
      out.showHelp = true;
      return true;
    }
    std::string option = arg, value;
    bool hasValue = false;
    if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      option = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      hasValue = true;
    }
    const OptionRow* row = nullptr;
    for (const OptionRow& r : optionRows())
      if (option == r.name) row = &r;
    if (!row) {
      error = "unknown option '" + option + "'.";
      return false;
    }
    if (!hasValue) {
      if (i + 1 >= args.size()) {
        error = option + " needs a value.";
        return false;
      }
      value = args[++i];
    }
    if (!row->repeatable) {
      for (const OptionRow* s : seen)
        if (s == row) {
          error = option + " is given more than once.";
          return false;
        }
      seen.push_back(row);
    }
    if (!row->apply(value, out, error)) return false;
  }
  if (positional.size() != 1) {
    error = positional.empty() ? "give OUTPUT.png." : "too many file names: '" + positional[1] + "'.";
    return false;
  }
  out.outputPath = positional[0];
  return true;
}

std::string snapshotUsage() {
  std::string s =
      "Usage: corvane-snapshot OUTPUT.png [options]\n"
      "\n"
      "Renders Corvane's editor without a display into a PNG of the editor's size times the\n"
      "draw scale (1000 x 550 layout units, 1000 x 760 with the drawer open).\n"
      "\n"
      "Options:\n";
  for (const OptionRow& r : optionRows()) {
    char line[200];
    std::snprintf(line, sizeof line, "  %-22s %s\n",
                  (std::string(r.name) + " " + r.valueName).c_str(), r.help);
    s += line;
  }
  s += "  -h, --help             show this text\n"
       "\n"
       "NAME and VALUE as corvane-render takes them (see corvane-render --help). The USER\n"
       "tab lists the user preset folder ($XDG_DATA_HOME/OrvenneAudio/Corvane/Presets).\n";
  return s;
}
