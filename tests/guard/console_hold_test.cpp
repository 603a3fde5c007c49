// The guard's hold on its process and console: what taking hold changes and what letting the
// user in gives back.
#include "guard/console_hold.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

namespace vesto {
namespace {

// Logs the changing calls in order, so a test can compare the whole sequence, while the two
// queries leave no entry. A written sysrq value is kept, so a later read returns it and not the
// initial "1".
class RecordingConsole final : public ConsoleControl {
 public:
  std::vector<std::string> calls;
  std::optional<std::string> sysrq = "1";

  bool isVirtualTerminal(int) override { return true; }
  bool lockSwitching(int, bool lock) override {
    calls.push_back(lock ? "lock" : "unlock");
    return true;
  }
  std::optional<std::string> readSysrq() override { return sysrq; }
  bool writeSysrq(const std::string& value) override {
    calls.push_back("sysrq=" + value);
    sysrq = value;
    return true;
  }
};

bool ignored(int signal_number) {
  struct sigaction current {};
  // A null new action makes sigaction report the current one without changing it, so asking does
  // not disturb the hold.
  sigaction(signal_number, nullptr, &current);
  return current.sa_handler == SIG_IGN;
}

TEST(ConsoleHold, TakesTheConsoleAndTheSignalsUntilTheUserIsLetIn) {
  RecordingConsole console;
  ConsoleHold hold(console, 0);
  EXPECT_EQ(console.calls, (std::vector<std::string>{"lock", "sysrq=0"}));
  for (const int signal_number : {SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGHUP}) {
    EXPECT_TRUE(ignored(signal_number)) << "signal " << signal_number;
  }
  EXPECT_FALSE(ignored(SIGINT)) << "the interrupt key is the refusal's, not ignored";
  hold.release();
  // The log is cumulative: release adds the unlock first and then writes back "1", the value held
  // before the hold wrote "0".
  EXPECT_EQ(console.calls, (std::vector<std::string>{"lock", "sysrq=0", "unlock", "sysrq=1"}));
}

}  // namespace
}  // namespace vesto
