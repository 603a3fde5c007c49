// The terminal renderer as tables: cells drawn as rows of palette digits and what the terminal
// must then show for them on each kind of terminal, pixel by pixel (the symbols' shapes from the
// model terminal's own table); text found through a third colour; lines kept at a cell's edge;
// and the colour codes of the palette.
#include "platform/terminal/terminal_cells.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/screen/font.h"
#include "platform/screen/text_screen.h"
#include "platform/terminal/block_symbols.h"
#include "tests/platform/screen/painter_test_support.h"
#include "tests/support/model_terminal.h"

namespace vesto {
namespace {

using painter_test::paintRows;

// Turns a cell into text, so that a failed comparison prints symbol and colours readably instead
// of raw bytes.
std::string describe(const TermCell& cell) { return testing::describeCell(cell); }

// The 8 x 8 picture a terminal shows for a cell, as rows of palette digits: block symbols by
// their shapes, characters by the font's glyphs.
std::vector<std::string> appearance(const TermCell& cell) {
  // The model terminal's table of shapes is asked first, and only a symbol without a shape there
  // is looked for among the 256 character codes, ending at the first that maps to it. The expected
  // picture therefore does not rest on the renderer's own block patterns.
  static constexpr char kDigits[] = "0123456789abcdef";
  std::optional<CellMask> shape = testing::blockShape(cell.symbol);
  for (int code = 0; !shape && code < 256; ++code) {
    const auto pc = static_cast<std::uint8_t>(code);
    if (unicodeFor(pc) == cell.symbol) shape = maskOf(glyphFor(pc));
  }
  // One row instead of eight can equal no expected picture, so a symbol that is neither block nor
  // character fails the comparison with a readable reason.
  if (!shape) return {"unknown symbol"};
  std::vector<std::string> rows;
  for (int y = 0; y < 8; ++y) {
    std::string row;
    for (int x = 0; x < 8; ++x) {
      // A mask holds the cell row by row from its highest bit: bit 63 is the top-left pixel, bit
      // 56 the top-right one (y 0, x 7) and bit 0 the bottom-right one.
      const bool lit = ((*shape >> (63 - (y * 8 + x))) & 1) != 0;
      // The low four bits keep the index within the sixteen digits whatever value the colour has.
      row += kDigits[(lit ? cell.foreground : cell.background) & 0x0F];
    }
    rows.push_back(row);
  }
  return rows;
}

// Takes the same way as a real frame: the rows are painted into a fresh framebuffer, so nothing of
// an earlier case is left, and one cell is rendered from it.
TermCell renderRows(const std::vector<std::string>& rows, const TerminalTraits& traits) {
  Framebuffer pixels;
  // The cell lies off the diagonal on purpose of the check: if row and column were exchanged, the
  // unpainted cell at row 1, column 2 would be rendered and the case would fail.
  paintRows(pixels, 8, 16, rows);  // the cell at row 2, column 1
  return renderPixelCell(pixels, 2, 1, traits);
}

// Eight rows of one pattern of columns, or rows given one digit each.
std::vector<std::string> columns(const std::string& row) { return std::vector<std::string>(8, row); }
// Each digit becomes a row of eight: "11114444" gives four rows "11111111" over four rows
// "44444444". The count comes before the character in the string's constructor.
std::vector<std::string> rowsOf(const std::string& digits) {
  std::vector<std::string> rows;
  for (char digit : digits) rows.emplace_back(8, digit);
  return rows;
}

// One line of a table for expectShown. Leaving `expected` empty demands an exact picture; filling
// it states which loss or shift of pixels is accepted.
struct CellCase {
  std::vector<std::string> rows;      // 8 rows of 8 palette digits
  TerminalTraits traits;
  std::vector<std::string> expected;  // what the terminal shows; empty: exactly the rows
  const char* what;
};

// Compares pictures, not cells, so any symbol and colours that look right pass: an upper half in 1
// on 4 is the same as a lower half in 4 on 1. Tests that need a certain symbol compare the
// described cell instead.
void expectShown(const CellCase& c) {
  const TermCell cell = renderRows(c.rows, c.traits);
  const std::vector<std::string>& expected = c.expected.empty() ? c.rows : c.expected;
  const std::vector<std::string> shown = appearance(cell);
  EXPECT_EQ(shown, expected) << c.what << " (" << describe(cell) << ")\n"
                             << painter_test::sideBySide(expected, shown);
  // A full block covers its whole cell, so its background is never seen and may hold any value;
  // with every other symbol a console background must be one of the colours 0 to 7.
  if (c.traits.linux_console && cell.symbol != U'\u2588') {
    EXPECT_LT(cell.background, 8) << c.what << ": the console has dark backgrounds only";
  }
}

constexpr TerminalTraits kQuadrants{};
constexpr TerminalTraits kHalves{.quadrants = false};
constexpr TerminalTraits kSextants{.sextants = true};
constexpr TerminalTraits kConsole{.quadrants = false, .linux_console = true};

TEST(RenderPixelCell, BlocksAndColoursClosestToTheCell) {
  // Shared by two cases: with quadrants it is drawn exactly, while any half block, like any single
  // colour, gets 32 of its 64 pixels wrong.
  const std::vector<std::string> kDiagonal = {"eeee0000", "eeee0000", "eeee0000", "eeee0000",
                                              "0000eeee", "0000eeee", "0000eeee", "0000eeee"};
  // The expected rows follow from counting wrong pixels. For the console's top third, an upper
  // half colours one row too many, 8 pixels, where plain black would lose three rows, 24 pixels.
  // For "cccceeee" the background is not simply 12 - 8 = 4: bright red (255,85,85) differs from
  // brown (170,85,0) in two channels, but from red (170,0,0) in all three.
  const CellCase cases[] = {
      {rowsOf("55555555"), kQuadrants, {}, "one colour"},
      {rowsOf("11114444"), kQuadrants, {}, "halves"},
      {{"eeee0000", "eeee0000", "eeee0000", "eeee0000", "00000000", "00000000", "00000000",
        "00000000"},
       kQuadrants, {}, "a quadrant"},
      {kDiagonal, kQuadrants, {}, "the diagonal pair of quadrants"},
      {kDiagonal, kHalves, rowsOf("00000000"),
       "without quadrants nothing halves the diagonal: black is nearest"},
      {{"11111111", "11111111", "11111111", "11111111", "44444444", "44444444", "4444444f",
        "44444444"},
       kQuadrants, rowsOf("11114444"), "a stray third colour is outvoted"},
      {{"22220000", "22220000", "22220000", "00000000", "00000000", "00000000", "00000000",
        "00000000"},
       kSextants, {}, "the top-left sextant, where the terminal has sextants"},
      {rowsOf("22200000"), kSextants, {}, "the top third: three eighths, on a sextant terminal too"},
      {rowsOf("22200000"), kQuadrants, {}, "the top third: three eighths"},
      {rowsOf("22200000"), kConsole, rowsOf("22220000"), "the console: the top third as a half"},
      {rowsOf("e1111111"), kQuadrants, {}, "a one-pixel line at the top edge: the upper eighth"},
      {columns("11111133"), kQuadrants, {}, "two pixels at the right edge: the right quarter"},
      {rowsOf("e1111111"), kConsole, rowsOf("11111111"), "the console has no eighths: the line is lost"},
      {columns("9999aaaa"), kConsole, columns("99992222"),
       "console: two bright halves, one as foreground, the other dimmed"},
      {rowsOf("4444cccc"), kConsole, {}, "console: the bright part turned foreground"},
      {rowsOf("cccceeee"), kConsole, rowsOf("6666eeee"),
       "console: two bright parts, the nearer dark colour for the background"},
      {rowsOf("dddddddd"), kConsole, {}, "console: a bright colour alone"},
  };
  for (const CellCase& c : cases) expectShown(c);
}

// Every shape the terminal draws, in two colours, is drawn exactly, in both orientations (the
// shape in the first colour and in the second): nothing of it may be lost on the way to the
// symbol, whichever path of the renderer finds it.
TEST(RenderPixelCell, EveryShapeOfTheTerminalInTwoColoursIsDrawnExactly) {
  struct Pair {
    std::uint8_t inside, outside;
  };
  // Dark pairs for the console, whose backgrounds are dark; bright ones besides elsewhere.
  const Pair dark[] = {{1, 4}, {0, 7}, {6, 2}};
  // These stay off the console, where a bright background would be replaced by a dark one and the
  // picture could no longer equal its rows.
  const Pair bright[] = {{14, 5}, {15, 0}, {9, 12}, {8, 1}};
  const TerminalTraits variants[] = {kQuadrants, kHalves, kSextants, kConsole};
  static constexpr char kDigits[] = "0123456789abcdef";
  for (const TerminalTraits& traits : variants) {
    std::vector<Pair> pairs(std::begin(dark), std::end(dark));
    if (!traits.linux_console) pairs.insert(pairs.end(), std::begin(bright), std::end(bright));
    // The patterns come from the renderer's table, but expectShown reads the resulting symbol
    // through the model terminal's shapes, so a pattern listed under the wrong symbol shows up as
    // a different picture.
    for (const BlockPattern& pattern : blockPatternsFor(traits)) {
      // An empty or full mask would paint only one of the two colours, which is not the case
      // tested here.
      if (pattern.mask == 0 || pattern.mask == ~CellMask{0}) continue;
      for (const Pair& pair : pairs) {
        for (const bool swapped : {false, true}) {
          std::vector<std::string> rows;
          for (int y = 0; y < 8; ++y) {
            std::string row;
            for (int x = 0; x < 8; ++x) {
              const bool inside = ((pattern.mask >> (63 - (y * 8 + x))) & 1) != 0;
              // The inequality acts as an exclusive or: with `swapped` set, pixels inside the
              // shape get the outside colour and the others the inside colour.
              row += kDigits[inside != swapped ? pair.inside : pair.outside];
            }
            rows.push_back(row);
          }
          expectShown({rows, traits, {}, "a shape of the terminal in two colours"});
        }
      }
    }
  }
}

// A line one stripe wide between others is drawn near its place whatever the least error: at an
// edge as an eighth block, through the middle as a light box-drawing line (drawn here as the
// font's), or exactly where the terminal draws the one-eighth blocks itself; a line darker than
// both its sides, an outline, and lines of two or three stripes, which the least-error choice
// would lose, go to the nearer edge of the cell in their own width.
TEST(RenderPixelCell, ALineOfStripesIsKeptNearItsPlace) {
  const CellCase cases[] = {
      {columns("00000600"), kQuadrants, columns("00066000"),
       "an entry box's side, two pixels from the right edge: through the middle"},
      {columns("00000600"), kSextants, {}, "the same where one-eighth blocks are drawn: exactly"},
      {rowsOf("00000600"), kSextants, {}, "a lying line, exactly"},
      {columns("06000000"), kQuadrants, columns("60000000"), "one pixel from the left edge"},
      {columns("00060000"), kQuadrants, columns("00066000"), "three from the left: the middle"},
      {columns("a6aaaaaa"), kQuadrants, columns("6aaaaaaa"), "between two lit entry cells"},
      {columns("aaa60000"), kQuadrants, columns("00066000"),
       "between a lit and an unlit cell: the cell is the darker side, no fill crosses the line"},
      {columns("00000600"), kHalves, columns("00066000"), "without quadrants as well"},
      {rowsOf("00ffdddd"), kQuadrants, rowsOf("ffdddddd"),
       "the plate's white edge over its black surround (a half block's glyph in three colours "
       "is drawn as blocks, not as text)"},
      {columns("ddd0e000"), kQuadrants, columns("000ee000"),
       "the panel's yellow frame beside its black gap: through the middle, on the panel's black"},
      {rowsOf("ddddd0e0"), kQuadrants, rowsOf("ddddddde"), "the frame's top: at the bottom edge"},
      {columns("dd088888"), kQuadrants, columns("08888888"),
       "a keyhole's black outline between the plate and its grey: an outline, to the edge"},
      {columns("00000600"), kConsole, columns("00000000"), "the console has no eighths to keep it with"},
      {columns("00066660"), kQuadrants, columns("00066666"),
       "four stripes are no line: the least error, which loses the last black column"},
  };
  for (const CellCase& c : cases) expectShown(c);
}

// Where lines meet, turn or stand too close for two colours a cell, what the cells show: a
// fixture of cells painted at (2, 1), (2, 2) beside it and (3, 1), (3, 2) below them (a digit
// string of one row stands for eight such rows), and what the terminal shows at (2, 1) and (3, 1).
struct NeighbourCase {
  std::vector<std::string> upper, beside, lower, lower_beside;
  std::vector<std::string> upper_shown, lower_shown;  // empty: as painted
  const char* what;
};

std::vector<std::string> cellRows(const std::vector<std::string>& rows) {
  return rows.size() == 1 ? rowsOf(rows[0]) : rows;
}

TEST(RenderPixelCell, LinesThatMeetOrStandCloseAreDrawnSoThatTheyMeetAndStayApart) {
  const std::vector<std::string> kBoxBottom = {"66666666", "00000000", "eeeeeeee", "dddddddd",
                                               "dddddddd", "dddddddd", "dddddddd", "dddddddd"};
  const std::vector<std::string> kBlack = {"00000000"}, kMagenta = {"dddddddd"};
  const NeighbourCase cases[] = {
      {{"00000000", "00000000", "0000ffff", "0000ffff", "0000ffdd", "0000ffdd", "0000ffdd",
        "0000ffdd"},
       {"00000000", "00000000", "ffffffff", "ffffffff", "dddddddd", "dddddddd", "dddddddd",
        "dddddddd"},
       columns("0000ffdd"), kMagenta, columns("000000ff"), columns("000000ff"),
       "the plate's corner: drawn as its side, which meets its top as the cell beside draws it"},
      {{"dddddddd", "dddddddd", "dddddddd", "dddddddd", "dddddddd", "ddd00000", "ddd0eeee",
        "ddd0e000"},
       {"dddddddd", "dddddddd", "dddddddd", "dddddddd", "dddddddd", "00000000", "eeeeeeee",
        "00000000"},
       columns("ddd0e000"), kBlack,
       {"dddddddd", "dddddddd", "dddddddd", "dddddddd", "dddddddd", "dddddddd", "dddddddd",
        "eeeeeeee"},
       columns("000ee000"),
       "the panel's corner: its top at the cell's bottom meets its side through the middle, and "
       "no black block stands outside it"},
      {{"00000000", "00000000", "00000000", "00000000", "00000000", "00000000", "66666666",
        "00000006"},
       kBlack, columns("00000006"), kBlack,
       {"00000000", "00000000", "00000000", "00000000", "00000000", "00000000", "00000000",
        "66666666"},
       {},
       "the boxes' top, crossed by a side: drawn as the top is drawn all along"},
      {kBoxBottom, kBoxBottom, kMagenta, kMagenta,
       {"66666666", "00000000", "00000000", "00000000", "00000000", "00000000", "00000000",
        "00000000"},
       {"eeeeeeee", "dddddddd", "dddddddd", "dddddddd", "dddddddd", "dddddddd", "dddddddd",
        "dddddddd"},
       "the boxes' bottom a pixel above the frame: the frame goes to the cell below, on the "
       "plate, and the panel's black keeps them apart"},
      {kBoxBottom, kBoxBottom, kMagenta, {"dddddddd", "dddddddd", "dddddddd", "dddddddd",
                                         "dddddddd", "dddddddd", "dddddddd", "00000000"},
       {"00000000", "00000000", "00000000", "00000000", "eeeeeeee", "00000000", "00000000",
        "00000000"},
       {},
       "the same where the cell below the one beside it is no plate: the frame is moved whole "
       "or not at all; left where it is, the frame is the line kept, through the middle"},
      {{"dddddddd", "dddddddd", "dddddddd", "dddddddd", "dddddddd", "00000000", "88888888",
        "88888888"},
       kMagenta, {"88888888"}, kMagenta,
       {"dddddddd", "dddddddd", "dddddddd", "dddddddd", "dddddddd", "dddddddd", "dddddddd",
        "00000000"},
       {},
       "an outline above one colour hands nothing down (a keyhole's top): its grey below stays"},
  };
  for (const NeighbourCase& c : cases) {
    Framebuffer pixels;
    paintRows(pixels, 8, 16, cellRows(c.upper));
    paintRows(pixels, 16, 16, cellRows(c.beside));
    paintRows(pixels, 8, 24, cellRows(c.lower));
    paintRows(pixels, 16, 24, cellRows(c.lower_beside));
    const std::vector<std::string> upper_wanted =
        c.upper_shown.empty() ? cellRows(c.upper) : c.upper_shown;
    const std::vector<std::string> lower_wanted =
        c.lower_shown.empty() ? cellRows(c.lower) : c.lower_shown;
    const std::vector<std::string> upper = appearance(renderPixelCell(pixels, 2, 1, kQuadrants));
    const std::vector<std::string> lower = appearance(renderPixelCell(pixels, 3, 1, kQuadrants));
    EXPECT_EQ(upper, upper_wanted) << c.what << ", the upper cell\n"
                                   << painter_test::sideBySide(upper_wanted, upper);
    EXPECT_EQ(lower, lower_wanted) << c.what << ", the lower cell\n"
                                   << painter_test::sideBySide(lower_wanted, lower);
  }
}

// The glyph of `code` in `foreground` on `background` at 0-based cell (row, column).
void paintGlyph(Framebuffer& pixels, int row, int column, std::uint8_t code, int foreground,
                int background) {
  // Uses the same glyph masks by which appearance() recognises characters. All 64 pixels are
  // written, so whatever the cell held before does not matter.
  const CellMask mask = maskOf(glyphFor(code));
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const bool lit = ((mask >> (63 - (y * 8 + x))) & 1) != 0;
      pixels.set(column * 8 + x, row * 8 + y,
                 static_cast<std::uint8_t>(lit ? foreground : background));
    }
  }
}

// Here the cell itself is compared, because a picture could not tell which colour is the
// foreground: inverse video must come out as the letter in 0 on 14, with the letter's own symbol.
TEST(RenderPixelCell, AGlyphInTwoColoursIsItsCharacter) {
  struct Case {
    std::uint8_t code;
    int glyph_colour, background;
    TerminalTraits traits;
    TermCell expected;
    const char* what;
  };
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
  Framebuffer pixels;
  // Every code of the character set in every colour, on bright backgrounds too.
  for (int code = 0; code < 256; ++code) {
    // The codes fill the first rows of the screen in reading order: code 200 stands at row 2,
    // column 40, and the last, 255, at row 3, column 15.
    const int row = code / 80, column = code % 80;
    // Code 65 is drawn in 1 on 9. Where code % 16 is 8 or more both colours coincide, as for code
    // 200 with 8 on 8, so those cells are one solid bright colour, which the console can show only
    // as a full block.
    paintGlyph(pixels, row, column, static_cast<std::uint8_t>(code), code % 16, 8 + code % 8);
  }
  for (int code = 0; code < 256; ++code) {
    const TermCell cell = renderPixelCell(pixels, code / 80, code % 80, kConsole);
    // The space is left out here because it is in the list of allowed symbols; 0x7F is no
    // printable character.
    const bool ascii = cell.symbol > U' ' && cell.symbol < 0x7F;
    EXPECT_TRUE(ascii || allowed.find(cell.symbol) != std::u32string::npos)
        << "code " << code << " gave " << describe(cell);
    if (cell.symbol != U'\u2588') {
      EXPECT_LT(cell.background, 8) << "code " << code;
    }
  }
}

// The third colour counts as background, and the commonest colour outside the letter wins: the O
// has 30 white pixels, 19 magenta and 15 black, so its black counter is expected in magenta.
TEST(RenderPixelCell, AGlyphThroughAThirdColourIsStillItsCharacter) {
  // The manager's title: white letters whose counters the magenta flood of the bar never reached.
  const CellCase cases[] = {
      {{"5fffff55", "ff000ff5", "ff000ff5", "ff000ff5", "ff000ff5", "ff000ff5", "5fffff55",
        "55555555"},
       kQuadrants,
       {"5fffff55", "ff555ff5", "ff555ff5", "ff555ff5", "ff555ff5", "ff555ff5", "5fffff55",
        "55555555"},
       "the title's O: white on the magenta most of its other pixels are"},
      {{"55fff555", "5ff0ff55", "ff000ff5", "fffffff5", "ff555ff5", "ff555ff5", "ff555ff5",
        "55555555"},
       kQuadrants,
       {"55fff555", "5ff5ff55", "ff555ff5", "fffffff5", "ff555ff5", "ff555ff5", "ff555ff5",
        "55555555"},
       "the title's A"},
      {{"55fff555", "5ff0ff55", "ff000ff5", "fffffff5", "ff555ff5", "ff555ff5", "ff555ff5",
        "55555555"},
       kConsole,
       {"55fff555", "5ff5ff55", "ff555ff5", "fffffff5", "ff555ff5", "ff555ff5", "ff555ff5",
        "55555555"},
       "the title's A on the console"},
      {{"ddfffddd", "dff0ffdd", "ff000ffd", "fffffffd", "ffdddffd", "ffdddffd", "ffdddffd",
        "dddddddd"},
       kConsole,
       {"55fff555", "5ff5ff55", "ff555ff5", "fffffff5", "ff555ff5", "ff555ff5", "ff555ff5",
        "55555555"},
       "on the console the bright background is dimmed"},
      {{"11eee111", "1ee1ee11", "ee111ee1", "eeeeeee1", "ee111ee1", "ee111ff1", "ee111ff1",
        "11111111"},
       kQuadrants,
       {"11eee111", "1ee1ee11", "ee111ee1", "eeeeeee1", "ee111ee1", "ee111ee1", "ee111ee1",
        "11111111"},
       "the glyph's complement in one colour: the letter in the colour most of the rest is"},
  };
  // In the last case the letter itself has two colours, 26 pixels of e against 4 of f, and is
  // expected wholly in e.
  for (const CellCase& c : cases) expectShown(c);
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
  // The palette has blue in bit 0 and red in bit 2, the terminal codes the reverse: 6 is binary
  // 110, becomes 011 and so 33. Bright colours count from 90 and backgrounds add 10, so 13 as a
  // background is 90 + 5 + 10 = 105. On the console bold stays in force until taken away, hence
  // the 22 before a dark foreground.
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
    // The colour is an eight-bit type that a stream would print as a character; the conversion to
    // int prints its number.
    EXPECT_EQ(colourParameters(c.colour, c.background, c.traits), c.expected)
        << "colour " << int{c.colour} << (c.background ? " as background" : "");
  }
}
// The text screen counts rows and columns from 1 and the grid from 0, so what is painted at (4,
// 25) is looked up at (3, 24).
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
  // The last corner was never painted, so clearing must have left it the default blank cell, with
  // no colour of its own.
  EXPECT_EQ(describe(grid[cellIndexOf(24, 79)]), describe(TermCell{}));
}


}  // namespace
}  // namespace vesto
