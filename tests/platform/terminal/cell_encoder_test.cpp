// The encoder's choices as tables: the shortest cursor move from where the cursor stands (checked
// by the bytes and by where a model terminal's cursor lands), the cursor's place forgotten where
// a terminal may keep it on its last column, and colours sent only where they change.
#include "platform/terminal/cell_encoder.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/model_terminal.h"

namespace vesto {
namespace {

std::string visible(const std::string& bytes) {
  std::string text;
  for (char byte : bytes) {
    text += byte == '\x1b' ? std::string("\\e")
            : byte == '\b' ? std::string("\\b")
            : byte == '\0' ? std::string("\\0")
                            : std::string(1, byte);
  }
  return text;
}

const TerminalTraits kXterm{.sequences = sequencesOf(FrontTerminal::Xterm)};

// On xterm, and on a terminal not known, which is sent neither index controls nor backspaces.
TEST(CellEncoderMoves, TheShortestMoveFromWhereTheCursorStands) {
  struct Case {
    int from_row, from_column;  // -1: the cursor's place is unknown
    int row, column;
    const char* expected;
    const char* plain = nullptr;  // where it differs
  };
  const Case cases[] = {
      {-1, -1, 0, 0, "\\e[H"},
      {-1, -1, 4, 0, "\\e[5H"},
      {-1, -1, 4, 9, "\\e[5;10H"},
      {4, 9, 4, 9, ""},
      {4, 9, 4, 10, "\\e[C"},
      {4, 9, 4, 30, "\\e[31G"},  // CHA, as short as CUF, wins the tie
      {4, 30, 4, 27, "\\b\\b\\b", "\\e[3D"},  // backspaces, a byte each
      {4, 30, 4, 26, "\\e[4D"},     // as short as backspaces: CUB
      {4, 30, 4, 0, "\\e[G"},
      {4, 9, 5, 9, "\\eD", "\\e[B"},  // an index, two bytes a row
      {4, 9, 5, 8, "\\eD\\b", "\\e[6;9H"},
      {4, 9, 5, 6, "\\eD\\b\\b\\b", "\\e[6;7H"},
      {4, 9, 2, 9, "\\e[2A"},  // as short as two reverse indexes: CUU
      {4, 9, 3, 9, "\\eM", "\\e[A"},
      {10, 40, 7, 40, "\\e[3A"},
      {4, 79, 5, 10, "\\e[6;11H"},  // as short as an index and CHA: the absolute move
      {20, 5, 21, 60, "\\eD\\e[61G", "\\e[22;61H"},
  };

  for (const Case& c : cases) {
    for (const TerminalTraits& traits : {kXterm, TerminalTraits{}}) {
      const bool plain = traits == TerminalTraits{};
      CellEncoder encoder(traits);
      testing::ModelTerminal terminal(100, 30, traits);
      std::string start;
      if (c.from_row >= 0) {
        encoder.moveTo(start, c.from_row, c.from_column);
        terminal.play(start);
      }
      std::string move;
      encoder.moveTo(move, c.row, c.column);
      EXPECT_EQ(visible(move), plain && c.plain != nullptr ? c.plain : c.expected)
          << (plain ? "plain: " : "xterm: ") << "from " << c.from_row << "," << c.from_column
          << " to " << c.row << "," << c.column;
      EXPECT_EQ(encoder.moveCost(c.row, c.column), 0U);
      terminal.play(move);
      EXPECT_EQ(terminal.cursorRow(), c.row);
      EXPECT_EQ(terminal.cursorColumn(), c.column);
      EXPECT_EQ(terminal.problems(), std::vector<std::string>{}) << visible(move);
    }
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
  // The full block of one colour is its blank.
  EXPECT_EQ(visible(bytes), "\\e[0m\\e[93;40mAB\\e[44m C\\e[41m \\e[31;44mD");
}

// Where the font draws the block symbols, a blank is written in its own colour as foreground,
// erased ones too, so that it never stands in one run of like colours with a symbol beside it.
TEST(CellEncoderColours, WhereTheFontDrawsTheBlocksABlankTakesItsBackgroundAsForeground) {
  struct Case {
    TerminalTraits traits;
    const char* bytes;
    const char* what;
  };
  const TerminalTraits kFontXterm{.font_blocks = true, .sequences = sequencesOf(FrontTerminal::Xterm)};
  const TerminalTraits kVte{.sequences = sequencesOf(FrontTerminal::Vte)};
  const Case cases[] = {
      {kFontXterm, "\\e[0m\\e[93;40m\u2590\\e[30m \\e[34;44m \\e[93;40m\u2590\\e[30m\\e[3X",
       "blanks and erased cells in their own colour"},
      {kVte, "\\e[0m\\e[93;40m\u2590 \\e[44m \\e[40m\u2590\\e[3X",
       "blanks in whatever foreground is in force"},
  };
  for (const Case& c : cases) {
    CellEncoder encoder(c.traits);
    std::string bytes;
    encoder.resetColours(bytes);
    for (const TermCell& cell :
         {TermCell{U'\u2590', 14, 0}, TermCell{U' ', 0, 0}, TermCell{U' ', 1, 1},
          TermCell{U'\u2590', 14, 0}}) {
      encoder.put(bytes, cell);
    }
    encoder.eraseCells(bytes, 3, 0);
    EXPECT_EQ(visible(bytes), c.bytes) << c.what;
  }
}

// Where the font draws the symbols, a terminal may draw the characters of one print as one run,
// each over its cells' sides and unclipped: a symbol then shares no print with a character beside
// it (a NUL parts them), blanks may share one, and no symbol is repeated by REP.
TEST(CellEncoderPrints, WhereTheFontDrawsTheSymbolsEachIsPrintedOnItsOwn) {
  struct Case {
    TerminalTraits traits;
    std::vector<std::pair<TermCell, int>> cells;  // each cell, and how many of it in a row
    const char* bytes;                            // after the colours
    const char* what;
  };
  const TerminalTraits kFontXterm{.font_blocks = true, .sequences = kXterm.sequences};
  const TermCell a{U'A', 15, 1}, b{U'B', 15, 1}, lower{U'\u2582', 15, 1};
  const TermCell plain_a{U'A', kTerminalColour, kTerminalColour},
      plain_blank{U' ', kTerminalColour, kTerminalColour};
  const Case cases[] = {
      {kFontXterm, {{a, 1}, {b, 1}, {lower, 1}}, "A\\0B\\0\u2582", "letters and symbols apart"},
      {kXterm, {{a, 1}, {b, 1}, {lower, 1}}, "AB\u2582", "as one print where the terminal clips"},
      {kFontXterm, {{lower, 4}}, "\u2582\\0\u2582\\0\u2582\\0\u2582", "a symbol again, never repeated"},
      {kXterm, {{lower, 4}}, "\u2582\\e[3b", "repeated where the terminal clips"},
      {kFontXterm, {{plain_a, 1}, {plain_blank, 3}, {plain_a, 1}}, "A\\0   \\0A",
       "blanks apart from symbols, not from each other"},
      {kFontXterm, {{plain_blank, 30}}, " \\e[29b", "blanks repeated"},
  };
  for (const Case& c : cases) {
    CellEncoder encoder(c.traits);
    encoder.setTerminalColumns(80);
    std::string ignored, bytes;
    // The first cell's colours in force, the cursor back at the row's start.
    encoder.moveTo(ignored, 0, 0);
    encoder.put(ignored, c.cells.front().first);
    encoder.moveTo(ignored, 0, 0);
    for (const auto& [cell, count] : c.cells) encoder.putRepeated(bytes, cell, count);
    EXPECT_EQ(visible(bytes), c.bytes) << c.what;
    testing::ModelTerminal terminal(80, 25, c.traits);
    terminal.play(ignored + bytes);
    int column = 0;
    for (const auto& [cell, count] : c.cells) {
      for (int again = 0; again < count; ++again, ++column) {
        EXPECT_TRUE(testing::sameLook(terminal.at(0, column), cell)) << c.what << " column " << column;
      }
    }
    EXPECT_TRUE(terminal.problems().empty()) << c.what;
  }
}

const TerminalTraits kConsole{.quadrants = false, .linux_console = true,
                              .sequences = sequencesOf(FrontTerminal::LinuxConsole)};

// Each form of a cell, played on a model terminal, shows what the cell shows; and the forms are
// the ones the table names (the symbols in order).
TEST(CellEncoderForms, EveryFormOfACellLooksLikeIt) {
  struct Case {
    TermCell cell;
    TerminalTraits traits;
    std::u32string symbols;
    const char* what;
  };
  const Case cases[] = {
      {{U' ', 5, 5}, {}, U" ", "a blank: never a full block, which a font may draw short"},
      {{U'\u2588', 13, 13}, {}, U" ", "a full block of one colour: the blank of that colour"},
      {{U'\u2588', 13, 13}, kConsole, U"\u2588", "the console's background has no bright colour"},
      {{U'\u2588', 5, 5}, kConsole, U" ", "a dark one it has"},
      {{U' ', kTerminalColour, kTerminalColour}, {}, U" ",
       "the terminal's own background is no foreground"},
      {{U'\u2580', 1, 4}, {}, U"\u2580\u2584", "a half and its complement"},
      {{U'\u2587', 1, 4}, {}, U"\u2594", "seven eighths: the eighth, the rest background"},
      {{U'\u2594', 4, 1}, {}, U"\u2594", "the eighth as it is"},
      {{U'\u2589', 1, 4}, {}, U"\u2595", "seven eighths from the left: the right eighth"},
      {{U'\u259B', 1, 4}, {}, U"\u2597\u259B", "three quadrants: the fourth in the colours swapped first"},
      {{U'\u259A', 1, 4}, {}, U"\u259A\u259E", "two quadrants: either"},
      {{U'\U0001FB19', 1, 4}, {.sextants = true}, U"\U0001FB22\U0001FB19",
       "four sextants: the other two first"},
      {{U'\u2596', 1, 4}, kConsole, U"\u2596", "no quadrants on the console"},
      {{U'\u2586', 1, 4}, {}, U"\u2586", "three quarters below: no upper three quarters"},
      {{U'A', 14, 1}, {}, U"A", "a character"},
  };
  for (const Case& c : cases) {
    CellEncoder encoder(c.traits);
    CellEncoder::Form forms[CellEncoder::kMostForms];
    const int count = encoder.alikeForms(c.cell, forms);
    std::u32string symbols;
    for (int form = 0; form < count; ++form) {
      symbols += forms[form].symbol;
      std::string bytes;
      encoder.forgetState();
      encoder.moveTo(bytes, 0, 0);
      encoder.putForm(bytes, forms[form], 1);
      testing::ModelTerminal terminal(80, 25, c.traits);
      terminal.play(bytes);
      EXPECT_TRUE(testing::sameLook(terminal.at(0, 0), c.cell))
          << c.what << ": " << testing::describeCell(terminal.at(0, 0));
    }
    EXPECT_EQ(symbols, c.symbols) << c.what;
  }
}

// What a form costs is what it writes, repeated or not, from any colours in force; and the state
// assumed for it is the one writing it leaves.
TEST(CellEncoderForms, TheCostOfAFormIsItsBytesAndItsAssumedStateTheWrittenOne) {
  const CellEncoder::Form forms[] = {
      {U'x', 14, 0}, {U' ', 1, 1}, {U'\u2588', 4, 4}, {U'\u2584', 4, 1}, {U'\u2580', 9, 6}};
  const TerminalTraits variants[] = {
      kXterm, {.font_blocks = true, .sequences = kXterm.sequences},
      {.sequences = sequencesOf(FrontTerminal::Tmux)}, {}, {.font_blocks = true},
      {.colours = ColourDepth::TrueColour, .sequences = kXterm.sequences}, kConsole};
  for (const TerminalTraits& traits : variants) {
    for (const CellEncoder::Form& before : forms) {
      for (const CellEncoder::Form& form : forms) {
        for (const int count : {1, 2, 3, 5, 12, 70}) {
          CellEncoder encoder(traits);
          encoder.setTerminalColumns(80);
          std::string ignored;
          encoder.moveTo(ignored, 3, 5);
          encoder.putForm(ignored, before, 1);
          CellEncoder assumed = encoder;
          std::string bytes;
          const std::size_t cost = encoder.putFormCost(form, count);
          encoder.putForm(bytes, form, count);
          assumed.assumePut(form, count);
          EXPECT_EQ(bytes.size(), cost) << visible(bytes);
          EXPECT_TRUE(assumed.sameState(encoder)) << visible(bytes) << " " << count;
        }
      }
    }
  }
}

}  // namespace
}  // namespace vesto
