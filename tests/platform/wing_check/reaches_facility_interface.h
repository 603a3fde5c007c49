// Fixture for the wing include check: a header of a wing below the facility that includes the
// facility's interface, which only the facility that realises it may include.
#include "common/screen.h"
#include "platform/screen/font.h"
