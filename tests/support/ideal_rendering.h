// The ideal rendering of terminal cells: every cell drawn at a chosen cell size in pixels with
// each character's exact shape (block elements by their Unicode fractions, box-drawing lines
// through the cell's middle, text by the font's glyphs scaled), and the exact screen scaled to the
// same size, so that a test measures where a line of the picture lands on a terminal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/screen/framebuffer.h"
#include "platform/terminal/terminal_cells.h"

namespace vesto::testing {

// A picture of palette indices, `width` x `height`, the top row first.
struct IndexedPicture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;

  std::uint8_t at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
};

// The cell size of a terminal, in its pixels.
struct CellSize {
  int width, height;
};

// The 80 x 25 cells drawn at `size`: a symbol's part inside its shape in the foreground colour,
// the rest in the background (the terminal's own colours as black). Fractions of a cell end at
// the pixel nearest to them; a light box-drawing line is max(1, width / 8 rounded) pixels thick,
// starting (size - thickness) / 2 pixels into the cell. A symbol it does not know is drawn as a
// cell of the colour 5 (magenta) with a black diagonal, which no test takes for a line.
IndexedPicture idealRendering(const CellGrid& cells, CellSize size);
// The exact screen at the same size, each pixel taking the colour of the screen pixel it falls in.
IndexedPicture scaledScreen(const Framebuffer& screen, CellSize size);
// Two pictures of the same height side by side, `gap` black columns between them.
IndexedPicture besideEachOther(const IndexedPicture& left, const IndexedPicture& right, int gap);

// Whether the renderer of this file draws the symbol by its shape.
bool idealShapeKnown(char32_t symbol);

// Writes the picture as a PNG of the EGA palette; false on failure.
bool writeIndexedPng(const std::string& path, const IndexedPicture& picture);

}  // namespace vesto::testing
