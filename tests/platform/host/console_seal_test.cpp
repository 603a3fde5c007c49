// The console seal against a fake console: what it changes on a virtual terminal, in which order
// when another terminal is in front, what it leaves alone elsewhere or without privileges, and that
// release gives everything back.
#include "platform/host/console_seal.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <string>
#include <vector>

namespace vesto {
namespace {

class FakeConsole final : public ConsoleControl {
 public:
  bool virtual_terminal = true;
  // Empty means the console has no number of its own, so there is nothing to activate or wait for.
  std::optional<int> own_number = 1;
  std::optional<int> shown = 1;
  // Zero is success; any other value is handed back by activate() as it stands, and the EPERM case
  // expects its text in the report.
  int activate_error = 0;  // VT_ACTIVATE's errno
  bool gives_way = true;   // the terminal in front lets the switch happen
  bool may_lock = true;
  bool may_write_sysrq = true;
  bool locked = false;
  std::optional<std::string> sysrq = "176";
  // Holds attempts in call order, not results: a refused lock still leaves "lock" here, so an
  // empty list means that no change was even tried.
  std::vector<std::string> calls;

  bool isVirtualTerminal(int) override { return virtual_terminal; }
  std::optional<int> terminalNumber(int) override { return own_number; }
  std::optional<int> shownTerminal(int) override { return shown; }
  // Leaves the shown terminal as it is, since asking for a switch does not complete it;
  // waitShown() does that.
  int activate(int, int number) override {
    calls.push_back("activate " + std::to_string(number));
    return activate_error;
  }
  // Answers at once and ignores the time limit, so the case that never gives way costs no real
  // wait. Only a successful wait changes the shown terminal.
  bool waitShown(int, int number, std::chrono::milliseconds) override {
    calls.push_back("wait for " + std::to_string(number));
    if (gives_way) shown = number;
    return gives_way;
  }
  // A refusal returns before the state changes, so the locked field tells whether the lock was
  // really taken.
  bool lockSwitching(int, bool lock) override {
    calls.push_back(lock ? "lock" : "unlock");
    if (!may_lock) return false;
    locked = lock;
    return true;
  }
  std::optional<std::string> readSysrq() override { return sysrq; }
  bool writeSysrq(const std::string& value) override {
    calls.push_back("sysrq=" + value);
    if (!may_write_sysrq) return false;
    sysrq = value;
    return true;
  }
};

TEST(ConsoleSeal, OnAVirtualTerminalLocksSwitchingAndTurnsSysrqOffUntilReleased) {
  FakeConsole console;
  // Descriptor 0 is only passed along; the fake ignores it, so the result does not depend on how
  // the test's standard input is connected.
  ConsoleSeal seal(console, 0);
  EXPECT_TRUE(seal.seal().virtual_terminal);
  EXPECT_TRUE(console.locked);
  EXPECT_EQ(console.sysrq, "0");
  seal.release();
  EXPECT_FALSE(console.locked);
  EXPECT_EQ(console.sysrq, "176") << "SysRq comes back as it was";
  seal.release();
  EXPECT_EQ(console.calls, (std::vector<std::string>{"lock", "sysrq=0", "unlock", "sysrq=176"}))
      << "a second release changes nothing";
}

TEST(ConsoleSeal, LeavesATerminalThatIsNoVirtualTerminalAlone) {
  FakeConsole console;
  console.virtual_terminal = false;
  ConsoleSeal seal(console, 0);
  EXPECT_FALSE(seal.seal().virtual_terminal);
  seal.release();
  EXPECT_TRUE(console.calls.empty());
}

// Both changes are tried once and refused, so release() has nothing to undo. The result still
// reports a virtual terminal, because that flag does not depend on the lock being granted.
TEST(ConsoleSeal, WithoutPrivilegesRestoresNothingItCouldNotChange) {
  FakeConsole console;
  console.may_lock = false;
  console.may_write_sysrq = false;
  ConsoleSeal seal(console, 0);
  EXPECT_TRUE(seal.seal().virtual_terminal);
  seal.release();
  EXPECT_EQ(console.calls, (std::vector<std::string>{"lock", "sysrq=0"}))
      << "no unlock of a lock never taken, no write-back of a value never changed";
  EXPECT_EQ(console.sysrq, "176");
}

// With "0" found beforehand, sealing has no value to change and so release() has none to write
// back; only the lock is taken and given back.
TEST(ConsoleSeal, SysrqAlreadyOffIsNotWritten) {
  FakeConsole console;
  console.sysrq = "0";
  ConsoleSeal seal(console, 0);
  seal.seal();
  seal.release();
  EXPECT_EQ(console.calls, (std::vector<std::string>{"lock", "unlock"}));
}

// Whatever is in front, switching ends up locked; the guard's own terminal is asked for first,
// and a terminal that cannot be brought forward is said in one line, never left unlocked.
TEST(ConsoleSeal, BringsItsOwnTerminalToTheFrontBeforeLockingSwitching) {
  struct Case {
    const char* what;
    bool virtual_terminal;
    std::optional<int> own_number, shown;
    int activate_error;
    bool gives_way;
    std::vector<std::string> calls;  // seal(), then release()
    std::optional<std::string> not_in_front;
  };
  // The full sequence when no switch is needed: the lock comes before SysRq on sealing, and the
  // unlock before the old value on release.
  const std::vector<std::string> lock_only = {"lock", "sysrq=0", "unlock", "sysrq=176"};
  const Case cases[] = {
      {"its own terminal in front already: nothing switched", true, 1, 1, 0, true, lock_only,
       std::nullopt},
      {"another terminal in front: its own activated, waited for, then locked", true, 1, 2, 0,
       true, {"activate 1", "wait for 1", "lock", "sysrq=0", "unlock", "sysrq=176"}, std::nullopt},
      {"which one is in front unknown: its own activated all the same", true, 3, std::nullopt, 0,
       true, {"activate 3", "wait for 3", "lock", "sysrq=0", "unlock", "sysrq=176"}, std::nullopt},
      {"activation refused: said, and locked all the same", true, 1, 2, EPERM, true,
       {"activate 1", "lock", "sysrq=0", "unlock", "sysrq=176"},
       "tty1 cannot be brought to the front: Operation not permitted; tty2 stays shown"},
      {"the terminal in front never gives way: said after the wait, locked all the same", true, 4,
       7, 0, false, {"activate 4", "wait for 4", "lock", "sysrq=0", "unlock", "sysrq=176"},
       "tty4 cannot be brought to the front: tty7 did not give way within 2 s"},
      {"no number of its own (/dev/tty0, /dev/console), the one in front: nothing switched", true,
       std::nullopt, 5, 0, true, lock_only, std::nullopt},
      {"no virtual terminal: nothing at all", false, 1, 2, 0, true, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeConsole console;
    console.virtual_terminal = c.virtual_terminal;
    console.own_number = c.own_number;
    console.shown = c.shown;
    console.activate_error = c.activate_error;
    console.gives_way = c.gives_way;
    ConsoleSeal seal(console, 0);
    const ConsoleSeal::Sealed sealed = seal.seal();
    EXPECT_EQ(sealed.virtual_terminal, c.virtual_terminal);
    // The whole sentence is compared, and an empty optional means that nothing is to be reported.
    // After a refused activation it names both terminals: tty1 was wanted, tty2 stays shown.
    EXPECT_EQ(sealed.not_in_front, c.not_in_front);
    seal.release();
    EXPECT_EQ(console.calls, c.calls);
  }
}

TEST(SystemConsole, APipeIsNoVirtualTerminal) {
  // Both ends are valid open descriptors, so the answers come from what a pipe is and not from a
  // bad descriptor.
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  EXPECT_FALSE(systemConsole().isVirtualTerminal(ends[0]));
  EXPECT_EQ(systemConsole().terminalNumber(ends[0]), std::nullopt);
  ::close(ends[0]);
  ::close(ends[1]);
}

// /dev/null is the character device 1:3, which is no /dev/tty3: the number is the minor of the
// terminals' major alone.
TEST(SystemConsole, AnotherCharacterDeviceHasNoTerminalNumber) {
  const int null_device = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  ASSERT_GE(null_device, 0);
  EXPECT_EQ(systemConsole().terminalNumber(null_device), std::nullopt);
  ::close(null_device);
}

}  // namespace
}  // namespace vesto
