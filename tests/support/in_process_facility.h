// The screen facility inside a unit test's own process: drive C in a temporary folder, no pauses,
// no screen files; and the screen read back as pixels and as text.
#pragma once

#include <string>

#include "platform/screen/framebuffer.h"

namespace vesto::testing {

// Sets the facility's settings for this process and puts a pty of its own on standard input. Call before the first facility call of the
// test binary; the folder that serves as drive C is removed when the process ends.
void useFacilityInThisProcess();

// The graphics screen as it stands, whatever viewport is in force.
Framebuffer captureScreen();

// The 80 x 25 text of a screen, as BASE.txt would hold it.
std::string screenText(const Framebuffer& pixels);

}  // namespace vesto::testing
