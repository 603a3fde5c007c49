// The console seal over the virtual terminal's ioctls and /proc/sys/kernel/sysrq.
#include "platform/host/console_seal.h"

#include <fcntl.h>
#include <linux/kd.h>
#include <linux/major.h>
#include <linux/vt.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace vesto {
namespace {

constexpr const char* kSysrqSwitch = "/proc/sys/kernel/sysrq";

class SystemConsole final : public ConsoleControl {
 public:
  bool isVirtualTerminal(int fd) override {
    int mode = 0;
    return ::ioctl(fd, KDGETMODE, &mode) == 0;
  }
  std::optional<int> terminalNumber(int fd) override {
    struct stat terminal {};
    if (::fstat(fd, &terminal) != 0 || !S_ISCHR(terminal.st_mode)) return std::nullopt;
    const unsigned number = minor(terminal.st_rdev);
    if (major(terminal.st_rdev) != TTY_MAJOR || number < 1 || number > MAX_NR_CONSOLES) {
      return std::nullopt;
    }
    return static_cast<int>(number);
  }
  std::optional<int> shownTerminal(int fd) override {
    vt_stat state{};
    if (::ioctl(fd, VT_GETSTATE, &state) != 0) return std::nullopt;
    return state.v_active;
  }
  int activate(int fd, int number) override {
    return ::ioctl(fd, VT_ACTIVATE, static_cast<unsigned long>(number)) == 0 ? 0 : errno;
  }
  // Asked again and again rather than with VT_WAITACTIVE, which has no bound.
  bool waitShown(int fd, int number, std::chrono::milliseconds bound) override {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
      if (shownTerminal(fd) == number) return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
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
    std::string text(value, static_cast<std::size_t>(got));
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
  }
  bool writeSysrq(const std::string& value) override {
    const int fd = ::open(kSysrqSwitch, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const std::string line = value + "\n";
    const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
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

ConsoleSeal::Sealed ConsoleSeal::seal() {
  if (!control_.isVirtualTerminal(terminal_fd_)) return {};
  Sealed sealed{.virtual_terminal = true, .not_in_front = bringToFront()};
  if (!switching_locked_) switching_locked_ = control_.lockSwitching(terminal_fd_, true);
  if (!sysrq_before_) {
    auto before = control_.readSysrq();
    if (before && (*before == "0" || control_.writeSysrq("0"))) sysrq_before_ = std::move(before);
  }
  return sealed;
}

// A terminal without a number of its own (/dev/tty0, /dev/console) is the one in front already.
std::optional<std::string> ConsoleSeal::bringToFront() {
  const std::optional<int> own = control_.terminalNumber(terminal_fd_);
  if (!own) return std::nullopt;
  const std::optional<int> shown = control_.shownTerminal(terminal_fd_);
  if (shown == own) return std::nullopt;
  const std::string name = "tty" + std::to_string(*own);
  const std::string other = shown ? "tty" + std::to_string(*shown) : "the terminal in front";
  if (const int failure = control_.activate(terminal_fd_, *own)) {
    return name + " cannot be brought to the front: " + std::strerror(failure) + "; " + other +
           " stays shown";
  }
  if (!control_.waitShown(terminal_fd_, *own, kFrontBound)) {
    return name + " cannot be brought to the front: " + other + " did not give way within " +
           std::to_string(kFrontBound.count() / 1000) + " s";
  }
  return std::nullopt;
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
