// SIGTERM and SIGHUP, the requests to end the run from outside: the real handler only records the
// signal, and the facility ends the run at its next wait point, once the display has given the
// terminal back, by the signal's own default action.
#pragma once

namespace vesto {

// Installs the recording handlers (without SA_RESTART, so a blocked wait comes back to serve the
// request). Signals the process ignored when it started stay ignored, as a shell's nohup asks.
void installEndSignalHandlers();
// The signal that asked the run to end, or 0.
int pendingEndSignal();
// Ends the process by `signal_number`'s default action, as if it had never been caught.
[[noreturn]] void endByDefaultAction(int signal_number);

}  // namespace vesto
