// The guard's entries in the system log. Every message is a fixed text with numbers only, so no
// typed text can reach the log; each goes out as "vestogate[PID]" through the guard's own sender,
// which never waits for the journal: a message the journal cannot take at once is lost.
#include "guard/attempt_log.h"

#include <syslog.h>

#include <cstdarg>
#include <cstdio>

#include "platform/host/log_sender.h"

namespace vesto {
namespace {

__attribute__((format(printf, 2, 3))) void logFixedText(int level, const char* format, ...) {
  static LogSender sender(kSystemLogSocket, "vestogate");
  char text[160];
  va_list numbers;
  va_start(numbers, format);
  const int size = std::vsnprintf(text, sizeof(text), format, numbers);
  va_end(numbers);
  if (size < 0) return;
  static_cast<void>(sender.send(LOG_AUTHPRIV | level, text));
}

}  // namespace

void logRefusedEntry(int attempt, int attempts) {
  logFixedText(LOG_WARNING, "attempt %d of %d refused: no stored password matches", attempt,
               attempts);
}

void logDenial(int attempts) {
  logFixedText(LOG_ALERT, "access denied after %d refused entries: the machine restarts",
               attempts);
}

void logLetIn(int attempt, int attempts) {
  logFixedText(LOG_NOTICE, "attempt %d of %d accepted: the user is let in", attempt, attempts);
}

void logNoTable() {
  logFixedText(LOG_WARNING, "no password table found: the user is let in without a password");
}

void logTableNotOpened() {
  logFixedText(LOG_ERR, "the password table cannot be opened for update: the guard ends with 99");
}

}  // namespace vesto
