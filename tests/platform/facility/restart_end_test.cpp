// How a restart ends the run for the display: the last picture stands only where the machine is
// reset after the run; a run by hand gives its terminal back.
#include <gtest/gtest.h>

#include "platform/facility/facility.h"

namespace vesto {
namespace {

TEST(RestartEnd, TheLastPictureStandsOnlyWhereTheMachineIsResetAfterTheRun) {
  struct Case {
    const char* name;
    RestartChoice restart;
    RunEnd end;
  };
  const Case cases[] = {
      {"by hand: status 19 alone, the terminal given back", RestartChoice::ExitStatus, RunEnd::Exit},
      {"the start-up unit resets the machine", RestartChoice::Unit, RunEnd::Restart},
      {"reboot(2) of its own", RestartChoice::Reboot, RunEnd::Restart},
  };
  for (const Case& test_case : cases) {
    EXPECT_EQ(restartEnd(test_case.restart), test_case.end) << test_case.name;
  }
}

}  // namespace
}  // namespace vesto
