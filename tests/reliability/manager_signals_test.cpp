// The manager's ends that nobody typed: SIGTERM, SIGINT (whose default action the manager keeps)
// and SIGHUP, sent while it pauses over a warning or waits at its prompt, end it by that signal,
// whatever the pause unit, no pauses at all included.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/live_process.h"
#include "tests/support/process_runner.h"

namespace vesto {
namespace {

using namespace std::chrono_literals;
using testing::LiveProcess;
namespace fs = std::filesystem;

TEST(ManagerLeftAlone, AnEndSignalEndsItAtEveryPauseUnit) {
  struct Case {
    const char* delay_ns;
    const char* what;
  };
  // With the usual unit the signal comes in the warning's pause of three seconds; without
  // pauses the manager is back at its prompt, waiting for the next key.
  const Case units[] = {{"20000", "in a pause"}, {"0", "with no pauses, at the prompt"}};
  for (const Case& unit : units) {
    for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
      const std::string what = std::string(unit.what) + ", signal " + std::to_string(signal_number);
      const testing::TemporaryFolder folder;
      const fs::path work = folder.path() / "c" / "memryutl";
      fs::create_directories(work);
      std::ofstream(work / "vesto.dat") << "ABC      ";
      LiveProcess manager(VESTOADM_PATH,
                          {{"PATH", "/usr/bin:/bin"},
                           {"HOME", folder.path().string()},
                           {"VESTO_VIDEO", "headless"},
                           {"VESTO_DRIVE_C", (folder.path() / "c").string()},
                           {"VESTO_DELAY_NS", unit.delay_ns}},
                          folder.path(), work);
      manager.type("S");  // an illegal choice: a bell, the warning and its pause
      const auto deadline = std::chrono::steady_clock::now() + 20s;
      while (manager.output().find('\a') == std::string::npos) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << what << ": no warning";
        std::this_thread::sleep_for(5ms);
      }
      manager.signal(signal_number);
      const LiveProcess::End end = manager.waitForEnd(20s);
      EXPECT_FALSE(end.timed_out) << what << ": the signal was lost";
      EXPECT_EQ(end.end_signal, signal_number) << what << ", status " << end.exit_status;
    }
  }
}

}  // namespace
}  // namespace vesto
