// What a program's bytes leave on a terminal, as cells: the normal and the alternate screen
// played on model terminals; and the same cells written the plainest way (one cursor move, the
// colours and the character for each cell, nothing else) for an emulator to show beside them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/terminal_cells.h"

namespace vesto::emulators {

struct ShownCells {
  int columns = 0, rows = 0;
  std::vector<TermCell> cells;        // row by row, 0-based
  bool true_colour = false;           // the bytes set 24-bit colours, so the plain bytes do too
  std::vector<std::string> problems;  // what the model terminal could not take

  const TermCell& at(int row, int column) const {
    return cells[static_cast<std::size_t>(row * columns + column)];
  }
  std::string rowText(int row) const;       // UTF-8
  bool shows(std::string_view text) const;  // on any one row
};

// The screen in front after `bytes`, played on a terminal of columns x rows that was cleared
// before them (automatic wrap off, erasing in the colour in force, REP repeating any character:
// what the bytes mean, whatever a real terminal makes of them).
ShownCells cellsShownBy(std::string_view bytes, int columns, int rows);

// Blanks in the terminal's own colours; with `marked_corners`, the first and the last cell are
// blanks of colour 12 instead.
ShownCells blankCells(int columns, int rows, bool marked_corners);

// The alternate screen taken and the cursor hidden, then every cell, row by row: its place
// (CUP), its two colours (SGR, 24-bit where the cells came in 24-bit colour) and its character.
std::string plainBytes(const ShownCells& cells);

// The single colour a cell shows in an ideal rendering, or -1 where it shows more than one (text
// and block symbols that are neither blank nor full). kTerminalColour for the terminal's own.
int oneColourOf(const TermCell& cell);

}  // namespace vesto::emulators
