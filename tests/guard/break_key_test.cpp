// The guard's interrupt-key handler in this process: what it draws and rings, that it installs
// itself again for the next press, and how a refused installation is reported.
#include "guard/break_key.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "common/screen.h"
#include "platform/host/interrupt_gate.h"
#include "tests/support/in_process_facility.h"
#include "tests/support/screen_reading.h"

namespace vesto {
namespace {

using testing::captureScreen;
using testing::coloursIn;
using testing::screenText;
using testing::textAt;

constexpr const char* kMessage = "YOU MAY NOT ABORT THIS QUERY!";
// PixelRect edges are inclusive here, which is why the right and bottom ends subtract 1: column 25
// starts at pixel 192 and column 53 ends at 423, a span of 232 pixels for 29 characters of 8.
constexpr PixelRect kMessageCells{24 * 8, 3 * 8, 53 * 8 - 1, 4 * 8 - 1};  // row 4, columns 25-53

class BreakKey : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::useFacilityInThisProcess(); }
  void SetUp() override {
    setVideoMode(kGraphicsMode);
    InterruptGate::instance().resetForTesting();
  }
  // Resets after the test as well as before it, because a call to refuseBreakKey leaves the
  // handler installed for SIGINT, and the second test does not put the default back itself.
  void TearDown() override { InterruptGate::instance().resetForTesting(); }
};

TEST_F(BreakKey, HandlerRingsWritesTheMessageAndInstallsItselfAgain) {
  ::testing::internal::CaptureStdout();
  refuseBreakKey(SIGINT);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\a");
  const Framebuffer screen = captureScreen();
  // Reads 31 cells for a 29-character message, so the cells at columns 24 and 54 must still be
  // blank.
  EXPECT_EQ(textAt(screenText(screen), 4, 24, 31), std::string(" ") + kMessage + " ");
  EXPECT_EQ(coloursIn(screen, kMessageCells), "0a");
  // Installing a handler returns the one it replaces, so this call both shows that refuseBreakKey
  // had installed itself and puts the default action back.
  EXPECT_EQ(vesto::signal(SIGINT, SIG_DFL), &refuseBreakKey);
}

TEST_F(BreakKey, LeavesTheCursorBehindTheMessageInColourTen) {
  refuseBreakKey(SIGINT);
  consolePrintf("X");
  const Framebuffer screen = captureScreen();
  EXPECT_EQ(textAt(screenText(screen), 4, 54, 1), "X");
  EXPECT_EQ(coloursIn(screen, {53 * 8, 3 * 8, 54 * 8 - 1, 4 * 8 - 1}), "0a");
}

TEST_F(BreakKey, ServesEveryArrivalAtTheWaitPointsOnceInstalled) {
  ASSERT_TRUE(installBreakKeyRefusal());
  ::testing::internal::CaptureStdout();
  // One arrival is recorded and then served in each pass, so three passes must ring three times. A
  // handler that failed to install itself again would miss the later ones.
  for (int press = 0; press < 3; ++press) {
    InterruptGate::instance().record();
    consolePrintf("%s", "");  // a wait point
  }
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\a\a\a")
      << "the platform resets the action before each call; the handler must restore it";
  EXPECT_EQ(textAt(screenText(captureScreen()), 4, 25, 29), kMessage);
}

// Stands in for the system call and fails the way signal() does, with SIG_ERR and errno set.
// EINVAL is what produces the "Invalid argument" text expected below.
SignalHandler refuseInstallation(int, SignalHandler) {
  errno = EINVAL;
  return SIG_ERR;
}

TEST_F(BreakKey, RefusedInstallationIsReportedWithTheSystemsText) {
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(installBreakKeyRefusal(refuseInstallation));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "COULDN'T set SIGINT: Invalid argument\n");
  EXPECT_EQ(vesto::signal(SIGINT, SIG_DFL), SIG_DFL) << "nothing was installed";
}

}  // namespace
}  // namespace vesto
