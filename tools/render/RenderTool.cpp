/*
 * Carries one render from the argument list to an exit code. It parses the options, builds a
 * source, opens the output, picks a processor, runs the block loop, commits the file and prints
 * the figures, so the file is committed only after the whole loop has succeeded. Results go to
 * `out`; progress, notes and errors go to `err`. runRenderTool turns exceptions into a failure
 * code, and runRenderToolMain adds the process side: signals, standard streams and the terminal
 * check.
 */
#include "tools/render/RenderTool.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <csignal>
#include <exception>
#include <iostream>
#include <memory>
#include <new>

#include "core/BlockDriver.h"
#include "core/Version.h"
#include "tools/render/DemoPhrase.h"
#include "tools/render/RenderLoop.h"
#include "tools/render/RenderOptions.h"
#include "tools/render/Rt60.h"
#include "tools/render/SoundFiles.h"

namespace {

constexpr int kBarWidth = 40;

// `fmt` must hold exactly one conversion for a double; text beyond 63 characters is cut.
std::string format(const char* fmt, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, v);
  return buf;
}

std::string rt60Text(double seconds) {
  return std::isfinite(seconds) ? format("%.3f s", seconds) : std::string("not measurable");
}

}  // namespace

std::string formatDbfs(double peak) {
  // Written as a negation so that NaN also ends here, along with 0, which has no logarithm. A peak
  // of 0.5 gives "-6.02".
  if (!(peak > 0.0)) return "-inf";
  return format("%.2f", 20.0 * std::log10(peak));
}

// Redraws only when the whole percentage changes, not for each block. With 24000 of 96000 frames
// done, percent is 25 and 10 of the 40 cells are filled. The cap at 100 covers a source that runs
// longer than it announced.
void ProgressBar::update(int64_t done, int64_t total) {
  if (!mEnabled || total <= 0) return;
  const int percent = static_cast<int>(std::min<int64_t>(100, done * 100 / total));
  if (percent == mLastPercent) return;
  mLastPercent = percent;
  const int filled = percent * kBarWidth / 100;
  mErr << "\rrendering [" << std::string(filled, '#') << std::string(kBarWidth - filled, '-') << "] "
       << format("%3.0f", percent) << "%" << std::flush;
}

void ProgressBar::finish() {
  if (!mEnabled || mLastPercent < 0) return;
  // Blanks the line with 60 spaces, enough for the 57 characters that update() draws; a longer
  // text there needs more. The reset to -1 makes a second finish() do nothing.
  mErr << '\r' << std::string(kBarWidth + 20, ' ') << '\r' << std::flush;
  mLastPercent = -1;
}

namespace {

int render(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           bool showProgress, const volatile std::sig_atomic_t* cancel, const RenderBackend& backend) {
  // Recognised only as the sole argument. Elsewhere it reaches the option parser, which does not
  // know it.
  if (args.size() == 1 && args[0] == "--version") {
    out << backend.toolName << ' ' << CORVANE_VERSION_TEXT << '\n';
    return kExitOk;
  }
  const std::string tool = backend.toolName + ": ";
  RenderOptions options;
  std::string error;
  if (!parseRenderArgs(args, options, error)) {
    err << tool << error << "\nRun '" << backend.toolName << " --help' for the options.\n";
    return kExitUsage;
  }
  if (options.showHelp) {
    out << renderUsage();
    return kExitOk;
  }
  for (const std::string& note : options.notes) err << tool << "note: " << note << '\n';

  std::unique_ptr<BlockSource> source;
  switch (options.source) {
    case RenderSource::kFile: {
      // Must come before the output is opened, since the parser compared only the spelling of the
      // two names.
      if (sameFile(options.inputPath, options.outputPath)) {
        err << tool << "OUTPUT '" << options.outputPath
            << "' is the INPUT file; choose another name.\n";
        return kExitUsage;
      }
      auto file = std::make_unique<SoundFileSource>();
      if (!file->open(options.inputPath, error)) {
        err << tool << error << '\n';
        return kExitFailed;
      }
      source = std::move(file);
      break;
    }
    case RenderSource::kImpulse: {
      // At least one frame, because the impulse is written to frame 0: 0.00001 s at 48000 Hz is
      // 0.48 frames and would round to none.
      const auto frames = std::max<int64_t>(1, std::llround(options.sourceSeconds * options.sampleRate));
      std::vector<std::vector<float>> impulse(1, std::vector<float>(static_cast<size_t>(frames), 0.0f));
      impulse[0][0] = 1.0f;  // mono: the driver feeds it to both engine inputs
      source = std::make_unique<MemorySource>(std::move(impulse), options.sampleRate);
      break;
    }
    case RenderSource::kDemo: {
      const auto frames = std::max<int64_t>(1, std::llround(options.sourceSeconds * options.sampleRate));
      source = std::make_unique<MemorySource>(makeDemoPhrase(options.sampleRate, frames),
                                              options.sampleRate);
      break;
    }
  }
  const double rate = source->sampleRate();
  // The negated form also refuses a NaN rate. --rate was checked against the same limits during
  // parsing, so this matters for files.
  if (!(rate >= BlockDriver::kMinSampleRate && rate <= BlockDriver::kMaxSampleRate)) {
    err << tool << "INPUT '" << options.inputPath << "' is at " << format("%.0f", rate)
        << " Hz; corvane-render takes " << format("%.0f", BlockDriver::kMinSampleRate) << " to "
        << format("%.0f", BlockDriver::kMaxSampleRate) << " Hz.\n";
    return kExitFailed;
  }

  RenderPlan plan;
  plan.initial = options.initial;
  plan.changes = options.changes;
  plan.blockSize = options.blockSize;
  // Uses the source's rate; options.sampleRate keeps its default when a file is rendered.
  plan.tailFrames = planTailFrames(options, options.initial, rate);

  AtomicWavWriter writer;
  const bool toFile = !options.outputPath.empty();
  if (toFile && !writer.open(options.outputPath, rate, error)) {
    err << tool << error << '\n';
    return kExitFailed;
  }
  const bool impulse = options.source == RenderSource::kImpulse;
  CaptureSink capture(toFile ? &writer : nullptr);
  // Only an impulse render is kept in memory, for the RT60 figures; `capture` passes it on to the
  // writer when there is an OUTPUT. Other renders go straight to the writer, which is open by then
  // because the parser demands OUTPUT for them.
  BlockSink& sink = impulse ? static_cast<BlockSink&>(capture) : writer;

  std::unique_ptr<BlockProcessor> processor;
  // makeProcessor is optional. When it is set, a null result means failure, with the reason in
  // `error`.
  if (backend.makeProcessor) {
    processor = backend.makeProcessor(options, rate, error);
    if (!processor) {
      writer.discard();
      err << tool << error << " Nothing was written.\n";
      return kExitFailed;
    }
  } else {
    processor = std::make_unique<DriverProcessor>();
  }
  ProgressBar bar(err, showProgress);
  RenderReport report;
  const bool ok = renderBlocks(*source, sink, *processor, plan, report,
                               [&](int64_t done, int64_t total) { bar.update(done, total); }, cancel);
  bar.finish();
  if (!ok) {
    writer.discard();
    err << tool << report.error << (toFile ? " Nothing was written." : "") << '\n';
    // An interrupted render also comes back as false; the flag is what selects its own exit code.
    return (cancel && *cancel) ? kExitInterrupted : kExitFailed;
  }
  if (toFile && !writer.commit(error)) {
    err << tool << error << " Nothing was written.\n";
    return kExitFailed;
  }

  // The changes are sorted by time and changesApplied counts from the front, so the entries from
  // that index on are the ones the render never reached.
  for (size_t i = report.changesApplied; i < plan.changes.size(); ++i)
    err << tool << "note: --at " << format("%g", plan.changes[i].seconds) << " ("
        << kParamDefs[plan.changes[i].param].name << ") is after the end of the render ("
        << format("%.3f", static_cast<double>(report.frames) / rate) << " s) and was not applied.\n";

  const double seconds = static_cast<double>(report.frames) / rate;
  // Seconds of sound per second of work: 10 s rendered in 0.5 s prints "20.0x". A loop too short
  // to time prints 0.0 instead of dividing by zero.
  const double speed = report.wallSeconds > 0.0 ? seconds / report.wallSeconds : 0.0;
  out << (toFile ? options.outputPath : std::string("impulse response")) << ": " << report.frames
      << " frames, " << format("%.3f", seconds) << " s at " << format("%g", rate) << " Hz, peak "
      << formatDbfs(report.peak) << " dBFS, " << format("%.1f", speed) << "x real time\n";

  if (impulse) {
    const rt60::Figures f = rt60::measure(capture.channels, rate);
    out << "RT60 (T30): broadband " << rt60Text(f.broadband) << ", 1 kHz octave "
        << rt60Text(f.octave1k) << " (Decay " << format("%g", options.initial[kDecay]) << " s)\n";
    // A missing figure is only a note; the render itself succeeded and the exit code stays
    // kExitOk.
    if (!std::isfinite(f.broadband) || !std::isfinite(f.octave1k))
      err << tool << "note: a figure is not measurable when the response does not fall by 35 dB"
          << " within the rendered " << format("%g", options.sourceSeconds)
          << " s; render a longer --impulse.\n";
  }
  return kExitOk;
}

}  // namespace

int runRenderTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                  bool showProgress, const volatile std::sig_atomic_t* cancel,
                  const RenderBackend& backend) {
  const std::string tool = backend.toolName + ": ";
  // Whatever fails, the unfinished output's temporary file goes with the unwinding.
  try {
    return render(args, out, err, showProgress, cancel, backend);
  } catch (const std::bad_alloc&) {
    err << tool << "not enough memory for this render. Nothing was written.\n";
  } catch (const std::exception& e) {
    err << tool << "the render failed: " << e.what() << ". Nothing was written.\n";
  } catch (...) {
    err << tool << "the render failed. Nothing was written.\n";
  }
  return kExitFailed;
}

namespace {
// volatile sig_atomic_t is the type a signal handler may portably write. The handler just sets the
// flag; the render loop sees it through `cancel` and stops, and the normal failure path then
// discards the output.
volatile std::sig_atomic_t gCancel = 0;
extern "C" void onSignal(int) { gCancel = 1; }
}  // namespace

int runRenderToolMain(int argc, char** argv, const RenderBackend& backend) {
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  const std::vector<std::string> args(argv + 1, argv + argc);
  // The bar is drawn only when standard error is a terminal, so a redirected log does not fill
  // with redraws.
  return runRenderTool(args, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1, &gCancel, backend);
}
