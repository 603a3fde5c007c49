// The real restart, proven where it cannot touch this machine: in a new user and PID namespace
// with the program as its PID 1, reboot(2) ends the namespace, which its parent sees as SIGHUP.
// The shell inside checks that it is PID 1 of a PID namespace other than the test's before it
// asks for a real restart at all.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "tests/support/process_runner.h"

namespace vesto {
namespace {

using testing::RunRequest;
using testing::RunResult;
using testing::TemporaryFolder;
namespace fs = std::filesystem;

constexpr int kNotInANewNamespace = 77;

std::string ownPidNamespace() {
  return fs::read_symlink("/proc/self/ns/pid").string();
}

// Runs `program scenario` with a real restart asked for, as PID 1 of a fresh PID namespace.
RunResult runAsNamespaceInit(const std::string& program, const std::string& argument,
                             const fs::path& drive_c, const std::string& input) {
  const std::string guarded_start =
      "[ \"$$\" = 1 ] && [ \"$(readlink /proc/self/ns/pid)\" != \"$OUTER_PID_NAMESPACE\" ] || exit " +
      std::to_string(kNotInANewNamespace) +
      "; exec env VESTO_RESTART=reboot \"$0\" ${1:+\"$1\"}";
  return runProgram(RunRequest{
      .program = "/usr/bin/unshare",
      .arguments = {"--user", "--map-root-user", "--pid", "--fork", "--mount-proc", "--",
                    "/bin/sh", "-c", guarded_start, program, argument},
      .environment = {{"PATH", "/usr/bin:/bin"},
                      {"OUTER_PID_NAMESPACE", ownPidNamespace()},
                      {"VESTO_VIDEO", "headless"},
                      {"VESTO_DRIVE_C", drive_c.string()},
                      {"VESTO_DELAY_NS", "0"}},
      .input = input,
      .working_directory = {},
      .time_limit = std::chrono::seconds(60),
  });
}

bool namespacesAvailable() {
  const RunResult probe = runProgram(RunRequest{
      .program = "/usr/bin/unshare",
      .arguments = {"--user", "--map-root-user", "--pid", "--fork", "--", "/bin/true"},
      .environment = {{"PATH", "/usr/bin:/bin"}},
      .input = {},
      .working_directory = {},
      .time_limit = std::chrono::seconds(20),
  });
  return probe.exit_status == 0;
}

TEST(RealRestart, EndsThePidNamespaceOfWhichTheProgramIsInit) {
  if (!namespacesAvailable()) GTEST_SKIP() << "user and PID namespaces are not available here";
  TemporaryFolder folder;
  const RunResult run = runAsNamespaceInit(FACILITY_PROBE_PATH, "restart", folder.path(), "");
  ASSERT_NE(run.exit_status, kNotInANewNamespace) << "the guard against a real restart held";
  EXPECT_EQ(run.end_signal, SIGHUP) << "status " << run.exit_status << ": " << run.errors;
}

TEST(RealRestart, TheGuardsThirdRefusalRestartsForReal) {
  if (!namespacesAvailable()) GTEST_SKIP() << "user and PID namespaces are not available here";
  TemporaryFolder folder;
  fs::create_directories(folder.path() / "memryutl");
  { std::FILE* table = std::fopen((folder.path() / "memryutl" / "vesto.dat").c_str(), "w");
    std::fputs("ABC      ", table);
    std::fclose(table); }
  const RunResult run = runAsNamespaceInit(VESTOGATE_PATH, "", folder.path(), "X\rY\rZ\r");
  ASSERT_NE(run.exit_status, kNotInANewNamespace) << "the guard against a real restart held";
  EXPECT_EQ(run.end_signal, SIGHUP) << "status " << run.exit_status << ": " << run.errors;
}

}  // namespace
}  // namespace vesto
