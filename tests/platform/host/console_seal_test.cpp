// The console seal against a fake console: what it changes on a virtual terminal, what it leaves
// alone elsewhere or without privileges, and that release gives everything back.
#include "platform/host/console_seal.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

namespace vesto {
namespace {

// Stands in for the terminal with plain fields: a test sets what is permitted, runs the seal, then
// checks the resulting state and the order of calls. Only attempts to change something are
// recorded; the two queries leave no trace in calls.
class FakeConsole final : public ConsoleControl {
 public:
  bool virtual_terminal = true;
  bool may_lock = true;
  bool may_write_sysrq = true;
  bool locked = false;
  // Differs from "0", so switching off and restoring are both visible.
  std::optional<std::string> sysrq = "176";
  std::vector<std::string> calls;

  bool isVirtualTerminal(int) override { return virtual_terminal; }
  bool lockSwitching(int, bool lock) override {
    // Recorded before the permission check, so refused attempts show up in calls too.
    calls.push_back(lock ? "lock" : "unlock");
    if (!may_lock) return false;
    locked = lock;
    return true;
  }
  std::optional<std::string> readSysrq() override { return sysrq; }
  bool writeSysrq(const std::string& value) override {
    calls.push_back("sysrq=" + value);
    // A refusal leaves sysrq at its old value, as the test without privileges expects.
    if (!may_write_sysrq) return false;
    sysrq = value;
    return true;
  }
};

TEST(ConsoleSeal, OnAVirtualTerminalLocksSwitchingAndTurnsSysrqOffUntilReleased) {
  FakeConsole console;
  ConsoleSeal seal(console, 0);
  EXPECT_TRUE(seal.seal());
  EXPECT_TRUE(console.locked);
  EXPECT_EQ(console.sysrq, "0");
  seal.release();
  EXPECT_FALSE(console.locked);
  EXPECT_EQ(console.sysrq, "176") << "SysRq comes back as it was";
  seal.release();
  // Compared after both releases, so anything the second one did would appear as extra entries.
  EXPECT_EQ(console.calls, (std::vector<std::string>{"lock", "sysrq=0", "unlock", "sysrq=176"}))
      << "a second release changes nothing";
}

TEST(ConsoleSeal, LeavesATerminalThatIsNoVirtualTerminalAlone) {
  FakeConsole console;
  console.virtual_terminal = false;
  ConsoleSeal seal(console, 0);
  EXPECT_FALSE(seal.seal());
  seal.release();
  // Neither seal nor release may attempt a change here.
  EXPECT_TRUE(console.calls.empty());
}

TEST(ConsoleSeal, WithoutPrivilegesRestoresNothingItCouldNotChange) {
  FakeConsole console;
  console.may_lock = false;
  console.may_write_sysrq = false;
  ConsoleSeal seal(console, 0);
  // The result is true although both changes are refused, so it does not prove that switching is
  // locked.
  EXPECT_TRUE(seal.seal());
  seal.release();
  EXPECT_EQ(console.calls, (std::vector<std::string>{"lock", "sysrq=0"}))
      << "no unlock of a lock never taken, no write-back of a value never changed";
  EXPECT_EQ(console.sysrq, "176");
}

TEST(ConsoleSeal, SysrqAlreadyOffIsNotWritten) {
  FakeConsole console;
  console.sysrq = "0";
  ConsoleSeal seal(console, 0);
  seal.seal();
  seal.release();
  // Switching is still locked and unlocked; only the SysRq write and its write-back drop out.
  EXPECT_EQ(console.calls, (std::vector<std::string>{"lock", "unlock"}));
}

TEST(SystemConsole, APipeIsNoVirtualTerminal) {
  int ends[2];
  // Must stop the test on failure, because ends would then hold no usable descriptors.
  ASSERT_EQ(::pipe(ends), 0);
  EXPECT_FALSE(systemConsole().isVirtualTerminal(ends[0]));
  ::close(ends[0]);
  ::close(ends[1]);
}

}  // namespace
}  // namespace vesto
