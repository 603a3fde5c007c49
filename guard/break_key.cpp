// The interrupt key's handler at the guard and its installation.
#include "guard/break_key.h"

#include <csignal>

namespace vesto {

void refuseBreakKey(int /*signal_number*/) {
  // A refused re-installation is not noticed: the next press then has the default action.
  static_cast<void>(vesto::signal(SIGINT, refuseBreakKey));
  consolePrintf("\a");
  setTextPosition(4, 25);
  setTextColor(10);
  outText("YOU MAY NOT ABORT THIS QUERY!");
}

bool installBreakKeyRefusal(SignalInstaller install) {
  if (install(SIGINT, refuseBreakKey) != SIG_ERR) return true;
  vesto::perror("COULDN'T set SIGINT");
  return false;
}

}  // namespace vesto
