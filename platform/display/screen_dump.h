// The screen as a person reads it: the pixels of either mode, and the 80 x 25 text of those
// pixels (a one-colour cell is a space, a cell showing one glyph in two colours is that
// character, any other cell is "░").
#pragma once

#include <string>

#include "platform/display/display.h"
#include "platform/screen/framebuffer.h"

namespace vesto {

// The graphics pixels, or the character screen drawn with the font.
Framebuffer pixelsOf(const ScreenView& view);

// 25 lines of 80 characters in UTF-8, each ended by "\n".
std::string describeScreen(const Framebuffer& pixels);

}  // namespace vesto
