// Graphics cells rendered as terminal cells fast, giving exactly what the full match
// (renderCell) gives: a cell of one colour is told by eight 64-bit compares, and any other cell is
// looked up by its 64 pixels among the cells rendered lately before the full match is made.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/terminal/terminal_cells.h"

namespace vesto {

class CellRenderer {
 public:
  explicit CellRenderer(const TerminalTraits& traits);

  TermCell render(const CellPixels& cell);

 private:
  // A cell's pixels by their palette bits alone (all the full match reads), four to a byte:
  // half the size of the pixels, so that the table below spans few pages.
  using PackedPixels = std::array<std::uint64_t, 4>;
  // One cell rendered lately. Cells of a screen repeat (an edge, a letter, the same shade), so
  // a few hundred slots, each holding the last cell whose pixels hashed to it, catch most.
  struct Remembered {
    PackedPixels pixels{};
    TermCell cell{U'\0', 0, 0};  // U+0000: an empty slot (no cell renders as it)
  };
  static constexpr std::size_t kRememberedCells = 512;
  static PackedPixels packed(const CellPixels& cell);
  static std::size_t hashOf(const PackedPixels& pixels);

  TerminalTraits traits_;
  std::vector<Remembered> remembered_;
};

}  // namespace vesto
