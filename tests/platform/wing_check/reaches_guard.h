// Fixture for the wing include check: a platform header that reaches up into a program.
#include "guard/login.h"
