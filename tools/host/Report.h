#pragma once
// One line per check on stdout: the name is printed (and flushed) before the check runs, so a
// crash inside the plug-in still shows which check it was; the verdict ends the line.

#include <string>
#include <vector>

namespace host {

class Report {
 public:
  int checks() const { return mChecks; }
  int failures() const { return mFailures; }

 private:
  friend class Check;
  int mChecks = 0;
  int mFailures = 0;
};

class Check {
 public:
  Check(Report& report, const std::string& name);
  Check(const Check&) = delete;
  Check& operator=(const Check&) = delete;
  ~Check();

  // Records `what` as a fault unless ok; returns ok.
  bool expect(bool ok, const std::string& what);
  bool failed() const { return !mFaults.empty(); }

 private:
  Report& mReport;
  std::vector<std::string> mFaults;
};

}  // namespace host
