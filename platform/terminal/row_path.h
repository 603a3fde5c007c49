// The changed cells of one row of the terminal's cells, written along the cheapest path: each
// cell in whichever of its look-alike forms, unchanged cells rewritten or jumped over, blanks
// written or erased, with the colours in force carried from cell to cell.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/terminal/cell_encoder.h"
#include "platform/terminal/cell_screen.h"
#include "platform/terminal/terminal_cells.h"

namespace vesto {

class RowPath {
 public:
  explicit RowPath(const TerminalTraits& traits) : traits_(traits) { nodes_.reserve(kMostNodes); }

  // Appends what writes every cell of `row` that `changed` marks (and maybe some that it does
  // not, which the terminal shows as `wanted` already), through `encoder`, which then holds the
  // terminal's state after them; the cells stand at `placement`. Of the ways that write them
  // left to right, the one of fewest bytes: the colour changes, cursor moves, erasures and
  // repeats of every way are counted, from the state the terminal is in, before any is chosen.
  void write(int row, const ChangedCells& changed, const CellGrid& wanted,
             const CellPlacement& placement, CellEncoder& encoder, std::string& out);

 private:
  // What took the terminal from one state to the next.
  struct Step {
    enum Kind { Start, Move, Put, EraseCells, EraseToLineEnd } kind;
    int column;  // Move: the column moved to; Put, EraseCells: the first cell
    int count;   // Put, EraseCells: the cells
    CellEncoder::Form form;  // Put; EraseCells, EraseToLineEnd: its background
    int then_to;             // EraseCells: the column moved to afterwards, or -1
  };
  struct Node {
    CellEncoder encoder;  // the terminal's state once the steps up to here are written
    std::size_t bytes;
    int parent;
    Step step;
  };
  static constexpr int kEnd = kTextColumns;  // the row done
  // States of the terminal that reach one column: a handful in practice (the colours of the
  // cells before, carried by blanks and full blocks); past this many the dearest gives way.
  static constexpr int kMostStates = 8;
  struct Reaching {
    std::array<int, kMostStates> nodes;
    int count = 0;
  };
  // A node is added only where its column has room for one more: a row never needs more.
  static constexpr std::size_t kMostNodes = 1 + (kEnd + 1) * kMostStates;

  void reach(int column, const Node& node);
  void replay(int last, int row, const CellPlacement& placement, CellEncoder& encoder,
              std::string& out);

  TerminalTraits traits_;
  std::vector<Node> nodes_;
  // The nodes that reach each column with the cursor there (kEnd: with every cell written), at
  // most one for each state of the terminal: the one of fewest bytes.
  std::array<Reaching, kEnd + 1> reaching_;
  std::vector<int> path_;
};

}  // namespace vesto
