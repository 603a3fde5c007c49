// The block symbols a terminal draws in a cell: the shape of each as an 8 x 8 mask, the set each
// kind of terminal has, and the symbol that shows the same cell with its two colours swapped.
#pragma once

#include <optional>
#include <span>

#include "platform/screen/font.h"

namespace vesto {

struct TerminalTraits;

inline constexpr char32_t kFullBlock = U'\u2588';

// A way of splitting a cell in two: `mask` is the part drawn in the foreground colour.
struct BlockPattern {
  CellMask mask;
  char32_t symbol;
};

// The patterns the terminal can draw, a cell of one colour (the space) first. Of two patterns that
// are each other's complement only one is listed, since either draws what the other does with its
// colours swapped; where the font has them, the eighth blocks show a line of one to seven pixels
// at a cell's edge, and they come before the quadrants and sextants, which a tie then loses.
std::span<const BlockPattern> blockPatternsFor(const TerminalTraits& traits);

// The symbol of the terminal's set whose foreground is `symbol`'s background and the other way
// round, if the set has one. (The space and the full block are left out: a cell of one colour is
// always its blank.)
std::optional<char32_t> swappedSymbol(char32_t symbol, const TerminalTraits& traits);

// The pixels of the cell, of 64, a block symbol of the sets above draws in its foreground colour
// (the space 0, the full block 64); -1 for any other character.
int litPixels(char32_t symbol);

// A band `width` stripes deep (1 to 7) along one edge of the cell: rows at the top or bottom,
// columns at the left or right.
enum class CellEdge { Top, Bottom, Left, Right };
CellMask edgeBandMask(CellEdge edge, int width);
// The eighth block that draws such a band (every terminal but the console has them), and whether
// the band is its foreground or its background.
struct EdgeBand {
  char32_t symbol;
  bool band_in_foreground;
};
EdgeBand edgeBand(CellEdge edge, int width);

}  // namespace vesto
