// The console seal over the virtual terminal's ioctls and /proc/sys/kernel/sysrq.
#include "platform/host/console_seal.h"

#include <fcntl.h>
#include <linux/kd.h>
#include <linux/vt.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace vesto {
namespace {

constexpr const char* kSysrqSwitch = "/proc/sys/kernel/sysrq";

class SystemConsole final : public ConsoleControl {
 public:
  bool isVirtualTerminal(int fd) override {
    int mode = 0;
    // Only the call's success counts: a pseudo-terminal rejects KDGETMODE, and the mode itself is
    // not used.
    return ::ioctl(fd, KDGETMODE, &mode) == 0;
  }
  bool lockSwitching(int fd, bool locked) override {
    return ::ioctl(fd, locked ? VT_LOCKSWITCH : VT_UNLOCKSWITCH, 1) == 0;
  }
  std::optional<std::string> readSysrq() override {
    const int fd = ::open(kSysrqSwitch, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    char value[32];
    const ssize_t got = ::read(fd, value, sizeof value);
    ::close(fd);
    if (got <= 0) return std::nullopt;
    // The kernel ends the value with a newline; without it, "0\n" becomes "0", which seal() and
    // release() compare against.
    std::string text(value, static_cast<std::size_t>(got));
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
  }
  bool writeSysrq(const std::string& value) override {
    const int fd = ::open(kSysrqSwitch, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const std::string line = value + "\n";
    const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    // close comes first in the condition so that the descriptor is released even after a failed or
    // short write.
    return ::close(fd) == 0 && written;
  }
};

}  // namespace

ConsoleControl& systemConsole() {
  static SystemConsole console;
  return console;
}

ConsoleSeal::ConsoleSeal(ConsoleControl& control, int terminal_fd)
    : control_(control), terminal_fd_(terminal_fd) {}

bool ConsoleSeal::seal() {
  if (!control_.isVirtualTerminal(terminal_fd_)) return false;
  // A failed lock leaves the flag false, so release() won't unlock and a later seal() tries again.
  if (!switching_locked_) switching_locked_ = control_.lockSwitching(terminal_fd_, true);
  // Read only while nothing is saved: with "176" before, a second seal() would read back our own
  // "0" and lose the 176.
  if (!sysrq_before_) {
    auto before = control_.readSysrq();
    // Saved only if SysRq is now off, whether it already was or the write succeeded.
    if (before && (*before == "0" || control_.writeSysrq("0"))) sysrq_before_ = std::move(before);
  }
  return true;
}

// Clearing both fields makes a repeated call do nothing and lets seal() start afresh.
void ConsoleSeal::release() {
  if (switching_locked_) {
    control_.lockSwitching(terminal_fd_, false);
    switching_locked_ = false;
  }
  if (sysrq_before_) {
    if (*sysrq_before_ != "0") control_.writeSysrq(*sysrq_before_);
    sysrq_before_.reset();
  }
}

}  // namespace vesto
