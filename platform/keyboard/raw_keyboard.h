// A terminal made a PC keyboard: every key reaches the program as it is typed, unechoed, Enter as
// a carriage return and the control keys (Ctrl-C, Ctrl-\, Ctrl-Z, Ctrl-S, Ctrl-Q) as bytes rather
// than signals or flow control. Every display that reads keys from a terminal reads it so.
#pragma once

#include <termios.h>

namespace vesto {

// `as_it_was` with the keyboard raw; output processing stays as it was.
termios rawKeyboardSettings(const termios& as_it_was);

}  // namespace vesto
