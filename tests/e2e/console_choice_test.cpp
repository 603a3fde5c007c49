// The console display chosen by name where it cannot be shown: one line on why, and the run goes
// on with the display the default rule picks, never a failure exit, since a display problem must
// not lock the owner of the machine out.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/support/process_runner.h"

namespace vesto {
namespace {

using namespace std::chrono_literals;
using testing::RunResult;
using testing::runProgram;
using testing::TemporaryFolder;

RunResult runProbe(const TemporaryFolder& folder, const std::map<std::string, std::string>& extra) {
  std::map<std::string, std::string> environment = {{"PATH", "/usr/bin:/bin"},
                                                    {"HOME", folder.path().string()},
                                                    {"VESTO_DRIVE_C", folder.path().string()},
                                                    {"VESTO_DELAY_NS", "0"}};
  for (const auto& [name, value] : extra) environment[name] = value;
  return runProgram({.program = FACILITY_PROBE_PATH,
                     .arguments = {"draw"},
                     .environment = environment,
                     .input = "q",
                     .working_directory = folder.path(),
                     .time_limit = 60s});
}

TEST(ConsoleChoice, OffAVirtualTerminalTheConsoleByNameSaysWhyAndGivesWay) {
  TemporaryFolder folder;
  // Standard input is a pipe here: no virtual terminal, whatever the machine has.
  const RunResult run = runProbe(folder, {{"VESTO_VIDEO", "console"}});
  EXPECT_EQ(run.exit_status, 3) << run.errors;
  EXPECT_EQ(run.output, "\a") << "the headless display's bell byte";
  EXPECT_EQ(run.errors,
            "facility_probe: console: standard input is not a virtual terminal; using the headless "
            "display\n");
}

TEST(ConsoleChoice, OffAVirtualTerminalTheDefaultNeverLooksForTheConsole) {
  TemporaryFolder folder;
  const RunResult run = runProbe(folder, {});
  EXPECT_EQ(run.exit_status, 3) << run.errors;
  EXPECT_EQ(run.errors, "");
}

}  // namespace
}  // namespace vesto
