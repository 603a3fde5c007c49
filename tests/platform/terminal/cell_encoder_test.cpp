// The encoder's choices as tables: the shortest cursor move from where the cursor stands (checked
// by the bytes and by where a model terminal's cursor lands), the cursor's place forgotten where
// a terminal may keep it on its last column, and colours sent only where they change.
#include "platform/terminal/cell_encoder.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/model_terminal.h"

namespace vesto {
namespace {

std::string visible(const std::string& bytes) {
  std::string text;
  for (char byte : bytes) text += byte == '\x1b' ? std::string("\\e") : std::string(1, byte);
  return text;
}

TEST(CellEncoderMoves, TheShortestMoveFromWhereTheCursorStands) {
  struct Case {
    int from_row, from_column;  // -1: the cursor's place is unknown
    int row, column;
    const char* expected;
  };
  const Case cases[] = {
      {-1, -1, 0, 0, "\\e[H"},
      {-1, -1, 4, 0, "\\e[5H"},
      {-1, -1, 4, 9, "\\e[5;10H"},
      {4, 9, 4, 9, ""},
      {4, 9, 4, 10, "\\e[C"},
      {4, 9, 4, 30, "\\e[31G"},  // CHA, as short as CUF, wins the tie
      {4, 30, 4, 27, "\\e[3D"},
      {4, 30, 4, 0, "\\e[G"},
      {4, 9, 5, 9, "\\e[B"},
      {4, 9, 5, 8, "\\e[6;9H"},  // as short as CUD and CUB: the absolute move
      {4, 9, 2, 9, "\\e[2A"},
      {4, 79, 5, 10, "\\e[6;11H"},
      {20, 5, 21, 60, "\\e[22;61H"},
  };

  for (const Case& c : cases) {
    CellEncoder encoder(TerminalTraits{});
    testing::ModelTerminal terminal(100, 30, TerminalTraits{});
    std::string start;
    if (c.from_row >= 0) {
      encoder.moveTo(start, c.from_row, c.from_column);
      terminal.play(start);
    }
    std::string move;
    encoder.moveTo(move, c.row, c.column);
    EXPECT_EQ(visible(move), c.expected)
        << "from " << c.from_row << "," << c.from_column << " to " << c.row << "," << c.column;
    EXPECT_EQ(encoder.moveCost(c.row, c.column), 0U);
    terminal.play(move);
    EXPECT_EQ(terminal.cursorRow(), c.row);
    EXPECT_EQ(terminal.cursorColumn(), c.column);
  }
}

TEST(CellEncoderMoves, AfterTheTerminalsLastColumnTheCursorIsPlacedAgain) {
  struct Case {
    int terminal_columns;   // 0: unknown
    int column;             // where a cell is written
    const char* next_move;  // to the column after it, on the same row, which stays known
  };
  const Case cases[] = {
      {100, 78, ""},
      {100, 99, "\\e[101G"},
      {80, 79, "\\e[81G"},
      {0, 79, "\\e[81G"},  // the cells' edge may be the terminal's
      {0, 78, ""},
  };

  for (const Case& c : cases) {
    CellEncoder encoder(TerminalTraits{});
    encoder.setTerminalColumns(c.terminal_columns);
    std::string bytes;
    encoder.moveTo(bytes, 2, c.column);
    encoder.put(bytes, {U'x', 15, 0});
    std::string move;
    encoder.moveTo(move, 2, c.column + 1);
    EXPECT_EQ(visible(move), c.next_move)
        << c.terminal_columns << " columns, a cell at " << c.column;
  }
}

TEST(CellEncoderColours, OnlyTheColoursACellShowsAndThatAreNotInForceAreSent) {
  CellEncoder encoder(TerminalTraits{});
  std::string bytes;
  encoder.resetColours(bytes);
  const TermCell cells[] = {{U'A', 14, 0}, {U'B', 14, 0},     {U' ', 1, 1},
                            {U'C', 14, 1}, {U'\u2588', 4, 4}, {U'D', 4, 1}};
  for (const TermCell& cell : cells) encoder.put(bytes, cell);
  EXPECT_EQ(visible(bytes), "\\e[0m\\e[93;40mAB\\e[44m C\\e[31m\u2588D");
}

}  // namespace
}  // namespace vesto
