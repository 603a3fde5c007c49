// What the probe reads in /proc: the key waits of the displays told apart from every other
// blocked call, a process's state behind any name, and the processors' times.
#include "bench/probe/proc_files.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>

#include <string>

namespace vesto::bench {
namespace {

// Builds a line in the layout of /proc/<pid>/syscall: call number, arguments, then stack pointer
// and program counter. The cases give only the first three or four arguments, not the kernel's
// six, so the two closing values follow them directly.
std::string line(long number, const char* arguments) {
  return std::to_string(number) + " " + arguments + " 0x7ffd5a0 0x7f1234\n";
}

TEST(WaitsForKey, IsTheDisplaysKeyWaitAndNothingElse) {
  struct Case {
    const char* what;
    std::string syscall_line;
    bool waits;
  };
  // The third argument decides the limit. For poll it is a 32-bit count of milliseconds:
  // 0xffffffff is -1, no limit, and 0x64 is 100 ms. For ppoll it is a pointer to the time, so 0x0
  // means no limit.
  const Case cases[] = {
      {"headless: poll on input and wake-up, no limit", line(SYS_poll, "0x7ffd1000 0x2 0xffffffff"), true},
      {"terminal: ppoll on input, no limit", line(SYS_ppoll, "0x7ffd1000 0x1 0x0 0x7ffd2000"), true},
      {"poll with a time limit", line(SYS_poll, "0x7ffd1000 0x2 0x64"), false},
      {"poll on one descriptor", line(SYS_poll, "0x7ffd1000 0x1 0xffffffff"), false},
      {"ppoll with a time limit (the lone Escape's wait)", line(SYS_ppoll, "0x7ffd1000 0x1 0x7ffd3000 0x0"), false},
      {"a read", line(SYS_read, "0x0 0x7ffd1000 0x1"), false},
      {"running", "running\n", false},
      {"a process gone", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(waitsForKey(c.syscall_line), c.waits);
  }
}

TEST(ProcessState, IsTheLetterAfterTheNameWhateverTheNameHolds) {
  EXPECT_EQ(processState("1234 (tmux: server) S 1 1234 1234 0 -1"), 'S');
  // The name here is "a) b) (c": only the last closing parenthesis ends it. Stopping at the first
  // would give 'b' instead of 'R'.
  EXPECT_EQ(processState("99 (a) b) (c) R 1 2"), 'R');
  EXPECT_EQ(processState(""), std::nullopt);
  EXPECT_EQ(processState("12 (cut"), std::nullopt);
}

TEST(ProcessorTimes, ReadsEachProcessorsLineByItsNumber) {
  const auto times = processorTimes(
      "cpu  100 0 50 1000 5 0 2 7 0 0\n"
      "cpu0 10 1 5 400 2 3 4 6 0 0\n"
      "cpu2 20 0 10 600 3 0 0 1 0 0\n"
      "intr 12345\n");
  ASSERT_EQ(times.size(), 3u);
  // User, nice, system, irq and softirq count as busy. Idle takes in the wait for I/O, 400 + 2,
  // and steal stands apart from both.
  EXPECT_EQ(times[0].busy, 10u + 1 + 5 + 3 + 4);
  EXPECT_EQ(times[0].idle, 402u);
  EXPECT_EQ(times[0].steal, 6u);
  EXPECT_EQ(times[1].busy + times[1].idle, 0u) << "cpu1 is missing: all zero";
  EXPECT_EQ(times[2].busy, 30u);
}

}  // namespace
}  // namespace vesto::bench
