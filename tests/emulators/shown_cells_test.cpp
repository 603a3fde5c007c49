// The emulator tests' reading of a program's bytes and their plainest rewriting: the screen in
// front after the alternate screen is taken and left, and plain bytes that play back into the
// very cells they were made from, in 16 and in 24-bit colour, with nothing but CUP, SGR and text.
#include "tests/emulators/shown_cells.h"

#include <gtest/gtest.h>

#include <regex>

#include "tests/support/model_terminal.h"

namespace vesto::emulators {
namespace {

TEST(ShownCells, TheScreenInFrontIsTheOneTheBytesLeftInFront) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string row0;  // the first row in front afterwards
  };
  const Case cases[] = {
      {"the normal screen alone", "ab", "ab  "},
      {"the alternate screen taken", "ab\x1b[?1049h\x1b[1;3Hcd", "  cd"},
      {"taken again while in front keeps it", "\x1b[?1049hab\x1b[?1049h\x1b[1;3Hc", "abc "},
      {"left: the normal screen as it was", "ab\x1b[?1049hcd\x1b[?1049l", "ab  "},
      {"taken anew: cleared", "\x1b[?1049hab\x1b[?1049l\x1b[?1049h\x1b[1;4Hc", "   c"},
  };
  for (const Case& c : cases) {
    const ShownCells shown = cellsShownBy(c.bytes, 4, 2);
    EXPECT_EQ(shown.rowText(0), c.row0) << c.what;
    EXPECT_TRUE(shown.problems.empty()) << c.what;
  }
}

TEST(ShownCells, RepeatsAndErasuresMeanWhatTheProgramMeant) {
  // A block repeated, then a coloured erasure: a terminal that takes them as they are meant.
  const ShownCells shown =
      cellsShownBy("\x1b[44m\xe2\x96\x80\x1b[2b\x1b[1;5H\x1b[41m\x1b[2X", 8, 1);
  EXPECT_EQ(shown.rowText(0), "\xe2\x96\x80\xe2\x96\x80\xe2\x96\x80     ");
  EXPECT_EQ(shown.at(0, 2).background, 1);
  EXPECT_EQ(shown.at(0, 4), (TermCell{U' ', 4, 4}));
  EXPECT_EQ(shown.at(0, 5), (TermCell{U' ', 4, 4}));
  EXPECT_EQ(shown.at(0, 6), TermCell{});
}

TEST(ShownCells, PlainBytesPlayBackIntoTheSameCellsWithOneMoveAndOneColourChangeACell) {
  for (const bool true_colour : {false, true}) {
    ShownCells cells = blankCells(5, 3, true);
    cells.true_colour = true_colour;
    cells.cells[1] = {U'\u2584', 14, 1};  // a half block, yellow on blue
    cells.cells[7] = {U'A', 15, kTerminalColour};
    cells.cells[8] = {U'\u2588', 6, 6};
    const std::string bytes = plainBytes(cells);
    const ShownCells played = cellsShownBy(bytes, 5, 3);
    EXPECT_TRUE(played.problems.empty()) << played.problems.front();
    EXPECT_EQ(played.cells, cells.cells) << "true colour " << true_colour;
    EXPECT_EQ(played.true_colour, true_colour);
    // After the opening modes, cell after cell: CUP, one SGR with both colours, one character.
    const std::string opening = "\x1b[?1049h\x1b[?25l\x1b[?7l";
    ASSERT_EQ(bytes.rfind(opening, 0), 0u);
    const std::regex cell_bytes(
        "(\x1b\\[[0-9]+;[0-9]+H\x1b\\[[0-9;]+m([\x20-\x7e]|[\xc0-\xf7][\x80-\xbf]+))*");
    EXPECT_TRUE(std::regex_match(bytes.substr(opening.size()), cell_bytes));
    std::size_t moves = 0;
    for (std::size_t at = bytes.find('H'); at != std::string::npos; at = bytes.find('H', at + 1))
      ++moves;
    EXPECT_EQ(moves, 15u);
  }
}

TEST(ShownCells, OnlyBlanksFullBlocksAndSameColouredBlocksAreOneColour) {
  EXPECT_EQ(oneColourOf({U' ', 3, 3}), 3);
  EXPECT_EQ(oneColourOf({U' ', kTerminalColour, kTerminalColour}), kTerminalColour);
  EXPECT_EQ(oneColourOf({U'\u2588', 9, 9}), 9);
  EXPECT_EQ(oneColourOf({U'\u2584', 5, 5}), 5);
  EXPECT_EQ(oneColourOf({U'\u2584', 5, 1}), -1);
  EXPECT_EQ(oneColourOf({U'A', 7, 7}), -1);  // text: its glyph is the font's
}

}  // namespace
}  // namespace vesto::emulators
