// Sealing the virtual console the guard runs on: while sealed, switching to another virtual
// terminal is locked and the magic SysRq keys are off; released, both are as they were. Only a
// virtual terminal is sealed: a terminal emulator or a window guards itself and nothing more.
#pragma once

#include <optional>
#include <string>

namespace vesto {

// The system's side, replaced by a fake in tests.
class ConsoleControl {
 public:
  virtual ~ConsoleControl() = default;
  virtual bool isVirtualTerminal(int fd) = 0;            // the console's keyboard mode answers
  virtual bool lockSwitching(int fd, bool locked) = 0;   // VT_LOCKSWITCH / VT_UNLOCKSWITCH
  virtual std::optional<std::string> readSysrq() = 0;    // /proc/sys/kernel/sysrq
  virtual bool writeSysrq(const std::string& value) = 0;
};

// The real console: ioctls on the terminal and the kernel's sysrq switch.
ConsoleControl& systemConsole();

class ConsoleSeal {
 public:
  ConsoleSeal(ConsoleControl& control, int terminal_fd);

  // Locks switching and turns SysRq off when the terminal is a virtual terminal; returns whether
  // it is one. What cannot be done (no privileges) is left as it is.
  bool seal();
  // Gives back what seal() changed; harmless when nothing was sealed.
  void release();

 private:
  ConsoleControl& control_;
  int terminal_fd_;
  bool switching_locked_ = false;
  std::optional<std::string> sysrq_before_;
};

}  // namespace vesto
