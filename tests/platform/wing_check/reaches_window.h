// Fixture for the wing include check: a header of the screen wing that reaches into a display.
#include "common/screen.h"
#include "platform/screen/font.h"
#include "platform/window/window_keys.h"
