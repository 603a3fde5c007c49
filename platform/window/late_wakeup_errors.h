// The one X error that SDL's X11 driver brings on itself and that must not end the program: the
// message SDL sends its own window (on a second connection) to wake its event wait, which the X
// server may read only after the window is destroyed, and answers BadWindow.
#pragma once

namespace vesto {

// Makes Xlib's error handler one that passes over a BadWindow answer to SendEvent and hands
// every other error to Xlib's default handler, which ends the program (with status 1: in the
// middle of the guard's restart, say). Does nothing where Xlib is not loaded. Called each time
// SDL's X11 driver has started, since SDL puts its own handler in place then (one that only
// restores display modes, which the window never changes).
void passOverLateWakeupErrors();
// The same before SDL starts, where a display is named (DISPLAY): loads Xlib for the rest of the
// run and puts the handler in place. SDL's X11 driver keeps the handler it finds and puts it back
// when it ends, before it closes its connections, where the late answer still comes: that is then
// this one, not Xlib's default.
void passOverLateWakeupErrorsFromTheStart();

}  // namespace vesto
