// The guard's hold on its process and console: what taking hold changes, what it says when its
// terminal cannot be brought to the front, and what letting the user in gives back.
#include "guard/console_hold.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

namespace vesto {
namespace {

class RecordingConsole final : public ConsoleControl {
 public:
  std::vector<std::string> calls;
  std::optional<std::string> sysrq = "1";
  int shown = 1;
  int activate_error = 0;

  bool isVirtualTerminal(int) override { return true; }
  std::optional<int> terminalNumber(int) override { return 1; }
  std::optional<int> shownTerminal(int) override { return shown; }
  int activate(int, int number) override {
    calls.push_back("activate " + std::to_string(number));
    return activate_error;
  }
  bool waitShown(int, int number, std::chrono::milliseconds) override {
    calls.push_back("wait for " + std::to_string(number));
    shown = number;
    return true;
  }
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
  ConsoleHold hold(console, 0, [&](const std::string& line) { console.calls.push_back(line); });
  EXPECT_EQ(console.calls, (std::vector<std::string>{"lock", "sysrq=0"}));
  for (const int signal_number : {SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGHUP}) {
    EXPECT_TRUE(ignored(signal_number)) << "signal " << signal_number;
  }
  EXPECT_FALSE(ignored(SIGINT)) << "the interrupt key is the refusal's, not ignored";
  hold.release();
  EXPECT_EQ(console.calls, (std::vector<std::string>{"lock", "sysrq=0", "unlock", "sysrq=1"}));
}

// The line comes once the console is held, so that nothing the telling does (a terminal that
// blocks its writer) can keep switching unlocked.
TEST(ConsoleHold, SaysWhyItsTerminalIsNotInFrontAndHoldsTheConsoleAllTheSame) {
  struct Case {
    const char* what;
    int activate_error;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"brought to the front: nothing to say", 0,
       {"activate 1", "wait for 1", "lock", "sysrq=0"}},
      {"refused", EBUSY,
       {"activate 1", "lock", "sysrq=0",
        "console: tty1 cannot be brought to the front: Device or resource busy; tty2 stays shown;"
        " switching is locked all the same"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingConsole console;
    console.shown = 2;
    console.activate_error = c.activate_error;
    ConsoleHold hold(console, 0, [&](const std::string& line) { console.calls.push_back(line); });
    EXPECT_EQ(console.calls, c.calls);
  }
}

}  // namespace
}  // namespace vesto
