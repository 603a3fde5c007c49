// The table manager vestoadm: creates, lists and changes the password table of the start-up
// guard. All of it lives in the manager library; this only starts it.
#include "manager/startup.h"

int main() { return vesto::runManager(); }
