// The start mode's 80 x 25 character screen, a CellSurface that keeps a character and a colour
// per cell, and the cells painted into the graphics screen (GraphicsCells).
#pragma once

#include <array>
#include <cstdint>

#include "platform/screen/cell_surface.h"
#include "platform/screen/framebuffer.h"
#include "platform/screen/screen_vocabulary.h"

namespace vesto {

struct TextCell {
  std::uint8_t code = ' ';
  std::uint8_t colour = 7;  // foreground; the background is always colour 0
  bool operator==(const TextCell&) const = default;
};

class TextScreen final : public CellSurface {
 public:
  void paintCell(int row, int column, std::uint8_t code, int colour) override;
  void clearCells(const CellRect& area) override;
  void scrollUp(const CellRect& area) override;

  void clear();  // every cell a space
  const TextCell& cell(int row, int column) const;
  // Compares the cells only: a defaulted == would be deleted, as CellSurface has none.
  bool operator==(const TextScreen& other) const { return cells_ == other.cells_; }

 private:
  std::array<TextCell, kTextRows * kTextColumns> cells_{};
};

// The character screen drawn with the font into 640 x 200 pixels.
Framebuffer renderTextScreen(const TextScreen& screen);

// Cells of the graphics screen: painting a cell writes its 64 pixels (glyph on colour 0), whatever
// the viewport.
class GraphicsCells final : public CellSurface {
 public:
  explicit GraphicsCells(Framebuffer& pixels) : pixels_(pixels) {}
  void paintCell(int row, int column, std::uint8_t code, int colour) override;
  void clearCells(const CellRect& area) override;
  void scrollUp(const CellRect& area) override;

 private:
  Framebuffer& pixels_;
};

}  // namespace vesto
