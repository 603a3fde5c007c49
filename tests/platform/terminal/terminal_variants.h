// The kinds of terminal the cell renderer and the presents serve, as traitsFromEnvironment gives
// them, for tests that must hold on every one of them.
#pragma once

#include "platform/terminal/terminal_cells.h"

namespace vesto::terminal_test {

struct TerminalVariant {
  const char* name;
  char key;  // one letter, for tables of which variants have something
  TerminalTraits traits;
};

inline constexpr TerminalVariant kTerminalVariants[] = {
    {"16 colours", '1', {}},
    {"24-bit colour", '2', {.colours = ColourDepth::TrueColour}},
    {"Linux console", 'L', {.quadrants = false, .linux_console = true, .repeats = Repeats::None}},
    {"sextants", 'S', {.sextants = true}},
    {"tmux", 'T', {.repeats = Repeats::AsciiOnly}},
    {"a terminal erasing in its own colours, without REP", 'U',
     {.colour_erase = false, .repeats = Repeats::None}},
};

}  // namespace vesto::terminal_test
