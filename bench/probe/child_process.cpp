// Starting a program with fork and exec, knowing when its exec is over, and ending it through
// its pidfd, so that the signal and the wait always reach the process started.
#include "bench/probe/child_process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vesto::bench {
namespace {

int openPidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

int sendSignal(int pidfd, int signal_number) {
  return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal_number, nullptr, 0));
}

// The child's exit statuses when the program could not be started, with its errno sent through
// the pipe or not.
constexpr int kStartFailed = 127;
constexpr int kStartFailedUnreported = 126;

// In the child: hands the parent the errno of a failed start through the exec report pipe, then
// ends. Where even that write fails, the parent reads the pipe's end as a start and learns of
// the failure from the exit status, which says the program never ran.
[[noreturn]] void reportStartFailure(int exec_report, int error) {
  ssize_t written = 0;
  while ((written = ::write(exec_report, &error, sizeof error)) < 0 && errno == EINTR) {
  }
  ::_exit(written == static_cast<ssize_t>(sizeof error) ? kStartFailed : kStartFailedUnreported);
}

// In the child, between fork and exec: the probe is single-threaded, so allocating is safe.
[[noreturn]] void becomeProgram(const Launch& launch, int exec_report) {
  if (launch.processors != nullptr) {
    ::sched_setaffinity(0, sizeof *launch.processors, launch.processors);
  }
  if (!launch.terminal.empty()) {
    ::setsid();
    const int terminal = ::open(launch.terminal.c_str(), O_RDWR);
    if (terminal < 0 || ::ioctl(terminal, TIOCSCTTY, 0) != 0) {
      reportStartFailure(exec_report, errno);
    }
    for (const int standard : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) ::dup2(terminal, standard);
    if (terminal > STDERR_FILENO) ::close(terminal);
  }
  if (launch.standard_input >= 0) ::dup2(launch.standard_input, STDIN_FILENO);
  if (launch.standard_output >= 0) {
    ::dup2(launch.standard_output, STDOUT_FILENO);
    ::dup2(launch.standard_output, STDERR_FILENO);
  }
  for (const std::string& assignment : launch.assignments) {
    const std::size_t equals = assignment.find('=');
    const std::string name = assignment.substr(0, equals);
    if (equals + 1 == assignment.size()) {
      ::unsetenv(name.c_str());  // NAME= unsets
    } else {
      ::setenv(name.c_str(), assignment.c_str() + equals + 1, 1);
    }
  }
  std::vector<char*> argv;
  for (const std::string& word : launch.command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  ::execv(argv[0], argv.data());
  reportStartFailure(exec_report, errno);
}

}  // namespace

std::optional<ChildProcess> ChildProcess::start(const Launch& launch, Clock::time_point& started) {
  if (launch.command.empty()) return std::nullopt;
  // Closed by the exec, or given the exec's error: reading it returns once the program runs.
  int exec_report[2] = {-1, -1};
  if (::pipe2(exec_report, O_CLOEXEC) != 0) return std::nullopt;
  started = Clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(exec_report[0]);
    ::close(exec_report[1]);
    return std::nullopt;
  }
  if (pid == 0) becomeProgram(launch, exec_report[1]);
  ::close(exec_report[1]);
  ChildProcess child(pid, openPidfd(pid));
  int error = 0;
  ssize_t got = 0;
  while ((got = ::read(exec_report[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  ::close(exec_report[0]);
  if (got > 0) {
    std::fprintf(stderr, "startup_probe: cannot start %s: %s\n", launch.command[0].c_str(),
                 std::strerror(error));
    child.reap();
    return std::nullopt;
  }
  if (child.pidfd_ < 0) {
    std::perror("startup_probe: pidfd_open");
    return std::nullopt;  // the destructor kills it by its pid, which it still holds unreaped
  }
  return child;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_), pidfd_(other.pidfd_), ending_(other.ending_) {
  other.pid_ = -1;
  other.pidfd_ = -1;
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !ending_) {
    signal(SIGKILL);
    reap();
  }
  if (pidfd_ >= 0) ::close(pidfd_);
}

void ChildProcess::signal(int signal_number) {
  if (signal_number == SIGTERM) sent_sigterm_ = true;
  if (signal_number == SIGKILL) sent_sigkill_ = true;
  if (pidfd_ >= 0) {
    sendSignal(pidfd_, signal_number);
  } else {
    ::kill(pid_, signal_number);  // not reaped yet, so the pid is still this child's
  }
}

void ChildProcess::reap() {
  if (ending_ || pid_ <= 0) return;
  int status = 0;
  rusage usage{};
  while (::wait4(pid_, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  const bool sent = WIFSIGNALED(status) && ((WTERMSIG(status) == SIGTERM && sent_sigterm_) ||
                                            (WTERMSIG(status) == SIGKILL && sent_sigkill_));
  ending_ = Ending{.status = status,
                   .killed = false,
                   .involuntary_switches = usage.ru_nivcsw,
                   .foreign_signal = WIFSIGNALED(status) && !sent};
}

std::optional<ChildProcess::Clock::time_point> ChildProcess::waitForExit(
    std::chrono::milliseconds limit) {
  if (ending_) return Clock::now();
  pollfd ended{.fd = pidfd_, .events = POLLIN, .revents = 0};
  const Clock::time_point give_up = Clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(give_up - Clock::now());
    const int ready = ::poll(&ended, 1, static_cast<int>(std::max<long>(left.count(), 0)));
    if (ready > 0) {
      const Clock::time_point moment = Clock::now();
      reap();
      return moment;
    }
    if (ready == 0 || (ready < 0 && errno != EINTR)) return std::nullopt;
  }
}

Ending ChildProcess::end(std::chrono::milliseconds limit) {
  if (!ending_) {
    signal(SIGTERM);
    if (!waitForExit(limit)) {
      signal(SIGKILL);
      reap();
      ending_->killed = true;
    }
  }
  return *ending_;
}

}  // namespace vesto::bench
