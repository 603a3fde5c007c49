// The terminal settings of a PC keyboard.
#include "platform/keyboard/raw_keyboard.h"

namespace vesto {

termios rawKeyboardSettings(const termios& as_it_was) {
  termios raw = as_it_was;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

}  // namespace vesto
