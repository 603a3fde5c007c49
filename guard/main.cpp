// The guard vestogate: started at boot, it lets the user in only with a stored password.
#include "guard/login.h"

int main() { return vesto::runGuard(); }
