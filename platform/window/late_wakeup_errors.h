// The one X error that SDL's X11 driver brings on itself and that must not end the program: the
// message SDL sends its own window (on a second connection) to wake its event wait, which the X
// server may read only after the window is destroyed, and answers BadWindow.
#pragma once

namespace vesto {

// Before SDL starts, where a display is named (DISPLAY; SDL's X11 driver needs one): loads Xlib
// for the rest of the run and makes its error handler one that passes over a BadWindow answer to
// SendEvent and hands every other error to Xlib's default handler, which ends the program (with
// status 1: in the middle of the guard's restart, say). Elsewhere it does nothing. SDL's X11
// driver hands the errors it does not handle itself to the handler it found at its start, and
// puts that one back when it ends, before it closes its connections, where the late answer still
// comes: both times it is this one. Set again, it does not call itself.
void passOverLateWakeupErrors();

}  // namespace vesto
