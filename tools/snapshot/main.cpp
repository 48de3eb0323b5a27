// corvane-snapshot: renders the editor to a PNG without a display. See --help.

#include <iostream>
#include <string>
#include <vector>

#include "tools/snapshot/Snapshot.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return runSnapshotTool(args, std::cout, std::cerr);
}
