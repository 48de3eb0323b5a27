// corvane-render: renders a sound file through Corvane offline. See --help.

#include <unistd.h>

#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "tools/render/RenderTool.h"

namespace {
volatile std::sig_atomic_t gCancel = 0;
extern "C" void onSignal(int) { gCancel = 1; }
}  // namespace

int main(int argc, char** argv) {
  // Ctrl-C stops at the next block and removes the unfinished file.
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  const std::vector<std::string> args(argv + 1, argv + argc);
  return runRenderTool(args, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1, &gCancel);
}
