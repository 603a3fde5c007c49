// A program the probe starts and ends: a plain fork, exec and wait, the child doing nothing before
// its exec but take its standard files (its environment is made before the fork); ended with
// SIGTERM and, past a time limit, SIGKILL, so that a program that survives SIGTERM cannot hold the
// probe up. An end by any other signal, or by one of those the probe never sent, is a crash.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace vesto::bench {

struct Launch {
  std::vector<std::string> command;      // the program's path and its arguments
  std::vector<std::string> assignments;  // NAME=VALUE, set in its environment only
  int standard_input = -1;               // -1: the probe's own
  int standard_output = -1;              // -1: the probe's own (standard error too)
  std::string terminal;                  // a terminal's path: its own session, this terminal
                                         // its controlling one and all three standard files
};

// The status a child gives when its exec failed (as a shell's).
inline constexpr int kExecFailedStatus = 127;

// How a program ended.
struct Ending {
  int status = 0;                // as waitpid gives it
  bool killed = false;           // SIGTERM was not enough: it took SIGKILL
  long involuntary_switches = 0;  // times the kernel put it off its processor
  // It ended on a signal the probe did not send (a crash, an abort): no run reached its end.
  bool foreign_signal = false;
};

class ChildProcess {
 public:
  using Clock = std::chrono::steady_clock;

  // Starts `launch` (fork and exec, nothing waited for); nullopt when it cannot start (no such
  // program, or fork failed; the reason on standard error). `started` is the moment before the
  // fork. An exec that fails all the same ends the child with kExecFailedStatus.
  static std::optional<ChildProcess> start(const Launch& launch, Clock::time_point& started);
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&&) = delete;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();  // a program still running is killed and reaped

  pid_t pid() const { return pid_; }
  // Waits up to `limit` for the program's end (a blocking wait4, cut short by a timer); the
  // moment of it, or nullopt when it still runs. A limit of 0 only looks.
  std::optional<Clock::time_point> waitForExit(std::chrono::milliseconds limit);
  bool ended() const { return ending_.has_value(); }
  // Ends the program: SIGTERM, at most `limit` for it to end, then SIGKILL. Always reaps it.
  Ending end(std::chrono::milliseconds limit);

 private:
  explicit ChildProcess(pid_t pid) : pid_(pid) {}
  // Reaps the program if it has ended (or waits for it with `block`); whether it has.
  bool reap(bool block);

  // Sends `signal_number` and remembers it, so that an end by it is not taken for a crash.
  void signal(int signal_number);

  pid_t pid_ = -1;
  bool sent_sigterm_ = false;
  bool sent_sigkill_ = false;
  std::optional<Ending> ending_;
};

}  // namespace vesto::bench
