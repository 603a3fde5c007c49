// What the kernel's files under /proc say of a process and of the processors: the system call a
// process is blocked in, its scheduling state, and each processor's time.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesto::bench {

// From /proc/PID/syscall: the program waits for its first key. The headless display waits in
// poll() on standard input and its wake-up descriptor with no time limit, the terminal display
// (and the minimal terminal program) in ppoll() on standard input with no time limit; nothing
// the programs do before their first key looks like either.
bool waitsForKey(std::string_view syscall_line);

// From /proc/PID/stat: the state letter (R running, S sleeping, ...); nullopt when unreadable.
std::optional<char> processState(std::string_view stat_line);

// One processor's time from /proc/stat, in clock ticks.
struct ProcessorTime {
  unsigned long long busy = 0;  // user, nice, system, irq, softirq
  unsigned long long idle = 0;  // idle and waiting for I/O
  unsigned long long steal = 0;
};
// Each "cpuN" line of /proc/stat at index N; processors missing from the text are all zero.
std::vector<ProcessorTime> processorTimes(std::string_view proc_stat);

// The whole of a small file (those above), or nullopt.
std::optional<std::string> readSmallFile(const std::string& path);

}  // namespace vesto::bench
