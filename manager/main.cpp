// The table manager vestoadm: creates, lists and changes the password table of the start-up
// guard. All of it lives in the manager library; this answers --help and --version and starts it.
#include "common/program_arguments.h"
#include "manager/startup.h"

namespace {

constexpr vesto::ProgramTexts kTexts{
    .name = "vestoadm",
    .about = "The manager of the start-up guard's password table vesto.dat, which it keeps in its\n"
             "current directory (c:\\memryutl of drive C is where the guard looks). When there is\n"
             "no table it asks for up to ten passwords; then it lists them and adds, modifies and\n"
             "deletes them. All input is from the keyboard. See vestoadm(8).\n"};

}  // namespace

int main(int argc, char** argv) {
  if (const auto answered = vesto::answerArguments(argc, argv, kTexts)) return *answered;
  return vesto::runManager();
}
