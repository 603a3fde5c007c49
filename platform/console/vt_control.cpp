// The virtual terminal's modes through the console ioctls and termios.
#include "platform/console/vt_control.h"

#include <linux/kd.h>
#include <sys/ioctl.h>

#include <cerrno>

namespace vesto {
namespace {

class SystemVtControl final : public VtControl {
 public:
  int displayMode(int fd, int& mode) override { return answer(::ioctl(fd, KDGETMODE, &mode)); }
  int setDisplayMode(int fd, int mode) override {
    return answer(::ioctl(fd, KDSETMODE, static_cast<unsigned long>(mode)));
  }
  int keyboardMode(int fd, int& mode) override { return answer(::ioctl(fd, KDGKBMODE, &mode)); }
  int setKeyboardMode(int fd, int mode) override {
    return answer(::ioctl(fd, KDSKBMODE, static_cast<unsigned long>(mode)));
  }
  int settings(int fd, termios& settings) override { return answer(::tcgetattr(fd, &settings)); }
  int setSettings(int fd, const termios& settings) override {
    return answer(::tcsetattr(fd, TCSANOW, &settings));
  }

 private:
  static int answer(int result) { return result == 0 ? 0 : errno; }
};

}  // namespace

VtControl& systemVtControl() {
  static SystemVtControl control;
  return control;
}

}  // namespace vesto
