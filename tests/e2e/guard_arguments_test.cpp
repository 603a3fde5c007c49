// vestogate's command line: --help and --version answer on standard output and end with 0, any
// other argument is refused with one line of usage and status 2, and none of them starts the
// guard: no screen, no directory made on drive C, no console held.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/guard_run.h"
#include "tests/support/program_answers.h"

namespace vesto::guard_test {
namespace {

using testing::everythingIn;
using testing::projectVersion;

struct ArgumentCase {
  const char* name;
  std::vector<std::string> arguments;
  int status;
  bool answers;
};

void PrintTo(const ArgumentCase& c, std::ostream* out) { *out << c.name; }

class GuardArgumentsRun : public GuardRun {
 protected:
  RunResult runWith(const std::vector<std::string>& arguments) const {
    // A table and its password, which would let the guard in were it started.
    RunRequest asked = withFrames(request("ABC\r"));
    asked.arguments = arguments;
    return runProgram(asked);
  }
};

class GuardArguments : public GuardArgumentsRun, public ::testing::WithParamInterface<ArgumentCase> {};

const char* kUsage = "vestogate [--help | --version]";

TEST_P(GuardArguments, AnswersOrRefusesWithoutStartingTheGuard) {
  const ArgumentCase& c = GetParam();
  const std::set<std::string> before = everythingIn(folder_.path());
  const RunResult run = runWith(c.arguments);
  EXPECT_EQ(run.end_signal, 0);
  EXPECT_EQ(run.exit_status, c.status) << run.output << run.errors;
  if (c.answers) {
    EXPECT_EQ(run.errors, "");
    EXPECT_FALSE(run.output.empty());
  } else {
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
    EXPECT_NE(run.errors.find(kUsage), std::string::npos) << run.errors;
  }
  EXPECT_EQ(everythingIn(folder_.path()), before) << "no directory, screen or frame is made";
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, GuardArguments,
    ::testing::Values(ArgumentCase{"Help", {"--help"}, 0, true},
                      ArgumentCase{"Version", {"--version"}, 0, true},
                      ArgumentCase{"AnOperand", {"ABC"}, 2, false},
                      ArgumentCase{"AnUnknownOption", {"--no-restart"}, 2, false},
                      ArgumentCase{"VersionTwice", {"--version", "--version"}, 2, false},
                      ArgumentCase{"AnEmptyArgument", {""}, 2, false}),
    [](const ::testing::TestParamInfo<ArgumentCase>& item) { return std::string(item.param.name); });

TEST_F(GuardArgumentsRun, VersionIsTheProjectsVersion) {
  const RunResult run = runWith({"--version"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, "vestogate (vesto) " + projectVersion() + "\n");
}

TEST_F(GuardArgumentsRun, HelpNamesTheUsageAndTheManualPage) {
  const RunResult run = runWith({"--help"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output.rfind(std::string("Usage: ") + kUsage + "\n", 0), 0u) << run.output;
  EXPECT_NE(run.output.find("vestogate(8)"), std::string::npos) << run.output;
}

// Without arguments the guard runs as ever: the password lets the user in.
TEST_F(GuardArgumentsRun, NoArgumentsStartTheGuard) {
  writeTable(record("ABC"));
  const RunResult run = runWith({});
  EXPECT_EQ(run.exit_status, 0) << run.errors;
  EXPECT_TRUE(fs::exists(screenBase() + ".png")) << "the guard drew its screen";
}

}  // namespace
}  // namespace vesto::guard_test
