// The guard's refusal of the interrupt key (Ctrl-C, Ctrl-Break): a bell and a fixed message, and
// the guard goes on where it was.
#pragma once

#include "common/screen.h"

namespace vesto {

// The action for SIGINT. The facility resets the action to the default before each call, so the
// handler installs itself again first; it then rings the bell and writes
// "YOU MAY NOT ABORT THIS QUERY!" at row 4, column 25 in colour 10. Moves only the text position,
// the console cursor and the text colour.
void refuseBreakKey(int signal_number);

using SignalInstaller = SignalHandler (*)(int, SignalHandler);

// Installs refuseBreakKey through `install` (the facility's signal by default). A refusal is
// reported with perror("COULDN'T set SIGINT"); returns whether the handler is in place.
bool installBreakKeyRefusal(SignalInstaller install = vesto::signal);

}  // namespace vesto
