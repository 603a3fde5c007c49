// The virtual terminal's modes through the console ioctls and termios.
#include "platform/console/vt_control.h"

#include <linux/kd.h>
#include <linux/major.h>
#include <linux/vt.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/ioctl.h>

#include <cerrno>

namespace vesto {
namespace {

// Holds no state: each call works on the descriptor it is given and answers 0 or an errno, which
// is why one shared instance can serve every terminal.
class SystemVtControl final : public VtControl {
 public:
  int displayMode(int fd, int& mode) override { return answer(::ioctl(fd, KDGETMODE, &mode)); }
  int setDisplayMode(int fd, int mode) override {
    // The setting calls pass the mode itself as the argument, where the reading calls pass a
    // pointer to fill.
    return answer(::ioctl(fd, KDSETMODE, static_cast<unsigned long>(mode)));
  }
  int keyboardMode(int fd, int& mode) override { return answer(::ioctl(fd, KDGKBMODE, &mode)); }
  int setKeyboardMode(int fd, int mode) override {
    return answer(::ioctl(fd, KDSKBMODE, static_cast<unsigned long>(mode)));
  }
  int settings(int fd, termios& settings) override { return answer(::tcgetattr(fd, &settings)); }
  int setSettings(int fd, const termios& settings) override {
    // TCSANOW applies the settings at once, without waiting for pending output or discarding
    // unread input.
    return answer(::tcsetattr(fd, TCSANOW, &settings));
  }
  int shown(int fd, bool& shown) override {
    vt_stat state{};
    struct stat terminal {};
    // On failure `shown` is left untouched. For a descriptor on /dev/tty3 the device is 4:3, so
    // the answer is true while v_active is 3.
    if (::ioctl(fd, VT_GETSTATE, &state) != 0 || ::fstat(fd, &terminal) != 0) return errno;
    // /dev/ttyN is the character device 4:N.
    shown = major(terminal.st_rdev) == TTY_MAJOR && minor(terminal.st_rdev) == state.v_active;
    return 0;
  }

 private:
  static int answer(int result) { return result == 0 ? 0 : errno; }
};

}  // namespace

VtControl& systemVtControl() {
  // Made on the first call and kept until the program ends, so callers must not delete it.
  static SystemVtControl control;
  return control;
}

}  // namespace vesto
