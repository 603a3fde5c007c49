// What text output writes to: a grid of 80 x 25 cells, either painted into the graphics screen or
// held as characters by the start mode's character screen. Rows and columns are 1-based.
#pragma once

#include <cstdint>

namespace vesto {

// A block of cells, both corners included.
struct CellRect {
  int top, left, bottom, right;
  bool operator==(const CellRect&) const = default;
};

class CellSurface {
 public:
  virtual ~CellSurface() = default;
  // One whole cell: the glyph of `code` in `colour` on colour 0.
  virtual void paintCell(int row, int column, std::uint8_t code, int colour) = 0;
  // The cells of `area` become blank (colour 0).
  virtual void clearCells(const CellRect& area) = 0;
  // The cells of `area` move up one row; its bottom row becomes blank.
  virtual void scrollUp(const CellRect& area) = 0;
};

}  // namespace vesto
