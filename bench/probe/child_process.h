// A program the probe starts and ends: fork and exec on a processor of the probe's choice, with
// its standard input and output and environment words of its own; ended with SIGTERM and, past a
// time limit, SIGKILL, so that a program that survives SIGTERM cannot hold the probe up. An end
// by any other signal, or by one of those the probe never sent, is told apart as a crash.
#pragma once

#include <sched.h>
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
  const cpu_set_t* processors = nullptr;  // where it runs; anywhere when null
};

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

  // Starts `launch` and returns once its exec is over; nullopt when it could not start (fork or
  // exec failed, the reason on standard error). `started` is the moment before the fork.
  static std::optional<ChildProcess> start(const Launch& launch, Clock::time_point& started);
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&&) = delete;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();  // a program still running is killed and reaped

  pid_t pid() const { return pid_; }
  // A descriptor that becomes readable when the program ends (for poll).
  int endDescriptor() const { return pidfd_; }
  // Waits up to `limit` for the program's end; the moment of it, or nullopt when it still runs.
  std::optional<Clock::time_point> waitForExit(std::chrono::milliseconds limit);
  bool ended() const { return ending_.has_value(); }
  // Ends the program: SIGTERM, at most `limit` for it to end, then SIGKILL. Always reaps it.
  Ending end(std::chrono::milliseconds limit);

 private:
  ChildProcess(pid_t pid, int pidfd) : pid_(pid), pidfd_(pidfd) {}
  void reap();

  // Sends `signal_number` and remembers it, so that an end by it is not taken for a crash.
  void signal(int signal_number);

  pid_t pid_ = -1;
  int pidfd_ = -1;
  bool sent_sigterm_ = false;
  bool sent_sigkill_ = false;
  std::optional<Ending> ending_;
};

}  // namespace vesto::bench
