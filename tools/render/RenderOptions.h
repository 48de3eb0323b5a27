#pragma once
// The command line of corvane-render, parsed into a plain record. No I/O here, so every rule
// can be tested without files.

#include <functional>
#include <string>
#include <vector>

#include "core/ParamTable.h"

enum class RenderSource {
  kFile,     // INPUT.wav
  kImpulse,  // --impulse SECONDS: a unit impulse followed by silence
  kDemo,     // --demo SECONDS: the built-in dry test phrase
};

// A parameter change from --at: applied from the first host block whose first frame is at or
// after `seconds`.
struct ParamChange {
  double seconds = 0.0;
  int param = 0;
  double value = 0.0;  // already constrained like a stored parameter
};

struct RenderOptions {
  RenderSource source = RenderSource::kFile;
  std::string inputPath;
  std::string outputPath;       // empty only for --impulse without OUTPUT
  double sourceSeconds = 0.0;   // length of --impulse / --demo
  double sampleRate = 48000.0;  // --impulse / --demo; a file renders at its own rate
  std::string presetName = "INIT";
  ParamSnapshot initial = defaultSnapshot();  // preset, then every --set in order
  std::vector<ParamChange> changes;           // by time; equal times keep command-line order
  int blockSize = 512;
  bool tailAuto = true;
  double tailSeconds = 0.0;
  bool showHelp = false;
  std::vector<std::string> notes;  // harmless surprises worth telling (clamped values)
};

inline constexpr int kMaxBlockSize = 1 << 20;
inline constexpr double kMaxSourceSeconds = 3600.0;
inline constexpr double kMaxTailSeconds = 3600.0;

// Parses the arguments that follow the program name. On bad input returns false and sets
// `error` to one sentence naming the argument.
bool parseRenderArgs(const std::vector<std::string>& args, RenderOptions& out, std::string& error);

// Walks a command line of positionals, "--option VALUE" and "--option=VALUE" in order:
// everything after "--" is positional; "-h" or "--help" sets `help` and ends the walk. Every
// option takes a value; isOption says which names exist, apply takes one option (false with
// `error` set on a bad value). Shared by the command-line tools.
bool scanCommandLine(const std::vector<std::string>& args,
                     const std::function<bool(const std::string& option)>& isOption,
                     const std::function<bool(const std::string& option, const std::string& value,
                                              std::string& error)>& apply,
                     std::vector<std::string>& positional, bool& help, std::string& error);

// A finite decimal number filling the whole text (surrounding blanks and a leading '+'
// allowed), independent of the locale.
bool parseFiniteNumber(const std::string& text, double& out);

// "NAME=VALUE" as --set and --at take it. The value is constrained like a stored parameter;
// a value outside the range adds a line to `notes`.
bool parseParamAssignment(const std::string& text, int& param, double& value, std::string& error,
                          std::vector<std::string>* notes = nullptr);

// One value for parameter `param`: a plain number in the row's unit, or for Mode "cloudy",
// "full sun"/"fullsun", "eclipse", or for the switches "off"/"on". Not yet constrained.
bool parseParamValue(int param, const std::string& text, double& value, std::string& error);

// Stores `value` the way the plug-in's parameter would (stepped rows rounded, then clamped).
double constrainParamValue(int param, double value);

// "Mode, Pre-Delay, Size, ..." for error messages.
std::string validParamNames();
// The factory sound names, "INIT" first.
std::string validPresetNames();

// The --help text, with every parameter's range.
std::string renderUsage();
