// The guard vestogate: started at boot, it lets the user in only with a stored password.
#include <unistd.h>

#include "guard/console_hold.h"
#include "guard/login.h"

int main() {
  vesto::ConsoleHold hold(vesto::systemConsole(), STDIN_FILENO);
  const int status = vesto::runGuard();
  if (status == vesto::kExitLetIn) hold.release();
  return status;
}
