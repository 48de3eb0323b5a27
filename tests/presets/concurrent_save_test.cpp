// Eight processes save one name at the same moment: the file system picks one winner.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "preset_test_support.h"
#include "presets/UserPresetStore.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
// POSIX leaves it to the program to declare this variable. It passes the test's own environment on
// to the helpers.
extern char** environ;
#endif

namespace {

namespace fs = std::filesystem;

constexpr int kProcesses = 8;

#ifdef _WIN32
fs::path helperPath() {
  std::vector<wchar_t> buffer(32768);
  // The buffer has room for the longest path Windows supports. The helper is looked up relative to
  // the test program, so the working directory does not matter.
  const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  return fs::path(std::wstring(buffer.data(), n)).parent_path() / "presets" /
         "corvane_preset_save_helper.exe";
}

// Exit statuses of the helpers, in start order; -1 for one that could not run.
std::vector<int> runHelpers(const fs::path& folder, const std::string& name, const fs::path& go) {
  std::vector<PROCESS_INFORMATION> procs;
  std::vector<int> codes;
  const std::wstring cmdBase = L"\"" + helperPath().wstring() + L"\" \"" + folder.wstring() +
                               L"\" \"" + presettest::u8path(name).wstring() + L"\" \"" +
                               go.wstring() + L"\"";
  for (int i = 0; i < kProcesses; ++i) {
    // CreateProcessW may write into its command line, so each start gets a fresh, writable copy.
    std::wstring cmd = cmdBase;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
      procs.push_back(pi);
    else
      codes.push_back(-1);
  }
  // Written only after the last start attempt, so that its appearance can serve as a common signal
  // to the helpers, which were given its path.
  presettest::writeBytes(go, "go");
  for (PROCESS_INFORMATION& pi : procs) {
    // Waits up to two minutes for each helper. One that is still running then reports 259, which
    // counts as neither a save nor a refusal and so fails the test.
    WaitForSingleObject(pi.hProcess, 120000);
    DWORD code = 0;
    codes.push_back(GetExitCodeProcess(pi.hProcess, &code) ? static_cast<int>(code) : -1);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  return codes;
}
#else
std::vector<int> runHelpers(const fs::path& folder, const std::string& name, const fs::path& go) {
  const std::string helper = CORVANE_SAVE_HELPER;
  std::vector<pid_t> pids;
  std::vector<int> codes;
  for (int i = 0; i < kProcesses; ++i) {
    // argv needs writable character pointers. These copies provide them and stay alive until
    // posix_spawn returns.
    std::string a0 = helper, a1 = folder.string(), a2 = name, a3 = go.string();
    char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, helper.c_str(), nullptr, nullptr, argv, environ) == 0)
      pids.push_back(pid);
    else
      codes.push_back(-1);
  }
  presettest::writeBytes(go, "go");
  for (pid_t pid : pids) {
    int status = 0;
    // A helper ended by a signal has no exit status, so it is recorded as -1.
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status))
      codes.push_back(WEXITSTATUS(status));
    else
      codes.push_back(-1);
  }
  return codes;
}
#endif

TEST(ConcurrentSave, eight_processes_saving_one_name_leave_exactly_one_file) {
#ifdef _WIN32
  const int rounds = 1;  // process start-up under wine is slow
#else
  const int rounds = 5;
#endif
  for (int round = 0; round < rounds; ++round) {
    // A new root for each round, since a file left by the last winner would make all eight helpers
    // lose.
    presettest::ScratchFolder scratch;
    const fs::path folder = scratch.root() / "Presets";
    std::string error;
    ASSERT_TRUE(ListUserPresets(folder, error).empty()) << error;  // creates the folder

    // The signal file lies beside the preset folder, not in it, so it cannot upset the check of
    // the folder's contents.
    const std::vector<int> codes = runHelpers(folder, "Race", scratch.root() / "go");
    // Exit status 1: refused with "That name exists. Choose another name.".
    int saved = 0, nameExists = 0;
    for (int c : codes) {
      saved += c == 0;
      nameExists += c == 1;
    }
    // One save and seven refusals add up to eight, so a helper that crashed or failed in another
    // way breaks at least one of these two checks.
    EXPECT_EQ(saved, 1) << "round " << round;
    EXPECT_EQ(nameExists, kProcesses - 1) << "round " << round;
    EXPECT_EQ(presettest::folderContents(folder), std::vector<std::string>{"user_Race.corvane"});
    EXPECT_EQ(presettest::countTemporaryFiles(folder), 0);
  }
}

}  // namespace
