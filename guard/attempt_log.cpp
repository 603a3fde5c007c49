// The guard's entries in the system log. Every message is a fixed text with numbers only, so no
// typed text can reach the log; the log opens at the first message, as "vestogate[PID]".
#include "guard/attempt_log.h"

#include <syslog.h>

namespace vesto {
namespace {

void openOnce() {
  static const bool opened = [] {
    ::openlog("vestogate", LOG_PID | LOG_NDELAY, LOG_AUTHPRIV);
    return true;
  }();
  static_cast<void>(opened);
}

}  // namespace

void logRefusedEntry(int attempt, int attempts) {
  openOnce();
  ::syslog(LOG_WARNING, "attempt %d of %d refused: no stored password matches", attempt, attempts);
}

void logDenial(int attempts) {
  openOnce();
  ::syslog(LOG_ALERT, "access denied after %d refused entries: the machine restarts", attempts);
}

void logLetIn(int attempt, int attempts) {
  openOnce();
  ::syslog(LOG_NOTICE, "attempt %d of %d accepted: the user is let in", attempt, attempts);
}

void logNoTable() {
  openOnce();
  ::syslog(LOG_WARNING, "no password table found: the user is let in without a password");
}

void logTableNotOpened() {
  openOnce();
  ::syslog(LOG_ERR, "the password table cannot be opened for update: the guard ends with 99");
}

}  // namespace vesto
