// The guard vestogate: started at boot, it lets the user in only with a stored password.
#include <unistd.h>

#include "common/program_arguments.h"
#include "guard/console_hold.h"
#include "guard/login.h"

namespace {

constexpr vesto::ProgramTexts kTexts{
    .name = "vestogate",
    .about = "The start-up password guard: it gives three attempts at one of the passwords stored\n"
             "in c:\\memryutl\\vesto.dat on drive C, ends with 0 for a match and restarts the\n"
             "machine after the third wrong entry. See vestogate(8).\n"};

}  // namespace

int main(int argc, char** argv) {
  // Answered before the console is held or the screen touched.
  if (const auto answered = vesto::answerArguments(argc, argv, kTexts)) return *answered;
  vesto::ConsoleHold hold(vesto::systemConsole(), STDIN_FILENO);
  const int status = vesto::runGuard();
  if (status == vesto::kExitLetIn) hold.release();
  return status;
}
