/*
 * Turns the arguments of corvane-snapshot into a SnapshotOptions record, driven by one table whose
 * rows pair an option name with the function that checks and stores its value. The shared scanner
 * walks the arguments and calls back for two things: whether a name is known, and to apply its
 * value. Rows write straight into the caller's record and explain a bad value in the error string.
 * The usage text is built from the same table, so a new row appears there without further work.
 */
#include "tools/snapshot/SnapshotOptions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "tools/render/RenderOptions.h"

namespace {

// The second finite check is needed because a finite double such as 1e39 is beyond float's range.
// Rows rely on it for their range tests, since comparisons with NaN are false and would let it
// through. On failure out may already be written.
bool parseFloat(const std::string& text, float& out) {
  double v = 0.0;
  if (!parseFiniteNumber(text, v)) return false;
  out = static_cast<float>(v);
  return std::isfinite(out);
}

// Splits at the first comma. A failure can leave x already stored, as with "12,abc", so go by
// given, which is set only once both halves parse.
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

// One of two words: isFirst tells which.
bool parseEitherWord(const std::string& option, const std::string& text, const char* first,
                     const char* second, bool& isFirst, std::string& error) {
  if (text != first && text != second) {
    error = option + " takes " + first + " or " + second + ", not '" + text + "'.";
    return false;
  }
  isFirst = text == first;
  return true;
}

std::string controlNames() {
  std::string names;
  for (const SnapshotControl& c : kSnapshotControls) names += std::string(names.empty() ? "" : ", ") + c.name;
  return names;
}

// One option of the command line. When repeatable is false, parseSnapshotArgs refuses a second
// use; apply returns false with error set when the value is bad.
struct OptionRow {
  const char* name;
  const char* valueName;
  const char* help;
  bool repeatable;
  std::function<bool(const std::string& value, SnapshotOptions& out, std::string& error)> apply;
};

const std::vector<OptionRow>& optionRows() {
  // Built on the first call and never changed, so row addresses stay valid and parseSnapshotArgs
  // can compare rows by pointer.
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
           // The old e, holding the parser's reason, is read on the right before the assignment
           // replaces it.
           e = "--set " + v + ": " + e;
           return false;
         }
         // A later --set of the same parameter replaces the earlier value.
         o.values[param] = value;
         return true;
       }},
      {"--drawer", "open|closed", "the lower drawer (default closed)", false,
       [](const std::string& v, SnapshotOptions& o, std::string& e) {
         bool open = false;
         if (!parseEitherWord("--drawer", v, "open", "closed", open, e)) return false;
         o.drawerOpen = open;
         return true;
       }},
      {"--presets", "factory|user", "open the preset panel on that tab (default closed)", false,
       [](const std::string& v, SnapshotOptions& o, std::string& e) {
         bool factory = false;
         if (!parseEitherWord("--presets", v, "factory", "user", factory, e)) return false;
         o.presets = factory ? SnapshotOptions::PresetPanel::Factory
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
      {"--control", "NAME", "show one control alone on the panel colour (sun, display, flare, ...)",
       false,
       [](const std::string& v, SnapshotOptions& o, std::string& e) {
         if (!findSnapshotControl(v)) {
           e = "--control takes one of " + controlNames() + ", not '" + v + "'.";
           return false;
         }
         o.control = v;
         return true;
       }},
      {"--time", "S", "seconds of cloud drift on the sun dial (default 0)", false,
       [](const std::string& v, SnapshotOptions& o, std::string& e) {
         float t = 0.f;
         if (!parseFloat(v, t) || t < 0.f) {
           e = "--time takes the clouds' drift in seconds, 0 or more, not '" + v + "'.";
           return false;
         }
         // Tells an explicit --time 0 from no --time at all, since driftTime is 0 in both cases.
         o.driftGiven = true;
         o.driftTime = t;
         return true;
       }},
  };
  return rows;
}

}  // namespace

const SnapshotControl* findSnapshotControl(const std::string& name) {
  for (const SnapshotControl& c : kSnapshotControls)
    if (name == c.name) return &c;
  return nullptr;
}

bool parseSnapshotArgs(const std::vector<std::string>& args, SnapshotOptions& out,
                       std::string& error) {
  // Drops whatever the record held before, notes and --set values included.
  out = SnapshotOptions{};
  std::vector<std::string> positional;
  std::vector<const OptionRow*> seen;
  auto find = [](const std::string& option) -> const OptionRow* {
    for (const OptionRow& r : optionRows())
      if (option == r.name) return &r;
    return nullptr;
  };
  auto apply = [&](const std::string& option, const std::string& value, std::string& e) {
    // There is no null check, so apply may be called only with a name that the predicate passed to
    // scanCommandLine accepts.
    const OptionRow* row = find(option);
    if (!row->repeatable) {
      if (std::find(seen.begin(), seen.end(), row) != seen.end()) {
        e = option + " is given more than once.";
        return false;
      }
      seen.push_back(row);
    }
    return row->apply(value, out, e);
  };
  if (!scanCommandLine(
          args, [&](const std::string& option) { return find(option) != nullptr; }, apply,
          positional, out.showHelp, error))
    return false;
  // Help needs no output name, so this returns before the count and leaves outputPath empty.
  if (out.showHelp) return true;
  if (positional.size() != 1) {
    // Index 1 is the first surplus name: a.png b.png c.png reports b.png.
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
    // Shorter names are padded to 22 characters so the help texts line up; "--presets
    // factory|user" fills the 22 exactly. A line is cut at 199 characters.
    std::snprintf(line, sizeof line, "  %-22s %s\n",
                  (std::string(r.name) + " " + r.valueName).c_str(), r.help);
    s += line;
  }
  // Help is not a table row, because the scanner reports it through showHelp, so its line is
  // written by hand.
  s += "  -h, --help             show this text\n"
       "\n"
       "NAME and VALUE as corvane-render takes them (see corvane-render --help). The USER\n"
       "tab lists the user preset folder ($XDG_DATA_HOME/OrvenneAudio/Corvane/Presets).\n";
  return s;
}
