// The virtual terminal's side of the console display: its display mode (text or graphics), its
// keyboard mode and its terminal settings, each read and set by one call; the system's ioctls,
// or a fake in tests. Every call answers 0 or the errno of its failure.
#pragma once

#include <termios.h>

namespace vesto {

class VtControl {
 public:
  virtual ~VtControl() = default;
  virtual int displayMode(int fd, int& mode) = 0;    // KDGETMODE: KD_TEXT, KD_GRAPHICS
  virtual int setDisplayMode(int fd, int mode) = 0;  // KDSETMODE
  virtual int keyboardMode(int fd, int& mode) = 0;   // KDGKBMODE: K_XLATE, K_UNICODE, K_RAW, ...
  virtual int setKeyboardMode(int fd, int mode) = 0; // KDSKBMODE
  virtual int settings(int fd, termios& settings) = 0;
  virtual int setSettings(int fd, const termios& settings) = 0;
  // Whether the terminal on `fd` is the one the monitor shows (VT_GETSTATE's active terminal).
  virtual int shown(int fd, bool& shown) = 0;
};

VtControl& systemVtControl();

}  // namespace vesto
