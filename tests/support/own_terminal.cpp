// Pseudo-terminals of a test's own, and standard input moved onto one.
#include "tests/support/own_terminal.h"

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace vesto::testing {

OwnTerminal::OwnTerminal() {
  if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) {
    std::perror("openpty");
    std::abort();  // every test that asks for one needs it; none may fall back on another
  }
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
}

OwnTerminal::~OwnTerminal() {
  ::close(master_);
  ::close(slave_);
}

void standardInputOnOwnTerminal() {
  // Kept open to the end of the process: the slave end on standard input then never hangs up.
  static const OwnTerminal terminal;
  if (::dup2(terminal.slave(), STDIN_FILENO) < 0) {
    std::perror("dup2");
    std::abort();
  }
}

}  // namespace vesto::testing
