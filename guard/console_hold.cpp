// Taking hold of the guard's process and console, and giving the console back.
#include "guard/console_hold.h"

#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/host/log_sender.h"

namespace vesto {
namespace {

// The lowest score: the guard is the last process the kernel would end for memory. Without the
// right to lower it the score stays as it is.
void spareFromOutOfMemoryKiller() {
  const int fd = ::open("/proc/self/oom_score_adj", O_WRONLY | O_CLOEXEC);
  if (fd < 0) return;
  const char lowest[] = "-1000\n";
  [[maybe_unused]] const ssize_t ignored = ::write(fd, lowest, std::strlen(lowest));
  ::close(fd);
}

}  // namespace

ConsoleHold::ConsoleHold(ConsoleControl& console, int terminal_fd, const Tell& tell)
    : seal_(console, terminal_fd) {
  std::signal(SIGQUIT, SIG_IGN);
  // Stopped, the guard would hold the machine without asking for the password; a read or write
  // of its terminal from the background stops a process as Ctrl-Z does.
  for (const int stop_signal : {SIGTSTP, SIGTTIN, SIGTTOU}) std::signal(stop_signal, SIG_IGN);
  std::signal(SIGHUP, SIG_IGN);
  spareFromOutOfMemoryKiller();
  const ConsoleSeal::Sealed sealed = seal_.seal();
  if (sealed.not_in_front) {
    tell("console: " + *sealed.not_in_front + "; switching is locked all the same");
  }
}

void ConsoleHold::tellStandardErrorAndLog(const std::string& line) {
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, line.c_str());
  static_cast<void>(programLog().send(LOG_DAEMON | LOG_WARNING, line));
}

void ConsoleHold::release() { seal_.release(); }

}  // namespace vesto
