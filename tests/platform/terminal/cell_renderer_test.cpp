// The fast cell renderer against the full match, on every kind of terminal: every cell of one
// colour, cells that nearly are, many seeded random cells and every glyph in colour pairs, each rendered twice through one renderer so that its table of rendered cells is
// filled, hit and overwritten.
#include "platform/terminal/cell_renderer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/screen/font.h"
#include "tests/platform/terminal/terminal_variants.h"

namespace vesto {
namespace {

using terminal_test::kTerminalVariants;

std::string describe(const TermCell& cell) {
  return "U+" + std::to_string(static_cast<std::uint32_t>(cell.symbol)) + " " +
         std::to_string(cell.foreground) + "/" + std::to_string(cell.background);
}

std::string rowsOf(const CellPixels& cell) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string rows;
  for (std::size_t pixel = 0; pixel < cell.colours.size(); ++pixel) {
    rows += kDigits[cell.colours[pixel] & 0x0F];
    if (cell.colours[pixel] > 0x0F) rows += '+';  // bits above the palette's
    if (pixel % kCellSize == kCellSize - 1) rows += '\n';
  }
  return rows;
}

CellPixels filled(std::uint8_t colour) {
  CellPixels cell;
  cell.colours.fill(colour);
  return cell;
}

CellPixels glyphCell(std::uint8_t code, std::uint8_t foreground, std::uint8_t background) {
  const CellMask mask = maskOf(glyphFor(code));
  CellPixels cell;
  for (std::size_t pixel = 0; pixel < cell.colours.size(); ++pixel) {
    cell.colours[pixel] = ((mask >> (63 - pixel)) & 1) != 0 ? foreground : background;
  }
  return cell;
}

// Cells as the programs draw them and as the fast paths could get wrong: a few colours at
// random, two colours split along rows and columns (the block symbols' shapes and near misses),
// and pixels that differ only above the palette's four bits.
CellPixels randomCell(std::mt19937& random) {
  auto below = [&random](unsigned limit) { return static_cast<unsigned>(random() % limit); };
  auto colour = [&below] { return static_cast<std::uint8_t>(below(16)); };
  CellPixels cell;
  switch (below(3)) {
    case 0: {
      std::vector<std::uint8_t> colours(2 + below(3));
      for (auto& each : colours) each = colour();
      for (auto& pixel : cell.colours) pixel = colours[below(static_cast<unsigned>(colours.size()))];
      break;
    }
    case 1: {
      const std::uint8_t first = colour(), second = colour();
      const unsigned split_row = below(9), split_column = below(9);
      for (std::size_t pixel = 0; pixel < cell.colours.size(); ++pixel) {
        const bool top = pixel / kCellSize < split_row, left = pixel % kCellSize < split_column;
        cell.colours[pixel] = top != left ? first : second;
      }
      if (below(2) == 0) cell.colours[below(64)] = colour();
      break;
    }
    default: {
      const std::uint8_t base = colour();
      for (auto& pixel : cell.colours) {
        pixel = static_cast<std::uint8_t>(base | (below(4) == 0 ? 0x10 * (1 + below(15)) : 0));
      }
      if (below(2) == 0) cell.colours[below(64)] = colour();
      break;
    }
  }
  return cell;
}

// Renders every cell twice, the second time in the opposite order, and compares each result
// with the full match's.
void expectSameAsTheFullMatch(const std::vector<CellPixels>& cells, const char* what) {
  for (const auto& variant : kTerminalVariants) {
    CellRenderer renderer(variant.traits);
    int mismatches = 0;
    auto check = [&](const CellPixels& cell, const char* pass) {
      const TermCell fast = renderer.render(cell);
      const TermCell full = renderCell(cell, variant.traits);
      if (fast == full) return;
      if (++mismatches <= 5) {
        ADD_FAILURE() << what << ", " << variant.name << ", " << pass << ": fast " << describe(fast)
                      << ", full match " << describe(full) << " for\n" << rowsOf(cell);
      }
    };
    for (const CellPixels& cell : cells) check(cell, "first rendering");
    for (auto cell = cells.rbegin(); cell != cells.rend(); ++cell) check(*cell, "rendered again");
    EXPECT_EQ(mismatches, 0) << what << ", " << variant.name;
  }
}

TEST(CellRenderer, EveryCellOfOneColourIsWhatTheFullMatchGives) {
  std::vector<CellPixels> cells;
  // Every byte a pixel can hold: only the palette's bits may count.
  for (int colour = 0; colour < 256; ++colour) cells.push_back(filled(static_cast<std::uint8_t>(colour)));
  expectSameAsTheFullMatch(cells, "one colour");
}

TEST(CellRenderer, NearlyOneColourIsNoCellOfOneColour) {
  struct Case {
    CellPixels cell;
    char32_t symbol;
    const char* what;
  };
  CellPixels bottom_row = filled(1), middle_row = filled(1);
  for (std::size_t x = 0; x < 8; ++x) {
    bottom_row.colours[7 * 8 + x] = 14;
    middle_row.colours[4 * 8 + x] = 14;
  }
  const Case cases[] = {
      {bottom_row, U'_', "the last row of another colour"},
      {middle_row, U'\u2500', "a row in the middle"},
      {glyphCell(179, 14, 1), U'\u2502', "every row alike, but not of one colour"},
  };
  for (const Case& c : cases) {
    for (const auto& variant : kTerminalVariants) {
      if (variant.traits.linux_console) continue;  // the console prints no line characters
      EXPECT_EQ(describe(CellRenderer(variant.traits).render(c.cell)),
                describe(TermCell{c.symbol, 14, 1}))
          << c.what << ", " << variant.name;
    }
  }
}

TEST(CellRenderer, SeededRandomCellsAreWhatTheFullMatchGives) {
  std::mt19937 random(20240607);
  // Many more cells than the renderer remembers, so that its slots are overwritten.
  std::vector<CellPixels> cells(3000);
  for (auto& cell : cells) cell = randomCell(random);
  expectSameAsTheFullMatch(cells, "random cells");
}

TEST(CellRenderer, GlyphsInColourPairsAreWhatTheFullMatchGives) {
  std::mt19937 random(1987);
  std::vector<CellPixels> cells;
  for (int code = 0; code < 256; ++code) {
    const auto foreground = static_cast<std::uint8_t>(random() % 16);
    const auto background = static_cast<std::uint8_t>((foreground + 1 + random() % 15) % 16);
    // The same glyph in other colours must not come back from the table as the first one.
    cells.push_back(glyphCell(static_cast<std::uint8_t>(code), foreground, background));
    cells.push_back(glyphCell(static_cast<std::uint8_t>(code), background, foreground));
    cells.push_back(glyphCell(static_cast<std::uint8_t>(code), foreground, 0));
  }
  expectSameAsTheFullMatch(cells, "glyphs");
}

}  // namespace
}  // namespace vesto
