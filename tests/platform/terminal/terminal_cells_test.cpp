// The terminal renderer as tables: cells drawn as rows of palette digits and the character or
// block symbol and colours they must become on each kind of terminal, the colour codes of the
// palette, and the bytes that bring a terminal from one screen to the next.
#include "platform/terminal/terminal_cells.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/terminal/cell_screen.h"
#include "platform/screen/font.h"
#include "platform/screen/text_screen.h"
#include "tests/platform/screen/painter_test_support.h"

namespace vesto {
namespace {

using painter_test::paintRows;
using Environment = std::map<std::string, std::string>;

TerminalTraits traitsOf(const Environment& environment) {
  return traitsFromEnvironment([&environment](const char* name) -> const char* {
    const auto found = environment.find(name);
    return found == environment.end() ? nullptr : found->second.c_str();
  });
}

std::string utf8(char32_t symbol) {
  TermCell cell{symbol, 7, 0};
  CellEncoder encoder(TerminalTraits{});
  std::string out;
  encoder.resetColours(out);
  const std::size_t start = out.size();
  encoder.put(out, cell);
  // Only the character: the colour codes before it end with 'm'.
  const std::string bytes = out.substr(start);
  return bytes.substr(bytes.rfind('m') == std::string::npos ? 0 : bytes.rfind('m') + 1);
}

std::string describe(const TermCell& cell) {
  std::string text = "'";
  text += utf8(cell.symbol);
  text += "' ";
  text += std::to_string(cell.foreground);
  text += "/";
  text += std::to_string(cell.background);
  return text;
}

// Escape bytes shown as "\e" so expected output reads as it is written.
std::string visible(const std::string& bytes) {
  std::string text;
  for (char byte : bytes) {
    if (byte == '\x1b') {
      text += "\\e";
    } else if (byte == '\r') {
      text += "\\r";
    } else if (byte == '\n') {
      text += "\\n";
    } else {
      text += byte;
    }
  }
  return text;
}

TEST(TerminalTraits, TheEnvironmentSaysWhatTheTerminalShows) {
  struct Case {
    Environment environment;
    TerminalTraits traits;
    const char* what;
  };
  const Case cases[] = {
      {{{"TERM", "xterm-256color"}}, {}, "16 colours and quadrants by default"},
      {{{"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}},
       {.colours = ColourDepth::TrueColour}, "COLORTERM=truecolor"},
      {{{"TERM", "screen"}, {"COLORTERM", "24bit"}}, {.colours = ColourDepth::TrueColour},
       "COLORTERM=24bit"},
      {{{"TERM", "xterm"}, {"COLORTERM", "yes"}}, {}, "any other COLORTERM is not 24-bit"},
      {{{"TERM", "linux"}, {"COLORTERM", "truecolor"}},
       {.quadrants = false, .linux_console = true}, "the console: its font and 16 colours"},
      {{{"TERM", "xterm-kitty"}}, {.sextants = true}, "kitty draws sextants"},
      {{{"TERM", "foot"}}, {.sextants = true}, "foot draws sextants"},
      {{{"TERM", "xterm-256color"}, {"TERM_PROGRAM", "WezTerm"}}, {.sextants = true},
       "WezTerm draws sextants"},
      {{}, {}, "no TERM at all"},
  };
  for (const Case& c : cases) EXPECT_EQ(traitsOf(c.environment), c.traits) << c.what;
}

// The 8 x 8 picture a terminal shows for a cell, as rows of palette digits: block symbols by
// their shapes, characters by the font's glyphs.
std::vector<std::string> appearance(const TermCell& cell) {
  static const std::map<char32_t, CellMask> shapes = [] {
    std::map<char32_t, CellMask> known;
    for (int code = 0; code < 256; ++code) {
      known.try_emplace(unicodeFor(static_cast<std::uint8_t>(code)),
                        maskOf(glyphFor(static_cast<std::uint8_t>(code))));
    }
    known[U' '] = 0;
    auto shape = [](auto inside) {
      CellMask mask = 0;
      for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
          if (inside(x, y)) mask |= CellMask{1} << (63 - (y * 8 + x));
        }
      }
      return mask;
    };
    const char32_t quadrants[] = {U'\u2598', U'\u259D', U'\u2596', U'\u2597', U'\u259A',
                                  U'\u259E', U'\u259B', U'\u259C', U'\u2599', U'\u259F'};
    const int quadrant_bits[] = {1, 2, 4, 8, 9, 6, 7, 11, 13, 14};
    for (std::size_t i = 0; i < std::size(quadrants); ++i) {
      known[quadrants[i]] = shape([bits = quadrant_bits[i]](int x, int y) {
        return ((bits >> ((y < 4 ? 0 : 2) + (x < 4 ? 0 : 1))) & 1) != 0;
      });
    }
    // Sextants: thirds of 3, 2 and 3 pixel rows.
    for (int bits = 1; bits < 63; ++bits) {
      if (bits == 21 || bits == 42) continue;
      const char32_t symbol = static_cast<char32_t>(0x1FB00 + bits - 1 - (bits > 21) - (bits > 42));
      known[symbol] = shape([bits](int x, int y) {
        const int band = y <= 2 ? 0 : (y <= 4 ? 1 : 2);
        return ((bits >> (band * 2 + (x < 4 ? 0 : 1))) & 1) != 0;
      });
    }
    return known;
  }();
  static constexpr char kDigits[] = "0123456789abcdef";
  const auto found = shapes.find(cell.symbol);
  if (found == shapes.end()) return {"unknown symbol"};
  std::vector<std::string> rows;
  for (int y = 0; y < 8; ++y) {
    std::string row;
    for (int x = 0; x < 8; ++x) {
      const bool lit = ((found->second >> (63 - (y * 8 + x))) & 1) != 0;
      row += kDigits[(lit ? cell.foreground : cell.background) & 0x0F];
    }
    rows.push_back(row);
  }
  return rows;
}

TermCell renderRows(const std::vector<std::string>& rows, const TerminalTraits& traits) {
  Framebuffer pixels;
  paintRows(pixels, 8, 16, rows);  // the cell at row 2, column 1
  return renderPixelCell(pixels, 2, 1, traits);
}

struct CellCase {
  std::vector<std::string> rows;      // 8 rows of 8 palette digits
  TerminalTraits traits;
  std::vector<std::string> expected;  // what the terminal shows; empty: exactly the rows
  const char* what;
};

TEST(RenderPixelCell, BlocksAndColoursClosestToTheCell) {
  constexpr TerminalTraits kQuadrants{};
  constexpr TerminalTraits kHalves{.quadrants = false};
  constexpr TerminalTraits kSextants{.sextants = true};
  constexpr TerminalTraits kConsole{.quadrants = false, .linux_console = true};
  const std::vector<std::string> kDiagonal = {"eeee0000", "eeee0000", "eeee0000", "eeee0000",
                                              "0000eeee", "0000eeee", "0000eeee", "0000eeee"};
  const std::vector<std::string> kTopThird = {"22222222", "22222222", "22222222", "00000000",
                                              "00000000", "00000000", "00000000", "00000000"};
  const CellCase cases[] = {
      {{"55555555", "55555555", "55555555", "55555555", "55555555", "55555555", "55555555",
        "55555555"},
       kQuadrants, {}, "one colour"},
      {{"11111111", "11111111", "11111111", "11111111", "44444444", "44444444", "44444444",
        "44444444"},
       kQuadrants, {}, "halves"},
      {{"eeee0000", "eeee0000", "eeee0000", "eeee0000", "00000000", "00000000", "00000000",
        "00000000"},
       kQuadrants, {}, "a quadrant"},
      {kDiagonal, kQuadrants, {}, "the diagonal pair of quadrants"},
      {kDiagonal, kHalves,
       {"00000000", "00000000", "00000000", "00000000", "00000000", "00000000", "00000000",
        "00000000"},
       "without quadrants nothing halves the diagonal: black is nearest"},
      {{"11111111", "11111111", "11111111", "11111111", "44444444", "44444444", "4444444f",
        "44444444"},
       kQuadrants,
       {"11111111", "11111111", "11111111", "11111111", "44444444", "44444444", "44444444",
        "44444444"},
       "a stray third colour is outvoted"},
      {kTopThird, kSextants, {}, "the top third, where the terminal has sextants"},
      {kTopThird, kQuadrants,
       {"22222222", "22222222", "22222222", "22222222", "00000000", "00000000", "00000000",
        "00000000"},
       "the top third as the nearest quadrant symbol"},
      {{"9999aaaa", "9999aaaa", "9999aaaa", "9999aaaa", "9999aaaa", "9999aaaa", "9999aaaa",
        "9999aaaa"},
       kConsole,
       {"99992222", "99992222", "99992222", "99992222", "99992222", "99992222", "99992222",
        "99992222"},
       "console: two bright halves, one as foreground, the other dimmed"},
      {{"44444444", "44444444", "44444444", "44444444", "cccccccc", "cccccccc", "cccccccc",
        "cccccccc"},
       kConsole, {}, "console: the bright part turned foreground"},
      {{"cccccccc", "cccccccc", "cccccccc", "cccccccc", "eeeeeeee", "eeeeeeee", "eeeeeeee",
        "eeeeeeee"},
       kConsole,
       {"66666666", "66666666", "66666666", "66666666", "eeeeeeee", "eeeeeeee", "eeeeeeee",
        "eeeeeeee"},
       "console: two bright parts, the nearer dark colour for the background"},
      {{"dddddddd", "dddddddd", "dddddddd", "dddddddd", "dddddddd", "dddddddd", "dddddddd",
        "dddddddd"},
       kConsole, {}, "console: a bright colour alone"},
  };
  for (const CellCase& c : cases) {
    const TermCell cell = renderRows(c.rows, c.traits);
    const std::vector<std::string>& expected = c.expected.empty() ? c.rows : c.expected;
    const std::vector<std::string> shown = appearance(cell);
    EXPECT_EQ(shown, expected) << c.what << " (" << describe(cell) << ")\n"
                               << painter_test::sideBySide(expected, shown);
    if (c.traits.linux_console && cell.symbol != U'\u2588') {
      EXPECT_LT(cell.background, 8) << c.what << ": the console has dark backgrounds only";
    }
  }
}

TEST(RenderPixelCell, SextantsOnlyWhereTheTerminalHasThem) {
  const std::vector<std::string> top_third = {"22222222", "22222222", "22222222", "00000000",
                                              "00000000", "00000000", "00000000", "00000000"};
  EXPECT_EQ(renderRows(top_third, {.sextants = true}).symbol, U'\U0001FB02');
  EXPECT_EQ(renderRows(top_third, {}).symbol, U'\u2580');
}

// The glyph of `code` in `foreground` on `background` at 0-based cell (row, column).
void paintGlyph(Framebuffer& pixels, int row, int column, std::uint8_t code, int foreground,
                int background) {
  const CellMask mask = maskOf(glyphFor(code));
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const bool lit = ((mask >> (63 - (y * 8 + x))) & 1) != 0;
      pixels.set(column * 8 + x, row * 8 + y,
                 static_cast<std::uint8_t>(lit ? foreground : background));
    }
  }
}

TEST(RenderPixelCell, AGlyphInTwoColoursIsItsCharacter) {
  struct Case {
    std::uint8_t code;
    int glyph_colour, background;
    TerminalTraits traits;
    TermCell expected;
    const char* what;
  };
  constexpr TerminalTraits kConsole{.quadrants = false, .linux_console = true};
  const Case cases[] = {
      {'A', 14, 0, {}, {U'A', 14, 0}, "yellow on black"},
      {'A', 0, 14, {}, {U'A', 0, 14}, "inverse video"},
      {130, 11, 1, {}, {U'\u00E9', 11, 1}, "beyond ASCII"},
      {205, 15, 0, {}, {U'\u2550', 15, 0}, "a line character"},
      {177, 7, 1, {}, {U'\u2592', 7, 1}, "a shade"},
      {'A', 15, 9, kConsole, {U'A', 15, 1}, "console: text on a bright background, dimmed"},
      {177, 7, 1, kConsole, {U'\u2592', 7, 1}, "console: the shade from its patterns"},
  };
  for (const Case& c : cases) {
    Framebuffer pixels;
    paintGlyph(pixels, 2, 3, c.code, c.glyph_colour, c.background);
    EXPECT_EQ(describe(renderPixelCell(pixels, 2, 3, c.traits)), describe(c.expected)) << c.what;
  }
}

TEST(RenderPixelCell, OnTheConsoleOnlyItsFontsSymbolsAndDarkBackgrounds) {
  const std::u32string allowed = U" \u2580\u2584\u258C\u2590\u2588\u2591\u2592\u2593";
  constexpr TerminalTraits kConsole{.quadrants = false, .linux_console = true};
  Framebuffer pixels;
  // Every code of the character set in every colour, on bright backgrounds too.
  for (int code = 0; code < 256; ++code) {
    const int row = code / 80, column = code % 80;
    paintGlyph(pixels, row, column, static_cast<std::uint8_t>(code), code % 16, 8 + code % 8);
  }
  for (int code = 0; code < 256; ++code) {
    const TermCell cell = renderPixelCell(pixels, code / 80, code % 80, kConsole);
    const bool ascii = cell.symbol > U' ' && cell.symbol < 0x7F;
    EXPECT_TRUE(ascii || allowed.find(cell.symbol) != std::u32string::npos)
        << "code " << code << " gave " << describe(cell);
    if (cell.symbol != U'\u2588') {
      EXPECT_LT(cell.background, 8) << "code " << code;
    }
  }
}

TEST(ColourParameters, ThePaletteOnEachKindOfTerminal) {
  struct Case {
    std::uint8_t colour;
    bool background;
    TerminalTraits traits;
    const char* expected;
  };
  constexpr TerminalTraits kAnsi{};
  constexpr TerminalTraits kTrue{.colours = ColourDepth::TrueColour};
  constexpr TerminalTraits kConsole{.quadrants = false, .linux_console = true};
  const Case cases[] = {
      {0, false, kAnsi, "30"},  {1, false, kAnsi, "34"},  {2, false, kAnsi, "32"},
      {3, false, kAnsi, "36"},  {4, false, kAnsi, "31"},  {5, false, kAnsi, "35"},
      {6, false, kAnsi, "33"},  {7, false, kAnsi, "37"},  {8, false, kAnsi, "90"},
      {9, false, kAnsi, "94"},  {12, false, kAnsi, "91"}, {14, false, kAnsi, "93"},
      {15, false, kAnsi, "97"}, {1, true, kAnsi, "44"},   {6, true, kAnsi, "43"},
      {13, true, kAnsi, "105"}, {kTerminalColour, false, kAnsi, "39"},
      {kTerminalColour, true, kAnsi, "49"},
      {6, false, kTrue, "38;2;170;85;0"},     // brown, not dark yellow
      {8, true, kTrue, "48;2;85;85;85"},      // dark grey
      {14, false, kTrue, "38;2;255;255;85"},
      {14, false, kConsole, "1;33"},          // bright by bold
      {6, false, kConsole, "22;33"},          // and bold taken away again
      {4, true, kConsole, "41"},
      {kTerminalColour, false, kConsole, "22;39"},  // the console's own colour, not bold
  };
  for (const Case& c : cases) {
    EXPECT_EQ(colourParameters(c.colour, c.background, c.traits), c.expected)
        << "colour " << int{c.colour} << (c.background ? " as background" : "");
  }
}

class CellScreenTest : public ::testing::Test {
 protected:
  CellGrid blackGrid() const {
    CellGrid grid;
    grid.fill(TermCell{U' ', 0, 0});
    return grid;
  }
  // The bytes of an update after the first, full one.
  std::string change(const CellGrid& before, const CellGrid& after) {
    std::string ignored;
    screen_.update(before, ignored);
    std::string bytes;
    screen_.update(after, bytes);
    return visible(bytes);
  }
  CellScreen screen_{TerminalTraits{}};
};

TEST_F(CellScreenTest, TheFirstUpdateClearsAndWritesEveryCell) {
  std::string bytes;
  screen_.update(blackGrid(), bytes);
  const std::string start = "\x1b[0m\x1b[2J\x1b[H\x1b[40m   ";
  EXPECT_EQ(visible(bytes.substr(0, start.size())), visible(start));
  EXPECT_EQ(bytes.size(), std::string("\x1b[0m\x1b[2J\x1b[H\x1b[40m").size() + 80 +
                              24 * (std::string("\x1b[2H").size() + 80) + 16)
      << "one cursor move a row (rows 10 to 25 take two digits), one colour change in all";
}

TEST_F(CellScreenTest, NothingChangedSendsNothing) {
  EXPECT_EQ(change(blackGrid(), blackGrid()), "");
}

TEST_F(CellScreenTest, OneChangedCellIsOneCursorMoveAndTheCell) {
  CellGrid after = blackGrid();
  after[cellIndexOf(5, 10)] = {U'A', 15, 0};
  EXPECT_EQ(change(blackGrid(), after), "\\e[6;11H\\e[97mA");
}

TEST_F(CellScreenTest, AShortGapIsRewrittenRatherThanJumped) {
  CellGrid after = blackGrid();
  after[cellIndexOf(0, 2)] = {U'A', 15, 0};
  after[cellIndexOf(0, 5)] = {U'B', 15, 0};
  after[cellIndexOf(0, 60)] = {U'C', 15, 0};
  EXPECT_EQ(change(blackGrid(), after), "\\e[1;3H\\e[97mA  B\\e[1;61HC");
}

TEST_F(CellScreenTest, ColoursAreSentOnlyWhenTheyChange) {
  CellGrid after = blackGrid();
  after[cellIndexOf(24, 0)] = {U'\u2580', 1, 4};
  after[cellIndexOf(24, 1)] = {U'\u2580', 1, 4};
  after[cellIndexOf(24, 2)] = {U' ', 4, 4};
  after[cellIndexOf(24, 3)] = {U'x', 1, 0};
  EXPECT_EQ(change(blackGrid(), after), "\\e[25H\\e[34;41m\u2580\u2580 \\e[40mx");
}

TEST_F(CellScreenTest, AfterInvalidatingEverythingIsWrittenAgain) {
  std::string first;
  screen_.update(blackGrid(), first);
  screen_.invalidate();
  std::string again;
  screen_.update(blackGrid(), again);
  EXPECT_EQ(visible(again), visible(first));
}

TEST_F(CellScreenTest, OnlyTheCellsWhosePixelsChangedAreSent) {
  Framebuffer pixels;
  std::string ignored;
  screen_.update(pixels, ignored);
  // A lit entry cell, x 286-294 and y 119-127: it touches four terminal cells, and only the one
  // it mostly covers turns green.
  for (int y = 119; y <= 127; ++y) {
    for (int x = 286; x <= 294; ++x) pixels.set(x, y, 10);
  }
  std::string bytes;
  screen_.update(pixels, bytes);
  EXPECT_EQ(visible(bytes), "\\e[16;37H\\e[102m ");
  // A change elsewhere leaves the cells already sent alone.
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 8; ++x) pixels.set(x, y, 15);
  }
  bytes.clear();
  screen_.update(pixels, bytes);
  EXPECT_EQ(visible(bytes), "\\e[H\\e[97;40m\u2580");
}

TEST(TextScreenCells, TheStartModeKeepsTheTerminalsColours) {
  TextScreen text;
  text.clear();
  text.paintCell(1, 1, 'H', 7);
  text.paintCell(4, 25, 'T', 10);
  text.paintCell(4, 26, 'x', 0);
  text.paintCell(4, 27, 130, 7);
  const CellGrid grid = textScreenCells(text);
  EXPECT_EQ(describe(grid[cellIndexOf(0, 0)]), describe({U'H', kTerminalColour, kTerminalColour}))
      << "the usual grey is the terminal's own text colour";
  EXPECT_EQ(describe(grid[cellIndexOf(3, 24)]), describe({U'T', 10, kTerminalColour}));
  EXPECT_EQ(describe(grid[cellIndexOf(3, 25)]), describe(TermCell{}))
      << "black text is as invisible as on the PC";
  EXPECT_EQ(describe(grid[cellIndexOf(3, 26)]),
            describe({U'\u00E9', kTerminalColour, kTerminalColour}));
  EXPECT_EQ(describe(grid[cellIndexOf(24, 79)]), describe(TermCell{}));
}

}  // namespace
}  // namespace vesto
