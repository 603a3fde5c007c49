// vestoadm's command line: --help and --version answer on standard output and end with 0, any
// other argument is refused with one line of usage and status 2, and none of them starts the
// manager: no screen, no table, nothing in the drive folder.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/e2e/manager_harness.h"
#include "tests/support/program_answers.h"

namespace vesto::manager_e2e {
namespace {

using testing::everythingIn;
using testing::projectVersion;

struct ArgumentCase {
  const char* name;
  std::vector<std::string> arguments;
  int status;
  bool answers;  // standard output holds the answer; otherwise standard error the refusal
};

void PrintTo(const ArgumentCase& c, std::ostream* out) { *out << c.name; }

class ManagerArgumentsRun : public ManagerRun {
 protected:
  RunResult runWith(const std::vector<std::string>& arguments) const {
    // Keys that would make a table, were the manager started.
    RunRequest request = requestFor("ABC\r");
    request.arguments = arguments;
    return testing::runProgram(request);
  }
};

class ManagerArguments : public ManagerArgumentsRun,
                         public ::testing::WithParamInterface<ArgumentCase> {};

const char* kUsage = "vestoadm [--help | --version]";

TEST_P(ManagerArguments, AnswersOrRefusesWithoutStartingTheManager) {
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
    EXPECT_EQ(run.errors.back(), '\n');
  }
  EXPECT_EQ(everythingIn(folder_.path()), before) << "no table, screen or frame is made";
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, ManagerArguments,
    ::testing::Values(ArgumentCase{"Help", {"--help"}, 0, true},
                      ArgumentCase{"Version", {"--version"}, 0, true},
                      ArgumentCase{"AnOperand", {"vesto.dat"}, 2, false},
                      ArgumentCase{"AnUnknownOption", {"--verbose"}, 2, false},
                      ArgumentCase{"AShortHelp", {"-h"}, 2, false},
                      ArgumentCase{"HelpWithAnotherArgument", {"--help", "x"}, 2, false},
                      ArgumentCase{"HelpAndVersion", {"--help", "--version"}, 2, false},
                      ArgumentCase{"AnEmptyArgument", {""}, 2, false},
                      ArgumentCase{"TheEndOfOptions", {"--"}, 2, false}),
    [](const ::testing::TestParamInfo<ArgumentCase>& item) { return std::string(item.param.name); });

TEST_F(ManagerArgumentsRun, VersionIsTheProjectsVersion) {
  const RunResult run = runWith({"--version"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, "vestoadm (vesto) " + projectVersion() + "\n");
}

TEST_F(ManagerArgumentsRun, HelpNamesTheUsageAndTheManualPage) {
  const RunResult run = runWith({"--help"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output.rfind(std::string("Usage: ") + kUsage + "\n", 0), 0u) << run.output;
  EXPECT_NE(run.output.find("vestoadm(8)"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace vesto::manager_e2e
