// The guard's ends that nobody typed: a termination signal, a hang-up (ignored, so the guard
// waits on) and a keyboard that goes away, at each kind of key wait. None of them may end the
// guard with 0, which lets the user in; a vanished keyboard ends it with 120.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/live_process.h"
#include "tests/support/process_runner.h"

namespace vesto {
namespace {

using namespace std::chrono_literals;
using testing::LiveProcess;
namespace fs = std::filesystem;

constexpr int kExitKeyboardGone = 120;

struct Wait {
  const char* what;
  std::optional<std::string> table;  // none: no table, the guard waits on its notice
  std::string typed;                 // keys typed once the guard waits
};

// Every kind of key wait the guard has: the first key, within an entry, the next attempt after
// a refusal, and the notice that no table was found.
const Wait kWaits[] = {
    {"the first key", "ABC      ", ""},
    {"within an entry", "ABC      ", "AB"},
    {"the second attempt", "ABC      ", "XYZ\r"},
    {"the third attempt, after a key without a character", "ABC      ", std::string("\0H\r", 3)},
    {"the notice of a missing table", std::nullopt, ""},
    {"the notice, after the first code of a two-code key", std::nullopt, std::string("\0", 1)},
};

class GuardLeftAlone : public ::testing::Test {
 protected:
  std::unique_ptr<LiveProcess> startWaiting(const Wait& wait) {
    const fs::path folder = folders_.emplace_back(std::make_unique<testing::TemporaryFolder>())->path();
    fs::create_directories(folder / "c" / "memryutl");
    if (wait.table) std::ofstream(folder / "c" / "memryutl" / "vesto.dat") << *wait.table;
    auto guard = std::make_unique<LiveProcess>(
        VESTOGATE_PATH,
        std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"},
                                           {"HOME", folder.string()},
                                           {"VESTO_VIDEO", "headless"},
                                           {"VESTO_DRIVE_C", (folder / "c").string()},
                                           {"VESTO_DELAY_NS", "0"},
                                           {"VESTO_FRAMES", (folder / "frames").string()}},
        folder);
    EXPECT_TRUE(testing::waitForFile(folder / "frames" / "000001.png", 20s))
        << wait.what << ": the guard never showed its screen";
    guard->type(wait.typed);
    return guard;
  }

  std::vector<std::unique_ptr<testing::TemporaryFolder>> folders_;
};

std::string endOf(const LiveProcess::End& end) {
  return "status " + std::to_string(end.exit_status) + ", signal " + std::to_string(end.end_signal) +
         (end.timed_out ? " (still running)" : "");
}

TEST_F(GuardLeftAlone, AKeyboardThatGoesAwayEndsItWith120AtEveryKeyWait) {
  for (const Wait& wait : kWaits) {
    auto guard = startWaiting(wait);
    guard->closeKeyboard();
    const LiveProcess::End end = guard->waitForEnd(20s);
    EXPECT_EQ(end.exit_status, kExitKeyboardGone) << wait.what << ": " << endOf(end);
    EXPECT_EQ(end.end_signal, 0) << wait.what;
  }
}

TEST_F(GuardLeftAlone, ATerminationSignalEndsItButNeverWith0) {
  for (const Wait& wait : kWaits) {
    auto guard = startWaiting(wait);
    std::this_thread::sleep_for(20ms);  // the typed keys are read before the signal comes
    guard->signal(SIGTERM);
    const LiveProcess::End end = guard->waitForEnd(20s);
    EXPECT_FALSE(end.timed_out) << wait.what << ": " << endOf(end);
    EXPECT_FALSE(end.end_signal == 0 && end.exit_status == 0) << wait.what << ": let in";
  }
}

TEST_F(GuardLeftAlone, AHangUpIsIgnoredAndNeverLetsTheUserIn) {
  for (const Wait& wait : kWaits) {
    auto guard = startWaiting(wait);
    guard->signal(SIGHUP);
    std::this_thread::sleep_for(50ms);
    const LiveProcess::End still = guard->waitForEnd(0ms);
    EXPECT_TRUE(still.timed_out) << wait.what << ": the hang-up ended it, " << endOf(still);
    if (!still.timed_out) {
      EXPECT_FALSE(still.end_signal == 0 && still.exit_status == 0) << wait.what << ": let in";
      continue;
    }
    guard->closeKeyboard();
    const LiveProcess::End end = guard->waitForEnd(20s);
    EXPECT_FALSE(end.end_signal == 0 && end.exit_status == 0) << wait.what << ": let in";
    EXPECT_EQ(end.exit_status, kExitKeyboardGone) << wait.what << ": " << endOf(end);
  }
}

}  // namespace
}  // namespace vesto
