// corvane-clap-host: a CLAP host that loads a .clap through clap_entry only and checks it,
// renders a file through it, or opens its editor.
//
//   corvane-clap-host PLUGIN.clap [--user-presets DIR]     every check; exit 1 on a failure
//   corvane-clap-host --render PLUGIN.clap IN.wav OUT.wav [--block N] [--set NAME=VALUE]...
//                     [--at FRAME:NAME=VALUE]... [--tail SECONDS]
//   corvane-clap-host --noise OUT.wav                       a test input (48 kHz stereo)
//   corvane-clap-host --same A.wav B.wav                    exit 0 when the audio is bit for bit equal
//   corvane-clap-host --editor PLUGIN.clap --shots DIR      the editor in a window of our own
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/clap-host/Checks.h"
#include "tools/clap-host/Editor.h"
#include "tools/clap-host/Runner.h"
#include "tools/clap-host/Wav.h"

using namespace clap_host_tool;

namespace {

// Exit code 2 marks a bad command line, apart from 1 for a failed check or render.
int usage() {
  std::fprintf(stderr,
               "usage: corvane-clap-host PLUGIN.clap [--user-presets DIR]\n"
               "       corvane-clap-host --render PLUGIN.clap IN.wav OUT.wav [--block N] "
               "[--set NAME=VALUE]... [--at FRAME:NAME=VALUE]... [--tail SECONDS]\n"
               "       corvane-clap-host --noise OUT.wav | --same A.wav B.wav\n"
               "       corvane-clap-host --editor PLUGIN.clap --shots DIR\n");
  return 2;
}

// Opens the plug-in at index 0 of the file's factory and no other. Failures are printed here, so
// the caller only has to return 1.
bool openPlugin(Module& module, Host& host, const std::string& path) {
  if (!module.load(path)) {
    std::printf("FAIL: %s\n", module.error().c_str());
    return false;
  }
  const auto* f = static_cast<const clap_plugin_factory*>(module.entry()->get_factory(CLAP_PLUGIN_FACTORY_ID));
  const clap_plugin_descriptor* d = f ? f->get_plugin_descriptor(f, 0) : nullptr;
  std::string why;
  if (!d || !host.create(f, d->id, why)) {
    std::printf("FAIL: no plug-in: %s\n", why.c_str());
    return false;
  }
  return true;
}

// NAME=VALUE through the plug-in's own names and texts.
bool parseSetting(const clap_plugin* p, const std::string& arg, clap_id& id, double& value) {
  // Splits at the first '=', so the value text may itself contain one.
  const size_t eq = arg.find('=');
  if (eq == std::string::npos) return false;
  id = findParam(p, arg.substr(0, eq));
  const auto* params = static_cast<const clap_plugin_params*>(p->get_extension(p, CLAP_EXT_PARAMS));
  // The id is tested first, so an unknown name never reaches text_to_value. The plug-in itself
  // turns the text into a number.
  return id != CLAP_INVALID_ID && params->text_to_value(p, id, arg.substr(eq + 1).c_str(), &value);
}

int render(int argc, char** argv) {
  if (argc < 5) return usage();
  // Keep this order of declaration: locals are destroyed in reverse, so run deactivates the
  // instance while host and module still exist.
  Module module;
  Host host;
  if (!openPlugin(module, host, argv[2])) return 1;
  Audio in;
  std::string error;
  if (!readWav(argv[3], in, error)) {
    std::printf("FAIL: %s\n", error.c_str());
    return 1;
  }
  RenderSetup setup;
  std::vector<std::pair<clap_id, double>> initial;
  double tailSeconds = 0.0;
  for (int i = 5; i + 1 < argc; i += 2) {
    const std::string opt = argv[i], arg = argv[i + 1];
    clap_id id = 0;
    double v = 0;
    if (opt == "--block") {
      // atoi gives 0 for text that is no number, and max lifts it to 1: a zero-length block would
      // never advance the render.
      setup.blocks = {static_cast<uint32_t>(std::max(1, std::atoi(arg.c_str())))};
    } else if (opt == "--tail") {
      tailSeconds = std::atof(arg.c_str());
    } else if (opt == "--set" && parseSetting(host.plugin(), arg, id, v)) {
      // parseSetting runs inside the condition, so an unknown name or a value the plug-in rejects
      // falls through to the bad-option exit.
      initial.push_back({id, v});
    } else if (opt == "--at" && arg.find(':') != std::string::npos &&
               parseSetting(host.plugin(), arg.substr(arg.find(':') + 1), id, v)) {
      // atoll stops at the colon: 24000:Mix=0.5 gives frame 24000 and the setting Mix=0.5. Entries
      // keep their command-line order, and render() expects rising frames.
      setup.changes.push_back({std::atoll(arg.c_str()), id, v});
    } else {
      std::fprintf(stderr, "corvane-clap-host: bad option %s %s\n", opt.c_str(), arg.c_str());
      return 2;
    }
  }
  // Worked out after the loop from the file's own rate: 1.5 s at 48000 Hz adds 72000 frames.
  setup.extraFrames = static_cast<int64_t>(std::llround(tailSeconds * in.rate));
  Runner run(host);
  run.flush(initial);  // before activation: the values the first block starts from
  // setup.blocks holds a single size here, so its first entry is also the largest block.
  if (!run.activate(in.rate, setup.blocks[0])) {
    std::printf("FAIL: activate at %g Hz\n", in.rate);
    return 1;
  }
  const RenderResult r = run.render(in, setup);
  // A refused start skips writeWav, so no output file is written then.
  if (!r.ok || !writeWav(argv[4], r.out, error)) {
    std::printf("FAIL: render %s\n", error.c_str());
    return 1;
  }
  return 0;
}

int same(const char* a, const char* b) {
  Audio x, y;
  std::string error;
  // Stops at the first file that cannot be read, and error names it.
  if (!readWav(a, x, error) || !readWav(b, y, error)) {
    std::printf("FAIL: %s\n", error.c_str());
    return 1;
  }
  // Exact equality decides; the difference is only reported. It is infinite when channel counts or
  // lengths differ, and can be 0 for a failure, as between 0.0 and -0.0.
  if (!bitIdentical(x, y)) {
    std::printf("FAIL: %s and %s differ (largest difference %g, %zu and %zu frames)\n", a, b,
                maxDifference(x, y), x.channels.empty() ? 0 : x.channels[0].size(),
                y.channels.empty() ? 0 : y.channels[0].size());
    return 1;
  }
  std::printf("PASS: %s and %s are bit for bit the same\n", a, b);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string first = argv[1];
  if (first == "--render") return render(argc, argv);
  // The fixed seed 7 makes each run write the same samples: 24000 frames of noise (0.5 s), then
  // 72000 silent ones (1.5 s).
  if (first == "--noise" && argc == 3) {
    std::string error;
    // Two seconds: a burst, then its tail in silence.
    if (writeWav(argv[2], noiseBurst(48000, 96000, 24000, 7), error)) return 0;
    std::printf("FAIL: %s\n", error.c_str());
    return 1;
  }
  if (first == "--same" && argc == 4) return same(argv[2], argv[3]);
  if (first == "--editor" && argc >= 3) {
    std::string shots = ".";
    for (int i = 3; i + 1 < argc; i += 2)
      if (std::strcmp(argv[i], "--shots") == 0) shots = argv[i + 1];
    return runEditorChecks(argv[2], shots);
  }
  // Also catches known options with a wrong argument count, such as --same with one file, so they
  // are not loaded as a plug-in path.
  if (first.rfind("--", 0) == 0) return usage();

  Module module;
  if (!module.load(first)) {
    std::printf("FAIL: %s\n", module.error().c_str());
    return 1;
  }
  Context ctx{module, nullptr, nullptr, ""};
  for (int i = 2; i + 1 < argc; i += 2)
    if (std::strcmp(argv[i], "--user-presets") == 0) ctx.userPresets = argv[i + 1];
  host::Report report;
  // Has to come first: the other checks run only if ctx.descriptor is set once it returns. Without
  // one, the summary and exit code still follow from what was reported so far.
  checkEntry(report, ctx);
  if (ctx.descriptor) {
    checkPortsAndParams(report, ctx);
    checkState(report, ctx);
    checkAudio(report, ctx);
    checkPresets(report, ctx);
  }
  std::printf("%s: %d checks, %d failed\n", report.failures() ? "FAIL" : "PASS", report.checks(),
              report.failures());
  return report.failures() ? 1 : 0;
}
