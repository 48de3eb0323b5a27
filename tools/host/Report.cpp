/*
 * Ties a check's output line to the lifetime of a Check object: the constructor starts the line
 * and the destructor ends it and updates the counters, so two checks must not overlap.
 */
#include "tools/host/Report.h"

#include <cstdio>

namespace host {

namespace {
constexpr size_t kFaultsShown = 4;
}

Check::Check(Report& report, const std::string& name) : mReport(report) {
  std::printf("%s ... ", name.c_str());
  std::fflush(stdout);
}

Check::~Check() {
  ++mReport.mChecks;
  if (mFaults.empty()) {
    std::printf("ok\n");
  } else {
    ++mReport.mFailures;
    std::printf("FAIL:");
    for (size_t i = 0; i < mFaults.size() && i < kFaultsShown; ++i)
      std::printf("%s %s", i ? ";" : "", mFaults[i].c_str());
    // Six faults print the first four and then "(and 2 more)".
    if (mFaults.size() > kFaultsShown) std::printf(" (and %zu more)", mFaults.size() - kFaultsShown);
    std::printf("\n");
  }
  std::fflush(stdout);
}

bool Check::expect(bool ok, const std::string& what) {
  if (!ok) mFaults.push_back(what);
  return ok;
}

}  // namespace host
