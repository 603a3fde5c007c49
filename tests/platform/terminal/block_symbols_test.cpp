// The block symbols against their Unicode shapes (the model terminal's table, written apart from
// the display's): each terminal's set draws what its masks say, holds no symbol twice in any
// orientation, swaps to true complements, and draws a band at every edge in every depth.
#include "platform/terminal/block_symbols.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "platform/screen/font.h"
#include "platform/terminal/terminal_traits.h"
#include "tests/platform/terminal/terminal_variants.h"
#include "tests/support/model_terminal.h"

namespace vesto {
namespace {

using terminal_test::kTerminalVariants;
using testing::blockShape;

std::string hex(char32_t symbol) { return testing::describeCell({symbol, 0, 0}).substr(0, 7); }

TEST(BlockSymbols, EachSetDrawsWhatItsMasksSay) {
  for (const auto& variant : kTerminalVariants) {
    for (const BlockPattern& pattern : blockPatternsFor(variant.traits)) {
      // The console's shades are its font's own glyphs.
      const auto shape = blockShape(pattern.symbol);
      const CellMask expected = shape ? *shape
                                      : maskOf(glyphFor(pattern.symbol == U'\u2591'   ? 176
                                                        : pattern.symbol == U'\u2592' ? 177
                                                                                      : 178));
      EXPECT_EQ(pattern.mask, expected) << variant.name << ": " << hex(pattern.symbol);
    }
  }
}

TEST(BlockSymbols, NoCellIsInASetTwiceInEitherOrientation) {
  for (const auto& variant : kTerminalVariants) {
    std::set<CellMask> seen;
    for (const BlockPattern& pattern : blockPatternsFor(variant.traits)) {
      // The four halves stand in every set both ways round; nothing else does.
      const bool half = pattern.symbol == U'\u2580' || pattern.symbol == U'\u2584' ||
                        pattern.symbol == U'\u258C' || pattern.symbol == U'\u2590';
      EXPECT_TRUE(seen.insert(pattern.mask).second) << variant.name << ": " << hex(pattern.symbol);
      if (!half && pattern.mask != 0 && pattern.mask != ~CellMask{0}) {
        EXPECT_EQ(seen.count(~pattern.mask), 0U)
            << variant.name << ": " << hex(pattern.symbol) << " and its complement";
      }
    }
  }
}

TEST(BlockSymbols, WhatEachKindOfTerminalDraws) {
  struct Case {
    char32_t symbol;
    const char* kinds;  // the variants, by the first letter of their names, that have it
  };
  // 1: 16 colours, 2: 24-bit, L: Linux console, S: sextants, T: tmux, U: unknown terminal.
  const Case cases[] = {
      {U'\u2580', "12LSTU"}, {U'\u2581', "12STU"}, {U'\u2587', "12STU"}, {U'\u258F', "12STU"},
      {U'\u2589', "12STU"},  {U'\u2598', "12STU"}, {U'\U0001FB00', "S"}, {U'\u2592', "L"},
  };
  for (const Case& c : cases) {
    for (const auto& variant : kTerminalVariants) {
      const auto patterns = blockPatternsFor(variant.traits);
      // A symbol counts as drawn where it or its complement is in the set.
      const bool drawn =
          std::any_of(patterns.begin(), patterns.end(), [&](const BlockPattern& pattern) {
            return pattern.symbol == c.symbol ||
                   (blockShape(c.symbol) && pattern.mask == ~*blockShape(c.symbol));
          });
      EXPECT_EQ(drawn, std::string(c.kinds).find(variant.key) != std::string::npos)
          << hex(c.symbol) << " on " << variant.name;
    }
  }
}

TEST(BlockSymbols, ASwappedSymbolIsTheComplement) {
  for (const auto& variant : kTerminalVariants) {
    int swapped = 0;
    for (const BlockPattern& pattern : blockPatternsFor(variant.traits)) {
      const auto other = swappedSymbol(pattern.symbol, variant.traits);
      if (!other) continue;
      ++swapped;
      ASSERT_TRUE(blockShape(*other)) << variant.name << ": " << hex(*other);
      EXPECT_EQ(*blockShape(*other), ~pattern.mask) << variant.name << ": " << hex(pattern.symbol);
      EXPECT_EQ(swappedSymbol(*other, variant.traits), pattern.symbol) << variant.name;
    }
    EXPECT_GE(swapped, 2) << variant.name << ": the halves swap everywhere";
  }
  // The upper and right eighths are drawn only by terminals that have eighths.
  EXPECT_FALSE(swappedSymbol(U'\u2587', {.quadrants = false, .linux_console = true}));
  EXPECT_FALSE(swappedSymbol(U' ', {})) << "a blank is always written as itself";
}

TEST(BlockSymbols, ABandOfAnyDepthAtAnyEdge) {
  for (const CellEdge edge : {CellEdge::Top, CellEdge::Bottom, CellEdge::Left, CellEdge::Right}) {
    for (int width = 1; width <= 7; ++width) {
      const CellMask mask = edgeBandMask(edge, width);
      int lit = 0;
      for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
          const bool inside = edge == CellEdge::Top      ? y < width
                              : edge == CellEdge::Bottom ? y >= 8 - width
                              : edge == CellEdge::Left   ? x < width
                                                         : x >= 8 - width;
          const bool set = ((mask >> (63 - (y * 8 + x))) & 1) != 0;
          EXPECT_EQ(set, inside) << "edge " << static_cast<int>(edge) << " width " << width;
          lit += set ? 1 : 0;
        }
      }
      EXPECT_EQ(lit, 8 * width);
      const EdgeBand band = edgeBand(edge, width);
      ASSERT_TRUE(blockShape(band.symbol)) << hex(band.symbol);
      EXPECT_EQ(band.band_in_foreground ? *blockShape(band.symbol) : ~*blockShape(band.symbol),
                mask)
          << "edge " << static_cast<int>(edge) << " width " << width << ": " << hex(band.symbol);
    }
  }
}

}  // namespace
}  // namespace vesto
