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

// The low four bits of each of a row's eight pixels, side by side in 32 bits.
std::uint64_t paletteBitsOf(std::uint64_t row) {
  std::uint64_t bits = row & 0x0F0F0F0F0F0F0F0FULL;
  bits = (bits | (bits >> 4)) & 0x00FF00FF00FF00FFULL;
  bits = (bits | (bits >> 8)) & 0x0000FFFF0000FFFFULL;
  return (bits | (bits >> 16)) & 0x00000000FFFFFFFFULL;
}

}  // namespace

CellRenderer::PackedPixels CellRenderer::packed(const CellPixels& cell) {
  PackedPixels packed{};
  for (int pair = 0; pair < 4; ++pair) {
    packed[static_cast<std::size_t>(pair)] = paletteBitsOf(pixelRow(cell, 2 * pair)) << 32 |
                                             paletteBitsOf(pixelRow(cell, 2 * pair + 1));
  }
  return packed;
}

std::size_t CellRenderer::hashOf(const PackedPixels& pixels) {
  std::uint64_t hash = 0;
  for (std::uint64_t word : pixels) {
    hash = (hash ^ word) * 0x9E3779B97F4A7C15ULL;  // Fibonacci hashing's multiplier
    hash ^= hash >> 29;
  }
  return static_cast<std::size_t>(hash);
}

CellRenderer::CellRenderer(const TerminalTraits& traits)
    : traits_(traits), remembered_(kRememberedCells) {}

TermCell CellRenderer::render(const CellPixels& cell) {
  // Most cells of every screen: cheaper told apart than looked up.
  if (oneColourOnly(cell)) return oneColourCell(cell.colours[0], traits_);
  const PackedPixels key = packed(cell);
  Remembered& slot = remembered_[hashOf(key) % kRememberedCells];
  if (slot.cell.symbol == U'\0' || slot.pixels != key) {
    slot.pixels = key;
    slot.cell = renderCell(cell, traits_);
  }
  return slot.cell;
}

}  // namespace vesto
