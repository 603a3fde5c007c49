// Starting a program with a plain fork and exec, waiting for it with wait4, and ending it by its
// pid, which stays its own until the probe has reaped it.
#include "bench/probe/child_process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace vesto::bench {
namespace {

// The probe's environment with `assignments` applied (NAME= unsets NAME), made in the probe so
// that the child has nothing to do before its exec that the program compared with does not.
std::vector<std::string> environmentWith(const std::vector<std::string>& assignments) {
  std::vector<std::string> words;
  for (char** word = environ; *word != nullptr; ++word) words.emplace_back(*word);
  for (const std::string& assignment : assignments) {
    const std::size_t equals = assignment.find('=');
    const std::string prefix = assignment.substr(0, equals + 1);
    std::erase_if(words, [&](const std::string& word) { return word.starts_with(prefix); });
    if (equals + 1 < assignment.size()) words.push_back(assignment);
  }
  return words;
}

std::vector<char*> pointersTo(std::vector<std::string>& words) {
  std::vector<char*> pointers;
  for (std::string& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  return pointers;
}

// In the child, between fork and exec: only its standard files (and, for a terminal of its own,
// its session), then the exec.
[[noreturn]] void becomeProgram(const Launch& launch, char* const* argv, char* const* envp) {
  if (!launch.terminal.empty()) {
    ::setsid();
    const int terminal = ::open(launch.terminal.c_str(), O_RDWR);
    if (terminal < 0 || ::ioctl(terminal, TIOCSCTTY, 0) != 0) ::_exit(kExecFailedStatus);
    for (const int standard : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) ::dup2(terminal, standard);
    if (terminal > STDERR_FILENO) ::close(terminal);
  }
  if (launch.standard_input >= 0) ::dup2(launch.standard_input, STDIN_FILENO);
  if (launch.standard_output >= 0) {
    ::dup2(launch.standard_output, STDOUT_FILENO);
    ::dup2(launch.standard_output, STDERR_FILENO);
  }
  ::execve(argv[0], argv, envp);
  ::_exit(kExecFailedStatus);
}

// How a program that gave `status` ended, the probe having sent SIGTERM or SIGKILL or not.
Ending endingOf(int status, const rusage& usage, bool sent_sigterm, bool sent_sigkill) {
  const bool sent = WIFSIGNALED(status) && ((WTERMSIG(status) == SIGTERM && sent_sigterm) ||
                                            (WTERMSIG(status) == SIGKILL && sent_sigkill));
  return Ending{.status = status,
                .killed = false,
                .involuntary_switches = usage.ru_nivcsw,
                .foreign_signal = WIFSIGNALED(status) && !sent};
}

// SIGALRM only cuts a wait short.
void interruptOnly(int) {}

}  // namespace

std::optional<ChildProcess> ChildProcess::start(const Launch& launch, Clock::time_point& started) {
  if (launch.command.empty()) return std::nullopt;
  if (::access(launch.command[0].c_str(), X_OK) != 0) {
    std::fprintf(stderr, "startup_probe: cannot start %s: %s\n", launch.command[0].c_str(),
                 std::strerror(errno));
    return std::nullopt;
  }
  std::vector<std::string> arguments = launch.command;
  std::vector<std::string> environment = environmentWith(launch.assignments);
  const std::vector<char*> argv = pointersTo(arguments);
  const std::vector<char*> envp = pointersTo(environment);
  started = Clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) {
    std::perror("startup_probe: fork");
    return std::nullopt;
  }
  if (pid == 0) becomeProgram(launch, argv.data(), envp.data());
  return ChildProcess(pid);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_),
      sent_sigterm_(other.sent_sigterm_),
      sent_sigkill_(other.sent_sigkill_),
      ending_(other.ending_) {
  other.pid_ = -1;
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !ending_) {
    signal(SIGKILL);
    reap(/*block=*/true);
  }
}

void ChildProcess::signal(int signal_number) {
  if (signal_number == SIGTERM) sent_sigterm_ = true;
  if (signal_number == SIGKILL) sent_sigkill_ = true;
  if (!ending_) ::kill(pid_, signal_number);  // not reaped yet, so the pid is still this child's
}

bool ChildProcess::reap(bool block) {
  if (ending_) return true;
  if (pid_ <= 0) return false;
  int status = 0;
  rusage usage{};
  pid_t got;
  while ((got = ::wait4(pid_, &status, block ? 0 : WNOHANG, &usage)) < 0 && errno == EINTR && block) {
  }
  if (got != pid_) return false;
  ending_ = endingOf(status, usage, sent_sigterm_, sent_sigkill_);
  return true;
}

std::optional<ChildProcess::Clock::time_point> ChildProcess::waitForExit(
    std::chrono::milliseconds limit) {
  if (ending_) return Clock::now();
  if (limit.count() <= 0) {
    if (reap(/*block=*/false)) return Clock::now();
    return std::nullopt;
  }
  // One blocking wait4, which a timer interrupts at the limit.
  struct sigaction alarm_action{}, before{};
  alarm_action.sa_handler = interruptOnly;
  ::sigemptyset(&alarm_action.sa_mask);
  alarm_action.sa_flags = 0;  // no SA_RESTART: the wait returns EINTR
  ::sigaction(SIGALRM, &alarm_action, &before);
  itimerval timer{};
  timer.it_value.tv_sec = static_cast<time_t>(limit.count() / 1000);
  timer.it_value.tv_usec = static_cast<suseconds_t>(limit.count() % 1000) * 1000;
  ::setitimer(ITIMER_REAL, &timer, nullptr);
  int status = 0;
  rusage usage{};
  const pid_t got = ::wait4(pid_, &status, 0, &usage);
  const Clock::time_point moment = Clock::now();
  const itimerval off{};
  ::setitimer(ITIMER_REAL, &off, nullptr);
  ::sigaction(SIGALRM, &before, nullptr);
  if (got != pid_) return std::nullopt;
  ending_ = endingOf(status, usage, sent_sigterm_, sent_sigkill_);
  return moment;
}

Ending ChildProcess::end(std::chrono::milliseconds limit) {
  if (!ending_) {
    signal(SIGTERM);
    if (!waitForExit(limit)) {
      signal(SIGKILL);
      reap(/*block=*/true);
      ending_->killed = true;
    }
  }
  return *ending_;
}

}  // namespace vesto::bench
