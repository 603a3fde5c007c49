// Tests of the two cell surfaces: the character screen's codes and colours, the graphics cells'
// exact pixels, what clearing and scrolling an area leave inside and outside it, clipping to the
// 25 x 80 grid, and drawing the character screen with the font.
#include "platform/screen/text_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/screen/font.h"

namespace vesto {
namespace {

// Whole-area checks turn a rectangle of a surface into a multi-line string, so one comparison
// against a literal covers the cells that should change and the neighbours that should not. Cells
// count from 1 and areas include both ends, while pixel windows count from 0 and take a width and
// height. The fixtures first fill the surface with recognisable content, an operation runs, and
// the result is read back. The rendering tests then tie the two surfaces together by drawing the
// same cells through both.
constexpr char kHexDigits[] = "0123456789ABCDEF";

// Pixels as rows of palette digits, one line per pixel row.
std::string pixelRows(const Framebuffer& pixels, int left_x, int top_y, int width, int height) {
  std::string rows;
  for (int y = top_y; y < top_y + height; ++y) {
    // The mask keeps the index inside the sixteen digits, so a pixel of 0x1E would print as "E";
    // bits above the low four do not show here.
    for (int x = left_x; x < left_x + width; ++x) rows += kHexDigits[pixels.at(x, y) & 0x0F];
    rows += '\n';
  }
  return rows;
}

// One palette digit per cell of `area` where all its 64 pixels have that colour, "?" otherwise.
std::string cellColours(const Framebuffer& pixels, const CellRect& area) {
  std::string rows;
  for (int row = area.top; row <= area.bottom; ++row) {
    for (int column = area.left; column <= area.right; ++column) {
      // Cells count from 1 and pixels from 0: row 13, column 40 starts at x = 39 * 8 = 312, y = 12
      // * 8 = 96.
      const int left_x = (column - 1) * kCellSize;
      const int top_y = (row - 1) * kCellSize;
      const std::uint8_t first = pixels.at(left_x, top_y);
      bool uniform = true;
      for (int y = top_y; y < top_y + kCellSize; ++y) {
        for (int x = left_x; x < left_x + kCellSize; ++x) {
          uniform = uniform && pixels.at(x, y) == first;
        }
      }
      // Uniformity is judged on the full byte, before the mask, so pixels that differ only in
      // their upper bits also give "?".
      rows += uniform ? kHexDigits[first & 0x0F] : '?';
    }
    rows += '\n';
  }
  return rows;
}

// The codes of `area` as characters and, beside them, their colours as palette digits.
std::string cellText(const TextScreen& screen, const CellRect& area) {
  std::string rows;
  for (int row = area.top; row <= area.bottom; ++row) {
    std::string colours;
    for (int column = area.left; column <= area.right; ++column) {
      const TextCell& cell = screen.cell(row, column);
      rows += static_cast<char>(cell.code);
      colours += kHexDigits[cell.colour & 0x0F];
    }
    rows += " " + colours + "\n";
  }
  return rows;
}

constexpr std::uint8_t kFullBlock = 219;
constexpr std::uint8_t kLeftHalf = 221;
constexpr std::uint8_t kLowerHalf = 220;

// ---- TextScreen ------------------------------------------------------------------------------

// A character screen whose rows 1-5, columns 1-6 hold a letter per row, coloured by column.
class TextScreenArea : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int row = 1; row <= 5; ++row) {
      for (int column = 1; column <= 6; ++column) {
        // The letter tells a cell's original row and the colour its original column, so a
        // misplaced cell shows where it came from. Column 7 stays unpainted, and its default
        // colour 7 happens to continue the sequence.
        screen_.paintCell(row, column, static_cast<std::uint8_t>('A' + row - 1), column);
      }
    }
  }
  TextScreen screen_;
};

TEST(TextScreen, StartsAsSpacesInColourSeven) {
  const TextScreen screen;
  for (const auto& [row, column] : {std::pair{1, 1}, std::pair{13, 40}, std::pair{25, 80}}) {
    EXPECT_EQ(screen.cell(row, column), (TextCell{' ', 7})) << row << "," << column;
  }
}

TEST(TextScreen, PaintsCodeAndColourMaskedToSixteenColours) {
  TextScreen screen;
  screen.paintCell(1, 1, 'Q', 12);
  screen.paintCell(25, 80, 200, 0x1E);  // only the low four bits are a colour
  // Zero code and zero colour differ from the default space in colour 7, so this proves that zeros
  // are stored and not taken for "nothing to paint".
  screen.paintCell(7, 9, 0, 0);
  EXPECT_EQ(screen.cell(1, 1), (TextCell{'Q', 12}));
  EXPECT_EQ(screen.cell(25, 80), (TextCell{200, 14}));
  EXPECT_EQ(screen.cell(7, 9), (TextCell{0, 0}));
}

TEST(TextScreen, IgnoresCellsOffTheGrid) {
  TextScreen screen;
  const TextScreen untouched;
  // One step past each edge, then far outside, then past the bottom right corner.
  for (const auto& [row, column] : {std::pair{0, 1}, std::pair{1, 0}, std::pair{26, 1},
                                    std::pair{1, 81}, std::pair{-5, -5}, std::pair{26, 81}}) {
    screen.paintCell(row, column, 'X', 4);
    // Reading off the grid is allowed too and yields a default blank cell.
    EXPECT_EQ(screen.cell(row, column), (TextCell{' ', 7})) << "reading " << row << "," << column;
  }
  screen.clearCells({26, 1, 30, 80});
  screen.scrollUp({1, 81, 25, 90});
  // Comparing whole screens also catches a write that wrapped round, such as column 81 of row 1
  // landing in column 1 of row 2.
  EXPECT_TRUE(screen == untouched);
}

TEST_F(TextScreenArea, ClearCellsBlanksOnlyTheArea) {
  // The area is given as top, left, bottom, right: rows 2-4, columns 2-5. Cleared cells lose their
  // colour as well, going back to 7.
  screen_.clearCells({2, 2, 4, 5});
  EXPECT_EQ(cellText(screen_, {1, 1, 5, 7}),
            "AAAAAA  1234567\n"
            "B    B  1777767\n"
            "C    C  1777767\n"
            "D    D  1777767\n"
            "EEEEEE  1234567\n");
}

TEST_F(TextScreenArea, ScrollUpMovesTheAreaUpAndBlanksItsBottomRow) {
  // Row 2 takes row 3's letters, row 3 takes row 4's, and row 4 goes blank. Colours depend only on
  // the column here, so they change in the blanked row alone.
  screen_.scrollUp({2, 2, 4, 5});
  EXPECT_EQ(cellText(screen_, {1, 1, 5, 7}),
            "AAAAAA  1234567\n"
            "BCCCCB  1234567\n"
            "CDDDDC  1234567\n"
            "D    D  1777767\n"
            "EEEEEE  1234567\n");
}

TEST_F(TextScreenArea, AreasReachingOffTheGridAreCut) {
  // The blank row is the bottom of the cut area, row 3, and the move is still a single row however
  // much was cut off.
  screen_.scrollUp({-3, 0, 3, 2});  // rows 1-3, columns 1-2
  screen_.clearCells({5, 6, 40, 200});
  EXPECT_EQ(cellText(screen_, {1, 1, 5, 7}),
            "BBAAAA  1234567\n"
            "CCBBBB  1234567\n"
            "  CCCC  7734567\n"
            "DDDDDD  1234567\n"
            "EEEEE   1234577\n");
}

TEST_F(TextScreenArea, ClearEmptiesEveryCell) {
  screen_.clear();
  EXPECT_TRUE(screen_ == TextScreen{});
}

// ---- GraphicsCells ---------------------------------------------------------------------------

// The whole screen in colour 9, so that every pixel a cell operation writes shows.
class GraphicsCellsTest : public ::testing::Test {
 protected:
  void SetUp() override { pixels_.fill(9); }
  Framebuffer pixels_;
  // Must stay declared after pixels_, which it is initialised with; members are constructed in
  // declaration order.
  GraphicsCells cells_{pixels_};
};

TEST_F(GraphicsCellsTest, PaintsTheGlyphInItsColourAndTheRestOfTheCellColourZero) {
  // Row 1, column 2 covers x 8-15, y 0-7, with x 8-11 lit. The next call covers x 0-7, y 8-15,
  // with y 12-15 lit. The window reaches one cell and one pixel row further to show that nothing
  // spills over.
  cells_.paintCell(1, 2, kLeftHalf, 14);
  cells_.paintCell(2, 1, kLowerHalf, 0x13);  // colour 3
  EXPECT_EQ(pixelRows(pixels_, 0, 0, 24, 17),
            "99999999EEEE000099999999\n"
            "99999999EEEE000099999999\n"
            "99999999EEEE000099999999\n"
            "99999999EEEE000099999999\n"
            "99999999EEEE000099999999\n"
            "99999999EEEE000099999999\n"
            "99999999EEEE000099999999\n"
            "99999999EEEE000099999999\n"
            "000000009999999999999999\n"
            "000000009999999999999999\n"
            "000000009999999999999999\n"
            "000000009999999999999999\n"
            "333333339999999999999999\n"
            "333333339999999999999999\n"
            "333333339999999999999999\n"
            "333333339999999999999999\n"
            "999999999999999999999999\n");
}

TEST_F(GraphicsCellsTest, PaintsEveryPixelOfALetterFromTheFont) {
  cells_.paintCell(13, 40, 'A', 15);
  const CellMask mask = maskOf(glyphFor('A'));
  for (int y = 0; y < kCellSize; ++y) {
    for (int x = 0; x < kCellSize; ++x) {
      // Bit 63 is the top left pixel and bit 0 the bottom right, row by row: x = 2, y = 1 is bit
      // 63 - 10 = 53.
      const bool lit = ((mask >> (63 - (y * kCellSize + x))) & 1U) != 0;
      EXPECT_EQ(pixels_.at(39 * kCellSize + x, 12 * kCellSize + y), lit ? 15 : 0)
          << "pixel " << x << "," << y << " of the cell";
    }
  }
}

TEST_F(GraphicsCellsTest, TheLastCellEndsAtTheScreensCornerAndCellsOffTheGridAreIgnored) {
  cells_.paintCell(25, 80, kFullBlock, 4);
  // The last cell starts at x = 632, y = 192, so the window shows two untouched pixels to its left
  // and above it.
  EXPECT_EQ(pixelRows(pixels_, 630, 190, 10, 10),
            "9999999999\n"
            "9999999999\n"
            "9944444444\n"
            "9944444444\n"
            "9944444444\n"
            "9944444444\n"
            "9944444444\n"
            "9944444444\n"
            "9944444444\n"
            "9944444444\n");
  // Taken after the corner cell is painted, so that only the off-grid calls below can make a
  // difference.
  Framebuffer before = pixels_;
  for (const auto& [row, column] :
       {std::pair{0, 1}, std::pair{1, 0}, std::pair{26, 80}, std::pair{25, 81}}) {
    cells_.paintCell(row, column, kFullBlock, 4);
  }
  cells_.clearCells({26, 1, 26, 80});
  cells_.scrollUp({1, 81, 25, 81});
  EXPECT_TRUE(pixels_ == before);
}

TEST_F(GraphicsCellsTest, ClearCellsPaintsTheAreaColourZero) {
  cells_.clearCells({2, 3, 3, 5});
  EXPECT_EQ(cellColours(pixels_, {1, 1, 4, 6}),
            "999999\n"
            "990009\n"
            "990009\n"
            "999999\n");
}

TEST_F(GraphicsCellsTest, ScrollUpMovesTheAreaEightPixelRowsAndBlanksItsBottomRow) {
  // Rows 1-5 of columns 1-6 in full blocks of colour row + column, so a cell that moved by other
  // than a whole cell reads "?".
  for (int row = 1; row <= 5; ++row) {
    for (int column = 1; column <= 6; ++column) {
      // Colours run from 2 to 11, so none is the 0 of a blanked cell, and vertical neighbours
      // differ by one: inside the area a moved cell reads one higher than before.
      cells_.paintCell(row, column, kFullBlock, row + column);
    }
  }
  cells_.scrollUp({2, 2, 4, 5});
  EXPECT_EQ(cellColours(pixels_, {1, 1, 6, 7}),
            "2345679\n"
            "3567889\n"
            "4678999\n"
            "50000A9\n"
            "6789AB9\n"
            "9999999\n");
}

TEST_F(GraphicsCellsTest, ScrollUpOfTheWholeScreenBlanksRowTwentyFive) {
  // Only column 1 is painted; column 2 keeps the fixture's 9 and shows that blanking the bottom
  // row spans more than the painted column.
  for (int row = 1; row <= kTextRows; ++row) cells_.paintCell(row, 1, kFullBlock, row % 16);
  cells_.scrollUp({1, 1, kTextRows, kTextColumns});
  std::string expected;
  for (int row = 1; row < kTextRows; ++row) {
    // After the scroll row 15 shows row 16's colour, 16 % 16 = 0, and row 24 shows row 25's, 25 %
    // 16 = 9.
    expected += std::string(1, kHexDigits[(row + 1) % 16]) + "9\n";
  }
  expected += "00\n";
  EXPECT_EQ(cellColours(pixels_, {1, 1, kTextRows, 2}), expected);
}

// ---- renderTextScreen ------------------------------------------------------------------------

TEST(RenderTextScreen, DrawsEachCellWithTheFontOnColourZero) {
  TextScreen screen;
  screen.paintCell(1, 1, 'A', 14);
  screen.paintCell(12, 33, kLeftHalf, 5);
  screen.paintCell(25, 80, 2, 0x1B);

  Framebuffer expected;  // colour 0, as blank cells draw
  GraphicsCells cells(expected);
  cells.paintCell(1, 1, 'A', 14);
  cells.paintCell(12, 33, kLeftHalf, 5);
  // 0x1B above is stored as 11, its low four bits.
  cells.paintCell(25, 80, 2, 11);

  const Framebuffer rendered = renderTextScreen(screen);
  EXPECT_TRUE(rendered == expected);
  // Literal pixels, because the equality above would also hold if both drawing paths were wrong in
  // the same way. Row 12, column 33 starts at x = 256, y = 88, so the window opens two pixels
  // before it and its lit half is x 256-259.
  EXPECT_EQ(pixelRows(rendered, 254, 88, 12, 2),
            "005555000000\n"
            "005555000000\n");
}

TEST(RenderTextScreen, ABlankScreenIsAllColourZero) {
  EXPECT_TRUE(renderTextScreen(TextScreen{}) == Framebuffer{});
}

}  // namespace
}  // namespace vesto
