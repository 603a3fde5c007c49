// Sealing the virtual console the guard runs on: its own terminal is brought to the front, then
// switching to another virtual terminal is locked and the magic SysRq keys are off; released, both
// are as they were. Only a virtual terminal is sealed: a terminal emulator or a window guards
// itself and nothing more.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace vesto {

// The system's side, replaced by a fake in tests.
class ConsoleControl {
 public:
  virtual ~ConsoleControl() = default;
  virtual bool isVirtualTerminal(int fd) = 0;            // the console's keyboard mode answers
  // N for the terminal /dev/ttyN (the character device 4:N, N from 1); none for /dev/tty0,
  // /dev/console and every other device, which have no number of their own.
  virtual std::optional<int> terminalNumber(int fd) = 0;
  virtual std::optional<int> shownTerminal(int fd) = 0;  // VT_GETSTATE: the one in front
  virtual int activate(int fd, int number) = 0;          // VT_ACTIVATE: 0 or the errno
  // Whether terminal `number` is in front within `bound`. A switch is done by the kernel after
  // VT_ACTIVATE returns, and a terminal whose program handles switching itself may hold it back
  // for ever: the wait never goes past the bound.
  virtual bool waitShown(int fd, int number, std::chrono::milliseconds bound) = 0;
  virtual bool lockSwitching(int fd, bool locked) = 0;   // VT_LOCKSWITCH / VT_UNLOCKSWITCH
  virtual std::optional<std::string> readSysrq() = 0;    // /proc/sys/kernel/sysrq
  virtual bool writeSysrq(const std::string& value) = 0;
};

// The real console: ioctls on the terminal and the kernel's sysrq switch.
ConsoleControl& systemConsole();

class ConsoleSeal {
 public:
  // How long the terminal in front may take to give way to the guard's.
  static constexpr std::chrono::milliseconds kFrontBound{2000};

  struct Sealed {
    bool virtual_terminal = false;
    // One line on why the guard's terminal is not in front, when it could not be brought there.
    std::optional<std::string> not_in_front;
  };

  ConsoleSeal(ConsoleControl& control, int terminal_fd);

  // On a virtual terminal: brings it to the front when another is shown, then locks switching
  // (in front or not, since the guard holds the machine either way) and turns SysRq off. What
  // cannot be done (no privileges) is left as it is.
  Sealed seal();
  // Gives back what seal() changed; harmless when nothing was sealed. The terminal stays in front.
  void release();

 private:
  std::optional<std::string> bringToFront();

  ConsoleControl& control_;
  int terminal_fd_;
  bool switching_locked_ = false;
  std::optional<std::string> sysrq_before_;
};

}  // namespace vesto
