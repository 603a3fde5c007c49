// The two cell surfaces text output writes to: the start mode's character screen (a code and a
// colour per cell) and the cells of the graphics screen (8 x 8 pixels each, painted with the
// font), and the drawing of the character screen into pixels.
#include "platform/screen/text_screen.h"

#include <algorithm>
#include <cstddef>
#include <optional>

#include "platform/screen/font.h"

namespace vesto {
namespace {

constexpr std::uint8_t kBlankCode = ' ';
constexpr std::uint8_t kStartColour = 7;

bool onGrid(int row, int column) {
  return row >= 1 && row <= kTextRows && column >= 1 && column <= kTextColumns;
}

// The part of `area` that lies on the 25 x 80 grid; none when nothing does.
std::optional<CellRect> clipToGrid(const CellRect& area) {
  const CellRect clipped{std::max(area.top, 1), std::max(area.left, 1),
                         std::min(area.bottom, kTextRows), std::min(area.right, kTextColumns)};
  if (clipped.top > clipped.bottom || clipped.left > clipped.right) return std::nullopt;
  return clipped;
}

// The screen pixels of a block of cells that lies on the grid.
PixelRect pixelsOf(const CellRect& cells) {
  return {(cells.left - 1) * kCellSize, (cells.top - 1) * kCellSize, cells.right * kCellSize - 1,
          cells.bottom * kCellSize - 1};
}

std::uint8_t maskColour(int colour) { return static_cast<std::uint8_t>(colour & 0x0F); }

std::size_t cellIndex(int row, int column) {
  return static_cast<std::size_t>((row - 1) * kTextColumns + (column - 1));
}

}  // namespace

// ---- TextScreen ------------------------------------------------------------------------------

void TextScreen::paintCell(int row, int column, std::uint8_t code, int colour) {
  if (!onGrid(row, column)) return;
  cells_[cellIndex(row, column)] = TextCell{code, maskColour(colour)};
}

void TextScreen::clearCells(const CellRect& area) {
  const auto clipped = clipToGrid(area);
  if (!clipped) return;
  for (int row = clipped->top; row <= clipped->bottom; ++row) {
    for (int column = clipped->left; column <= clipped->right; ++column) {
      cells_[cellIndex(row, column)] = TextCell{kBlankCode, kStartColour};
    }
  }
}

void TextScreen::scrollUp(const CellRect& area) {
  const auto clipped = clipToGrid(area);
  if (!clipped) return;
  for (int row = clipped->top; row < clipped->bottom; ++row) {
    for (int column = clipped->left; column <= clipped->right; ++column) {
      cells_[cellIndex(row, column)] = cells_[cellIndex(row + 1, column)];
    }
  }
  clearCells({clipped->bottom, clipped->left, clipped->bottom, clipped->right});
}

void TextScreen::clear() { cells_.fill(TextCell{kBlankCode, kStartColour}); }

const TextCell& TextScreen::cell(int row, int column) const {
  // Off the grid reads as a blank cell, as the screen shows nothing there.
  static const TextCell blank{kBlankCode, kStartColour};
  if (!onGrid(row, column)) return blank;
  return cells_[cellIndex(row, column)];
}

Framebuffer renderTextScreen(const TextScreen& screen) {
  Framebuffer pixels;
  GraphicsCells cells(pixels);
  for (int row = 1; row <= kTextRows; ++row) {
    for (int column = 1; column <= kTextColumns; ++column) {
      const TextCell& cell = screen.cell(row, column);
      cells.paintCell(row, column, cell.code, cell.colour);
    }
  }
  return pixels;
}

// ---- GraphicsCells ---------------------------------------------------------------------------

void GraphicsCells::paintCell(int row, int column, std::uint8_t code, int colour) {
  if (!onGrid(row, column)) return;
  const Glyph& glyph = glyphFor(code);
  const std::uint8_t foreground = maskColour(colour);
  const int left_x = (column - 1) * kCellSize;
  const int top_y = (row - 1) * kCellSize;
  const Framebuffer::Writer pixels =
      pixels_.writer({left_x, top_y, left_x + kCellSize - 1, top_y + kCellSize - 1});
  for (int glyph_row = 0; glyph_row < kCellSize; ++glyph_row) {
    const unsigned row_bits = glyph[static_cast<std::size_t>(glyph_row)];
    for (int glyph_column = 0; glyph_column < kCellSize; ++glyph_column) {
      const bool lit = ((row_bits >> (7 - glyph_column)) & 1U) != 0;
      pixels.set(left_x + glyph_column, top_y + glyph_row, lit ? foreground : std::uint8_t{0});
    }
  }
}

void GraphicsCells::clearCells(const CellRect& area) {
  const auto clipped = clipToGrid(area);
  if (!clipped) return;
  const Framebuffer::Writer pixels = pixels_.writer(pixelsOf(*clipped));
  for (int y = (clipped->top - 1) * kCellSize; y < clipped->bottom * kCellSize; ++y) {
    for (int x = (clipped->left - 1) * kCellSize; x < clipped->right * kCellSize; ++x) {
      pixels.set(x, y, 0);
    }
  }
}

void GraphicsCells::scrollUp(const CellRect& area) {
  const auto clipped = clipToGrid(area);
  if (!clipped) return;
  const int left_x = (clipped->left - 1) * kCellSize;
  const int right_end_x = clipped->right * kCellSize;  // one past the area
  const Framebuffer::Writer pixels = pixels_.writer(pixelsOf(*clipped));
  for (int y = (clipped->top - 1) * kCellSize; y < (clipped->bottom - 1) * kCellSize; ++y) {
    for (int x = left_x; x < right_end_x; ++x) pixels.set(x, y, pixels.at(x, y + kCellSize));
  }
  clearCells({clipped->bottom, clipped->left, clipped->bottom, clipped->right});
}

}  // namespace vesto
