// What keeps a person at the console from getting around the guard while it runs: the quit,
// stop (SIGTSTP, SIGTTIN, SIGTTOU) and hang-up signals are ignored, the kernel's out-of-memory
// killer spares it, and on a virtual terminal its own terminal is brought to the front, and
// switching away and the magic SysRq keys are off until the user is let in.
#pragma once

#include <functional>
#include <string>

#include "platform/host/console_seal.h"

namespace vesto {

class ConsoleHold {
 public:
  // One line for the person who has to find out why the screen does not show the guard.
  using Tell = std::function<void(const std::string& line)>;

  // Takes hold of the process and of the console on `terminal_fd`. A terminal that cannot be
  // brought to the front is held all the same, and `tell` gets one line on it.
  ConsoleHold(ConsoleControl& console, int terminal_fd, const Tell& tell = tellStandardErrorAndLog);

  // The line on standard error and, since a virtual terminal behind another is seen by nobody, in
  // the system log.
  static void tellStandardErrorAndLog(const std::string& line);

  // The user is let in: the console is as it was before. Only then; any other end of the guard
  // restarts the machine with the console still held.
  void release();

 private:
  ConsoleSeal seal_;
};

}  // namespace vesto
