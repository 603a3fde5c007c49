// The kinds of terminal the cell renderer serves, as traitsFromEnvironment gives them, for tests
// that must hold on every one of them.
#pragma once

#include "platform/terminal/terminal_cells.h"

namespace vesto::terminal_test {

struct TerminalVariant {
  const char* name;
  TerminalTraits traits;
};

inline constexpr TerminalVariant kTerminalVariants[] = {
    {"16 colours", {}},
    {"24-bit colour", {.colours = ColourDepth::TrueColour}},
    {"Linux console", {.quadrants = false, .linux_console = true}},
    {"sextants", {.sextants = true}},
};

}  // namespace vesto::terminal_test
