// What the guard tells the system log (the journal's syslog socket, facility authpriv): each refused
// entry, the denial with its restart, the let-in, and the ends without a password check. Only
// attempt numbers are logged, never a typed character; a journal that cannot take one drops it.
#pragma once

namespace vesto {

void logRefusedEntry(int attempt, int attempts);  // warning
void logDenial(int attempts);                      // alert: the machine restarts
void logLetIn(int attempt, int attempts);          // notice
void logNoTable();                                 // warning: let in without a password
void logTableNotOpened();                          // error

}  // namespace vesto
