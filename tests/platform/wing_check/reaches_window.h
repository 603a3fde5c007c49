// Fixture for the wing include check: a header of the screen wing that reaches into a display.
#include "platform/screen/font.h"
#include "platform/screen/screen_vocabulary.h"
#include "platform/window/window_keys.h"
