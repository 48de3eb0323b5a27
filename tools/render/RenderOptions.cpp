/*
 * Turns the argument words into a RenderOptions record in two stages. First scanCommandLine walks
 * the words once and a callback checks each option, storing its value or, for --set, queueing the
 * text. Then parseRenderArgs checks the file names against the chosen source, resolves the preset,
 * lays the queued --set values over it and sorts the --at changes by time. Parameter values from
 * presets, --set and --at go through constrainParamValue, so the record holds what a plug-in
 * parameter would hold. Failures travel up as false plus a sentence in `error`, to which callers
 * may add the option's text.
 */
#include "tools/render/RenderOptions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/BlockDriver.h"
#include "core/ParamBinding.h"
#include "framework/plug/IParam.h"
#include "presets/FactoryPresets.h"

namespace {

// Only spaces and tabs go; a newline stays and makes a number fail to parse. Text of blanks alone
// gives an empty string, which the number parsers reject.
std::string trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  const auto last = s.find_last_not_of(" \t");
  return s.substr(first, last - first + 1);
}

// Lower case without spaces, hyphens and underscores: "Full Sun" and "full_sun" meet.
std::string fold(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == ' ' || c == '-' || c == '_') continue;
    // Only A to Z change, whatever the locale; other bytes, such as those of UTF-8 text, pass
    // through.
    out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return out;
}

// The loop stops at the end of the shorter text, so the last line must check that both have ended:
// "INI" and "INITX" both differ from "INIT".
bool equalsIgnoringCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    const char x = (a[i] >= 'A' && a[i] <= 'Z') ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    const char y = (b[i] >= 'A' && b[i] <= 'Z') ? static_cast<char>(b[i] - 'A' + 'a') : b[i];
    if (x != y) return false;
  }
  return i == a.size() && b[i] == '\0';
}

// %g keeps six significant digits and drops trailing zeros: 3600.0 gives "3600", but 1048576 gives
// "1.04858e+06". The --block message therefore needs std::to_string to show its limit in full.
std::string formatNumber(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// " ms", "%", or nothing.
std::string unitSuffix(const ParamDef& d) {
  std::string s;
  if (d.label[0] && d.label[0] != '%') s += ' ';
  s += d.label;
  return s;
}

std::string withUnit(double v, const ParamDef& d) { return formatNumber(v) + unitSuffix(d); }

std::string rangeText(const ParamDef& d) {
  return formatNumber(d.min) + ".." + formatNumber(d.max) + unitSuffix(d);
}

// Takes an optional minus and digits, nothing else: "512.0" fails because parsing stops at the
// point, before the end of the text. A number too large for long long fails through res.ec. `out`
// changes only on success.
bool parseWholeNumber(const std::string& raw, long long& out) {
  const std::string t = trim(raw);
  if (t.empty()) return false;
  long long v = 0;
  const auto res = std::from_chars(t.data(), t.data() + t.size(), v);
  if (res.ec != std::errc() || res.ptr != t.data() + t.size()) return false;
  out = v;
  return true;
}

// loInclusive decides whether `lo` itself passes: --tail 0 is valid, --impulse 0 is not. `hi`
// always passes. `out` keeps its old value on failure, and the message quotes the text as typed.
bool parseSeconds(const std::string& option, const std::string& text, double lo, bool loInclusive,
                  double hi, double& out, std::string& error) {
  double v = 0.0;
  if (!parseFiniteNumber(text, v) || (loInclusive ? v < lo : v <= lo) || v > hi) {
    error = option + " takes a number of seconds " + (loInclusive ? "from " : "above ") +
            formatNumber(lo) + (loInclusive ? " to " : " up to ") + formatNumber(hi) + ", not '" +
            text + "'.";
    return false;
  }
  out = v;
  return true;
}

}  // namespace

bool parseFiniteNumber(const std::string& raw, double& out) {
  std::string t = trim(raw);
  // std::from_chars takes no leading plus, so one is removed first. The empty test after it also
  // catches a lone "+".
  if (!t.empty() && t[0] == '+') t.erase(0, 1);
  if (t.empty()) return false;
  double v = 0.0;
  const auto res = std::from_chars(t.data(), t.data() + t.size(), v);
  // Three ways to fail: a number out of double's range such as 1e400 (res.ec), leftover text as in
  // "48000Hz" (res.ptr), and the words "inf" and "nan", which std::from_chars reads as numbers.
  if (res.ec != std::errc() || res.ptr != t.data() + t.size() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

// Stops at the first problem, so `positional` and whatever `apply` has stored may be half filled
// on false. Help also ends the walk at once: mistakes before it are reported, those after it are
// not seen.
bool scanCommandLine(const std::vector<std::string>& args,
                     const std::function<bool(const std::string&)>& isOption,
                     const std::function<bool(const std::string&, const std::string&,
                                              std::string&)>& apply,
                     std::vector<std::string>& positional, bool& help, std::string& error) {
  bool onlyPositional = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An empty word and a lone "-" are too short to be options and count as positional. A file
    // name that starts with a hyphen needs "--" before it.
    if (onlyPositional || arg.size() < 2 || arg[0] != '-') {
      positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      onlyPositional = true;
      continue;
    }
    if (arg == "-h" || arg == "--help") {
      help = true;
      return true;
    }
    std::string option = arg, value;
    bool hasValue = false;
    // The split is at the first '=', so "--set=Decay=4" gives option "--set" and value "Decay=4".
    // In "--block=" the value is empty but given; hasValue keeps the next word from being taken in
    // its place.
    if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      option = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      hasValue = true;
    }
    if (!isOption(option)) {
      error = "unknown option '" + option + "'.";
      return false;
    }
    if (!hasValue) {
      if (i + 1 >= args.size()) {
        error = option + " needs a value.";
        return false;
      }
      // The next word is the value even when it starts with a hyphen, so "--set --demo" hands
      // "--demo" to `apply`. Advancing i here keeps the loop from reading it again.
      value = args[++i];
    }
    if (!apply(option, value, error)) return false;
  }
  return true;
}

// A temporary IParam, set up from the parameter's table row, does the work, so the rules for
// stored values are not repeated here. `param` must be a valid index.
double constrainParamValue(int param, double value) {
  IParam p;
  initParamFromDef(p, param);
  p.Set(value);
  return p.Value();
}

std::string validParamNames() {
  std::string s;
  for (int i = 0; i < kNumParams; ++i) {
    if (i) s += ", ";
    s += kParamDefs[i].name;
  }
  return s;
}

std::string validPresetNames() {
  // INIT is handled by parseRenderArgs ahead of the table lookup, so it is added by hand here.
  std::string s = "INIT";
  for (const FactoryPreset& p : kFactoryPresets) s += std::string(", ") + p.name;
  return s;
}

// Tries the words first, then a number. A matching word gives its index in the text table as the
// value, so for Mode "eclipse" and 2 mean the same. `param` must be a valid index; `value` changes
// only on success.
bool parseParamValue(int param, const std::string& text, double& value, std::string& error) {
  const ParamDef& d = kParamDefs[param];
  if (param == kMode) {
    const std::string key = fold(text);
    for (int m = 0; m < 3; ++m)
      if (key == fold(kModeTexts[m])) {
        value = m;
        return true;
      }
  } else if (d.kind == ParamKind::kSwitch) {
    // Only the typed text is folded here, unlike for Mode, where both sides are. The entries of
    // kSwitchTexts must therefore stay lower case without spaces, hyphens or underscores to match.
    const std::string key = fold(text);
    for (int m = 0; m < 2; ++m)
      if (key == kSwitchTexts[m]) {
        value = m;
        return true;
      }
  }
  // Text that matched no word falls through to here. The range is not checked: Mode=7 succeeds and
  // is left to constrainParamValue.
  if (parseFiniteNumber(text, value)) return true;
  if (param == kMode)
    error = "'" + text + "' is not a Mode; use cloudy, fullsun (or \"full sun\"), eclipse or 0..2.";
  else if (d.kind == ParamKind::kSwitch)
    error = "'" + text + "' is not a value for " + d.name + "; use off, on, 0 or 1.";
  else
    error = "'" + text + "' is not a number for " + d.name + " (" + rangeText(d) + ").";
  return false;
}

bool parseParamAssignment(const std::string& text, int& param, double& value, std::string& error,
                          std::vector<std::string>* notes) {
  const auto eq = text.find('=');
  if (eq == std::string::npos) {
    error = "'" + text + "' is not NAME=VALUE.";
    return false;
  }
  const std::string name = trim(text.substr(0, eq));
  const std::string rawValue = trim(text.substr(eq + 1));
  const int index = findParamByName(name.c_str());
  if (index < 0) {
    error = "unknown parameter '" + name + "'. Valid names: " + validParamNames() + ".";
    return false;
  }
  double v = 0.0;
  if (!parseParamValue(index, rawValue, v, error)) return false;
  const ParamDef& d = kParamDefs[index];
  // `param` and `value` are written only after both sides have parsed, so a failed call leaves the
  // caller's variables alone.
  const double stored = constrainParamValue(index, v);
  // The typed number is compared, not the stored one, so a value that was merely rounded to a step
  // within the range adds no note.
  if (notes && (v < d.min || v > d.max))
    notes->push_back(std::string(d.name) + " " + withUnit(v, d) + " is outside " + rangeText(d) +
                     "; using " + withUnit(stored, d) + ".");
  param = index;
  value = stored;
  return true;
}

bool parseRenderArgs(const std::vector<std::string>& args, RenderOptions& out, std::string& error) {
  // Starting from a fresh record keeps a reused one from carrying old values over. After false the
  // record may be half filled and must not be used; after help it has not been checked against the
  // rules below the walk.
  out = RenderOptions{};
  std::vector<std::string> positional;
  std::vector<std::string> sets;
  // These flags tell an option that was typed from its default. `tailAuto` is true either way for
  // "--tail auto", yet --impulse must refuse it; likewise "--rate 48000" equals the default but is
  // wrong for a file.
  bool presetGiven = false, blockGiven = false, tailGiven = false, rateGiven = false;
  bool sourceGiven = false;

  static const char* const kValued[] = {"--preset", "--set",  "--at",   "--block",
                                        "--tail",   "--impulse", "--demo", "--rate"};
  auto known = [](const std::string& option) {
    return std::find_if(std::begin(kValued), std::end(kValued),
                        [&](const char* o) { return option == o; }) != std::end(kValued);
  };
  auto apply = [&](const std::string& option, const std::string& value, std::string& error) {
    // Refuses a repeat, so that no earlier value is silently replaced. --set and --at don't call
    // it because they may be repeated.
    auto once = [&](bool& given) {
      if (given) {
        error = option + " is given more than once.";
        return false;
      }
      given = true;
      return true;
    };

    if (option == "--preset") {
      if (!once(presetGiven)) return false;
      out.presetName = trim(value);
    } else if (option == "--set") {
      // Held back until the preset is known. Applied here, "--set Decay=4 --preset NAME" would
      // lose its Decay when the preset fills the whole snapshot.
      sets.push_back(value);
    } else if (option == "--at") {
      // The first colon separates time from assignment: "2.5:Decay=4" becomes 2.5 s and "Decay=4".
      // A time past the end of the render is accepted here; the render's length is not known yet.
      const auto colon = value.find(':');
      if (colon == std::string::npos) {
        error = "--at takes SECONDS:NAME=VALUE, not '" + value + "'.";
        return false;
      }
      ParamChange change;
      if (!parseSeconds("--at", value.substr(0, colon), 0.0, true, 1e9, change.seconds, error))
        return false;
      if (!parseParamAssignment(value.substr(colon + 1), change.param, change.value, error,
                                &out.notes)) {
        error = "--at " + value + ": " + error;
        return false;
      }
      out.changes.push_back(change);
    } else if (option == "--block") {
      if (!once(blockGiven)) return false;
      long long n = 0;
      // The range is checked while n is still a long long, so a huge number is refused before the
      // cast to int could change it.
      if (!parseWholeNumber(value, n) || n < 1 || n > kMaxBlockSize) {
        error = "--block takes a whole number of frames from 1 to " +
                std::to_string(kMaxBlockSize) + ", not '" + value + "'.";
        return false;
      }
      out.blockSize = static_cast<int>(n);
    } else if (option == "--tail") {
      if (!once(tailGiven)) return false;
      if (fold(value) == "auto") {
        out.tailAuto = true;
      } else {
        if (!parseSeconds("--tail", value, 0.0, true, kMaxTailSeconds, out.tailSeconds, error)) {
          // Replaces the message from parseSeconds, which would not mention "auto".
          error = "--tail takes auto or a number of seconds from 0 to " +
                  formatNumber(kMaxTailSeconds) + ", not '" + value + "'.";
          return false;
        }
        out.tailAuto = false;
      }
    } else if (option == "--impulse" || option == "--demo") {
      // One flag serves both options, so a repeated --demo fails as well as --demo with --impulse.
      // A surplus INPUT shows up later, in the count of file names.
      if (sourceGiven) {
        error = "give only one of INPUT, --impulse and --demo.";
        return false;
      }
      sourceGiven = true;
      out.source = option == "--impulse" ? RenderSource::kImpulse : RenderSource::kDemo;
      if (!parseSeconds(option, value, 0.0, false, kMaxSourceSeconds, out.sourceSeconds, error))
        return false;
    } else if (option == "--rate") {
      if (!once(rateGiven)) return false;
      double hz = 0.0;
      // The comparison with floor refuses fractions such as 44100.5.
      if (!parseFiniteNumber(value, hz) || hz < BlockDriver::kMinSampleRate ||
          hz > BlockDriver::kMaxSampleRate || hz != std::floor(hz)) {
        error = "--rate takes a whole sample rate in Hz from " +
                formatNumber(BlockDriver::kMinSampleRate) + " to " +
                formatNumber(BlockDriver::kMaxSampleRate) + ", not '" + value + "'.";
        return false;
      }
      out.sampleRate = hz;
    }
    return true;
  };
  if (!scanCommandLine(args, known, apply, positional, out.showHelp, error)) return false;
  if (out.showHelp) return true;

  // How many file names are right depends on the source, and options may follow the names, so this
  // has to wait until the walk is over.
  switch (out.source) {
    case RenderSource::kFile:
      if (positional.size() != 2) {
        error = positional.size() < 2 ? "give INPUT.wav and OUTPUT.wav (or --demo / --impulse)."
                                      : "too many file names: '" + positional[2] + "'.";
        return false;
      }
      if (rateGiven) {
        error = "--rate applies only to --demo and --impulse; a file renders at its own rate.";
        return false;
      }
      out.inputPath = positional[0];
      out.outputPath = positional[1];
      break;
    case RenderSource::kDemo:
      if (positional.size() != 1) {
        error = positional.empty() ? "--demo needs OUTPUT.wav."
                                   : "--demo replaces INPUT; give only OUTPUT.wav.";
        return false;
      }
      out.outputPath = positional[0];
      break;
    case RenderSource::kImpulse:
      if (positional.size() > 1) {
        error = "--impulse replaces INPUT; give at most OUTPUT.wav.";
        return false;
      }
      if (tailGiven) {
        error = "--tail does not apply to --impulse: its SECONDS is the length of the response.";
        return false;
      }
      if (!positional.empty()) out.outputPath = positional[0];
      break;
  }
  // Compares spelling only: "a.wav" and "./a.wav" pass as different here, and the tool checks the
  // files themselves before it opens them.
  if (!out.outputPath.empty() && out.outputPath == out.inputPath) {
    error = "OUTPUT must not be INPUT.";
    return false;
  }

  // The preset first, then every --set in command-line order.
  if (equalsIgnoringCase(out.presetName, "INIT")) {
    // Stores the standard spelling, so "init" reads "INIT" from here on; a factory preset takes
    // its name from the table in the same way.
    out.presetName = "INIT";
    out.initial = defaultSnapshot();
  } else if (const FactoryPreset* p = findFactoryPreset(out.presetName.c_str())) {
    out.presetName = p->name;
    // Fills every parameter, so nothing of the defaults remains where the preset differs.
    for (int i = 0; i < kNumParams; ++i) out.initial[i] = constrainParamValue(i, p->values[i]);
  } else {
    error = "unknown preset '" + out.presetName + "'. Valid presets: " + validPresetNames() + ".";
    return false;
  }
  for (const std::string& s : sets) {
    int param = 0;
    double v = 0.0;
    if (!parseParamAssignment(s, param, v, error, &out.notes)) {
      error = "--set " + s + ": " + error;
      return false;
    }
    // A later --set of the same parameter overwrites the earlier one: "--set Decay=2 --set
    // Decay=5" leaves 5.
    out.initial[param] = v;
  }
  // RenderPlan needs the changes in time order. The sort must be stable so that, of two changes at
  // the same time, the one typed last stays last.
  std::stable_sort(out.changes.begin(), out.changes.end(),
                   [](const ParamChange& a, const ParamChange& b) { return a.seconds < b.seconds; });
  return true;
}

// The parameter rows and preset names come from the tables and follow them. The text above them is
// fixed: its defaults, such as 512 frames and 48000 Hz, must be kept in step with RenderOptions by
// hand.
std::string renderUsage() {
  std::string s =
      "Usage: corvane-render INPUT.wav OUTPUT.wav [options]\n"
      "       corvane-render --demo SECONDS OUTPUT.wav [options]\n"
      "       corvane-render --impulse SECONDS [OUTPUT.wav] [options]\n"
      "\n"
      "Renders a sound through Corvane exactly as the plug-in processes it in a host.\n"
      "INPUT is mono or stereo at any rate; OUTPUT is a stereo 32-bit float WAV at that rate.\n"
      "\n"
      "Options:\n"
      "  --preset NAME            start from a factory sound (default INIT: all defaults)\n"
      "  --set NAME=VALUE         set a parameter before rendering (repeatable)\n"
      "  --at SECONDS:NAME=VALUE  change a parameter from the first host block that starts\n"
      "                           at or after SECONDS (repeatable)\n"
      "  --block N                host block size in frames (default 512)\n"
      "  --tail SECONDS|auto      silence rendered after the input (default auto: the tail\n"
      "                           length the plug-in reports to the host)\n"
      "  --demo SECONDS           render the built-in dry test phrase instead of INPUT\n"
      "  --impulse SECONDS        render SECONDS of impulse response instead of INPUT and\n"
      "                           print its RT60 (T30), broadband and in the 1 kHz octave\n"
      "  --rate HZ                sample rate of --demo and --impulse (default 48000)\n"
      "  -h, --help               show this text\n"
      "      --version            show the version\n"
      "\n"
      "NAME is a parameter's name (\"Pre-Delay\", \"Dual Horizon\") or the same in lower case\n"
      "without spaces and hyphens or with underscores (predelay, dual_horizon). VALUE is in\n"
      "the parameter's unit; out-of-range values are clamped.\n"
      "\n"
      "Parameters:\n";
  for (int i = 0; i < kNumParams; ++i) {
    const ParamDef& d = kParamDefs[i];
    char line[160];
    std::string extra;
    if (i == kMode) extra = "  (cloudy, fullsun, eclipse)";
    if (d.kind == ParamKind::kSwitch) extra = "  (off, on)";
    // A row must fit in 159 characters; snprintf cuts a longer one and its newline with it.
    std::snprintf(line, sizeof line, "  %-14s %-18s default %s%s\n", d.name, rangeText(d).c_str(),
                  formatNumber(d.defaultValue).c_str(), extra.c_str());
    s += line;
  }
  s += "\nPresets: " + validPresetNames() + "\n";
  return s;
}
