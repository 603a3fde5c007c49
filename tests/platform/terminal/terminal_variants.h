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

inline const TerminalSequences kXtermSequences = sequencesOf(FrontTerminal::Xterm);

inline const TerminalVariant kTerminalVariants[] = {
    {"xterm, 16 colours", '1', {.sequences = kXtermSequences}},
    {"xterm, 24-bit colour", '2', {.colours = ColourDepth::TrueColour, .sequences = kXtermSequences}},
    {"Linux console", 'L',
     {.quadrants = false, .linux_console = true,
      .sequences = sequencesOf(FrontTerminal::LinuxConsole)}},
    {"kitty: sextants", 'S', {.sextants = true, .sequences = sequencesOf(FrontTerminal::Kitty)}},
    {"tmux", 'T', {.sequences = sequencesOf(FrontTerminal::Tmux)}},
    {"a terminal not known: the plainest stream, its font's symbols", 'U', {.font_blocks = true}},
};

}  // namespace vesto::terminal_test
