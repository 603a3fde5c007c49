// The fast path of the terminal's cell rendering: one colour found by comparing whole pixel rows,
// every other cell looked up by its pixels in a small direct-mapped table of rendered cells and
// rendered by the full match only when missing there.
#include "platform/terminal/cell_renderer.h"

#include <cstdint>
#include <cstring>

namespace vesto {
namespace {

constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;

std::uint64_t pixelRow(const CellPixels& cell, int row) {
  std::uint64_t word;
  std::memcpy(&word, cell.colours.data() + row * kCellSize, sizeof word);
  return word;
}

// The first pixel's colour repeated in every byte of every row.
bool oneColourOnly(const CellPixels& cell) {
  const std::uint64_t first_row = pixelRow(cell, 0);
  if (first_row != cell.colours[0] * kEveryByte) return false;
  for (int row = 1; row < kCellSize; ++row) {
    if (pixelRow(cell, row) != first_row) return false;
  }
  return true;
}

std::size_t hashOf(const CellPixels& cell) {
  std::uint64_t hash = 0;
  for (int row = 0; row < kCellSize; ++row) {
    hash = (hash ^ pixelRow(cell, row)) * 0x9E3779B97F4A7C15ULL;  // Fibonacci hashing's multiplier
    hash ^= hash >> 29;
  }
  return static_cast<std::size_t>(hash);
}

}  // namespace

CellRenderer::CellRenderer(const TerminalTraits& traits)
    : traits_(traits), remembered_(kRememberedCells) {}

TermCell CellRenderer::render(const CellPixels& cell) {
  // Most cells of every screen: cheaper told apart than looked up.
  if (oneColourOnly(cell)) return oneColourCell(cell.colours[0], traits_);
  Remembered& slot = remembered_[hashOf(cell) % kRememberedCells];
  if (!slot.filled || !(slot.pixels == cell)) {
    slot.pixels = cell;
    slot.cell = renderCell(cell, traits_);
    slot.filled = true;
  }
  return slot.cell;
}

}  // namespace vesto
