// What keeps a person at the console from getting around the guard while it runs: the quit,
// stop (SIGTSTP, SIGTTIN, SIGTTOU) and hang-up signals are ignored, the kernel's out-of-memory
// killer spares it, and on a virtual terminal switching away and the magic SysRq keys are off
// until the user is let in.
#pragma once

#include "platform/host/console_seal.h"

namespace vesto {

class ConsoleHold {
 public:
  // Takes hold of the process and of the console on `terminal_fd`.
  explicit ConsoleHold(ConsoleControl& console, int terminal_fd);

  // The user is let in: the console is as it was before. Only then; any other end of the guard
  // restarts the machine with the console still held.
  void release();

 private:
  ConsoleSeal seal_;
};

}  // namespace vesto
