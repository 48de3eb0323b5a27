#pragma once
// The whole corvane-render program behind a thin main, so tests can run it on real files.

#include <csignal>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// Exit codes.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;       // unreadable input, write failure
inline constexpr int kExitUsage = 2;        // bad command line
inline constexpr int kExitInterrupted = 130;

class BlockProcessor;
struct RenderOptions;

// What renders the blocks: the plug-in's own driver unless `makeProcessor` gives another
// (a plug-in format loaded by a host), for the parsed options at the source's rate; null,
// with `error` set, when it cannot.
struct RenderBackend {
  std::string toolName = "corvane-render";
  std::function<std::unique_ptr<BlockProcessor>(const RenderOptions& options, double sampleRate,
                                                std::string& error)>
      makeProcessor;
};

// Runs the renderer on `args` (without the program name). The summary (and the RT60 of
// --impulse) goes to `out`; errors, notes and the progress bar go to `err`, the bar only
// when `showProgress` is set. Rendering stops early when `cancel` becomes non-zero.
int runRenderTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                  bool showProgress = false, const volatile std::sig_atomic_t* cancel = nullptr,
                  const RenderBackend& backend = {});

// A program's main: Ctrl-C (or SIGTERM) stops at the next block and removes the unfinished
// file; the progress bar shows on a terminal.
int runRenderToolMain(int argc, char** argv, const RenderBackend& backend = {});

// Text bar "[#####-----]  50%" redrawn in place on a terminal.
class ProgressBar {
 public:
  ProgressBar(std::ostream& err, bool enabled) : mErr(err), mEnabled(enabled) {}
  void update(int64_t done, int64_t total);
  // Clears the bar's line.
  void finish();

 private:
  std::ostream& mErr;
  bool mEnabled;
  int mLastPercent = -1;
};

// "-6.02" for 0.5; "-inf" for silence.
std::string formatDbfs(double peak);
