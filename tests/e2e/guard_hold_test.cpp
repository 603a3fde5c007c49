// The guard holds its process while it waits: quit, stop (from the keyboard or for a background
// use of its terminal) and hang-up signals and a storm of interrupts leave it running and
// accepting the right password, and the kernel's out-of-memory killer spares it where the guard
// may ask for that.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/live_process.h"
#include "tests/support/process_runner.h"

namespace vesto {
namespace {

using namespace std::chrono_literals;
using testing::LiveProcess;
using testing::TemporaryFolder;
namespace fs = std::filesystem;

class HeldGuard : public ::testing::Test {
 protected:
  HeldGuard() {
    fs::create_directories(folder_.path() / "c" / "memryutl");
    std::ofstream(folder_.path() / "c" / "memryutl" / "vesto.dat") << "ABC      ";
  }

  // Starts the guard and waits until it shows its panel and waits for the first key.
  std::unique_ptr<LiveProcess> startWaitingGuard() {
    auto guard = std::make_unique<LiveProcess>(
        VESTOGATE_PATH,
        std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"},
                                           {"HOME", folder_.path().string()},
                                           {"VESTO_VIDEO", "headless"},
                                           {"VESTO_DRIVE_C", (folder_.path() / "c").string()},
                                           {"VESTO_DELAY_NS", "0"},
                                           {"VESTO_FRAMES", (folder_.path() / "frames").string()}},
        folder_.path());
    EXPECT_TRUE(testing::waitForFile(folder_.path() / "frames" / "000001.png", 20s))
        << "the guard never came to its first key wait";
    return guard;
  }

  TemporaryFolder folder_;
};

TEST_F(HeldGuard, QuitStopAndHangUpSignalsAreIgnored) {
  auto guard = startWaitingGuard();
  // SIGTTIN and SIGTTOU stop a background reader or writer of its terminal as SIGTSTP would.
  for (const int signal_number : {SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGHUP}) {
    guard->signal(signal_number);
  }
  guard->type("ABC\r");
  const auto end = guard->waitForEnd(20s);
  EXPECT_EQ(end.exit_status, 0) << "signal " << end.end_signal << " " << guard->errors();
}

TEST_F(HeldGuard, AStormOfInterruptsLeavesItRunningAndAcceptingThePassword) {
  auto guard = startWaitingGuard();
  for (int i = 0; i < 300; ++i) {
    guard->signal(SIGINT);
    if (i % 50 == 0) std::this_thread::sleep_for(2ms);
  }
  std::this_thread::sleep_for(50ms);
  guard->type("ABC\r");
  const auto end = guard->waitForEnd(20s);
  EXPECT_EQ(end.exit_status, 0) << "signal " << end.end_signal << " " << guard->errors();
  EXPECT_NE(guard->output().find('\a'), std::string::npos) << "the refusal rang the bell";
}

// Whether a process here may lower its score at all (CAP_SYS_RESOURCE), asked in a child.
bool mayLowerOutOfMemoryScore() {
  const pid_t child = ::fork();
  if (child == 0) {
    std::ofstream score("/proc/self/oom_score_adj");
    score << "-1000" << std::flush;
    ::_exit(score ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(HeldGuard, TheOutOfMemoryKillerSparesIt) {
  if (!mayLowerOutOfMemoryScore()) GTEST_SKIP() << "no process may lower its score here";
  auto guard = startWaitingGuard();
  std::string score;
  std::ifstream(fs::path("/proc") / std::to_string(guard->pid()) / "oom_score_adj") >> score;
  EXPECT_EQ(score, "-1000");
  guard->type("ABC\r");
  EXPECT_EQ(guard->waitForEnd(20s).exit_status, 0);
}

}  // namespace
}  // namespace vesto
