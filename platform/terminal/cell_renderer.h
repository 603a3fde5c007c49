// Graphics cells rendered as terminal cells fast, giving exactly what the full match
// (renderCell) gives: a cell of one colour is told by eight 64-bit compares, and any other cell is
// looked up by its 64 pixels among the cells rendered lately before the full match is made.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/terminal/terminal_cells.h"

namespace vesto {

class CellRenderer {
 public:
  explicit CellRenderer(const TerminalTraits& traits);

  TermCell render(const CellPixels& cell);

 private:
  // One cell rendered lately. Cells of a screen repeat (an edge, a letter, the same shade), so
  // a few hundred slots, each holding the last cell whose pixels hashed to it, catch most.
  struct Remembered {
    CellPixels pixels;
    TermCell cell;
    bool filled = false;
  };
  static constexpr std::size_t kRememberedCells = 512;

  TerminalTraits traits_;
  std::vector<Remembered> remembered_;
};

}  // namespace vesto
