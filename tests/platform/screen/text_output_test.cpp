// Tests of text output on the graphics cells: the window, position and clamping rules, wrapping
// and clipping at the window's edge, scrolling, and the console writing over the whole screen
// from where outText left the shared cursor. Screens are compared as their 80 x 25 text.
#include "platform/screen/text_output.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/screen/font.h"
#include "platform/display/screen_dump.h"
#include "platform/screen/text_screen.h"

namespace vesto {
namespace {

// Writes through a TextOutput onto GraphicsCells over a Framebuffer, reads the pixels back as text
// with describeScreen and compares that with an ExpectedScreen built by hand. Two writers share
// one cursor: outText keeps to the window and follows the wrap setting, while consoleWrite uses
// the whole screen and ignores the window. Rows and columns count from 1, and a filled line leaves
// the cursor one column past its edge; the wrap happens only when another character comes. Where
// colours or glyph shapes matter, pixels are compared instead of text.
constexpr char kHexDigits[] = "0123456789ABCDEF";

// The text of a screen built line by line: blank, or filled, with ASCII text placed on it.
class ExpectedScreen {
 public:
  explicit ExpectedScreen(char fill = ' ') : lines_(kTextRows, std::string(kTextColumns, fill)) {}
  // Takes the same 1-based row and column as TextOutput and returns the object for chaining; a
  // later put overwrites an earlier one. The text must fit in the row, because replace would
  // lengthen the line past 80 characters and the comparison would then fail.
  ExpectedScreen& put(int row, int column, const std::string& text) {
    lines_[static_cast<std::size_t>(row - 1)].replace(static_cast<std::size_t>(column - 1),
                                                      text.size(), text);
    return *this;
  }
  std::string text() const {
    std::string screen;
    // The last line gets a line end too, which has to match the layout describeScreen returns.
    for (const std::string& line : lines_) screen += line + "\n";
    return screen;
  }

 private:
  std::vector<std::string> lines_;
};

// A screen position counted from 1. The column may be one past the edge, such as 81, after a line
// has been filled. The output operator below lets GoogleTest print it in failure messages.
struct Cursor {
  int row, column;
  bool operator==(const Cursor&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Cursor& cursor) {
  return out << "(" << cursor.row << "," << cursor.column << ")";
}

// Pixels as rows of palette digits, one line per pixel row.
std::string pixelRows(const Framebuffer& pixels, int left_x, int top_y, int width, int height) {
  // Bounds are not checked here, so callers must ask for a region that lies on the screen.
  std::string rows;
  for (int y = top_y; y < top_y + height; ++y) {
    for (int x = left_x; x < left_x + width; ++x) rows += kHexDigits[pixels.at(x, y) & 0x0F];
    rows += '\n';
  }
  return rows;
}

// Text output on the graphics screen, counting bells.
class TextOutputTest : public ::testing::Test {
 protected:
  std::string screen() const { return describeScreen(pixels_); }
  Cursor cursor() const { return {output_.cursorRow(), output_.cursorColumn()}; }
  // Every cell of the screen a "#", the cursor back at (1,1).
  void fillScreen() {
    // Exactly 25 x 80 = 2000 characters. The last one leaves the cursor behind column 80 without
    // wrapping, so the screen does not scroll and no row is left blank. The reset then also
    // restores the full window and white, but not the wrap setting.
    output_.consoleWrite(std::string(kTextRows * kTextColumns, '#'));
    output_.reset();
  }

  // The order of these members matters: cells_ is built on pixels_ and output_ on cells_, and the
  // bell callback counts in bells_.
  Framebuffer pixels_;
  GraphicsCells cells_{pixels_};
  int bells_ = 0;
  TextOutput output_{cells_, [this] { ++bells_; }};
};

// ---- Window and position ---------------------------------------------------------------------

TEST_F(TextOutputTest, TheServicesTitleSlidesInFromTheRightWithWrapOff) {
  output_.setPosition(10, 1);
  output_.consoleWrite(std::string(kTextColumns, '.'));  // row 10 shows what is overwritten
  // The window is 47 - 30 + 1 = 18 columns wide, just the length of the title, so the last step
  // shows it whole.
  output_.setWindow(10, 30, 10, 47);
  // With wrap on, a title running past the edge of this one-row window would scroll it instead of
  // being cut.
  output_.setWrap(false);
  const std::string title = "WARDSMITH SERVICES";
  for (int k = 18; k >= 1; --k) {
    // Row 10 exceeds the window's single row and is clamped to it, which is row 10 of the screen.
    output_.setPosition(10, k);  // a one-row window: row 10 is its row 1
    output_.outText(title);
    // At window column k there is room for 18 - k + 1 characters: one at k = 18, all 18 at k = 1.
    // Window column k is screen column 29 + k. The dots left of it must stay until the title
    // reaches them.
    const auto shown = static_cast<std::size_t>(19 - k);
    ASSERT_EQ(screen(), ExpectedScreen()
                            .put(10, 1, std::string(kTextColumns, '.'))
                            .put(10, 29 + k, title.substr(0, shown))
                            .text())
        << "after the step at column " << k;
  }
  // One past the window's right edge at 47: the title filled the row and no wrap followed.
  EXPECT_EQ(cursor(), (Cursor{10, 48}));
}

// Positions are relative to the window, so row 2, column 3 in a window starting at (5,10) is (5 +
// 2 - 1, 10 + 3 - 1) = (6,12). Values out of range are moved to the nearest cell of the window,
// for row and column separately.
TEST(TextOutputPosition, SetPositionClampsIntoTheWindow) {
  struct Case {
    CellRect window;
    int row, column;
    Cursor expected;
    const char* why;
  };
  const Case cases[] = {
      {{1, 1, 25, 80}, 1, 0, {1, 1}, "column 0 counts as column 1"},
      {{1, 1, 25, 80}, -4, -9, {1, 1}, "negative values count as 1"},
      {{1, 1, 25, 80}, 30, 100, {25, 80}, "past the screen is the last row and column"},
      {{5, 10, 8, 20}, 1, 1, {5, 10}, "window-relative first cell"},
      {{5, 10, 8, 20}, 2, 3, {6, 12}, "window-relative"},
      {{5, 10, 8, 20}, 4, 11, {8, 20}, "the window's last cell"},
      {{5, 10, 8, 20}, 5, 12, {8, 20}, "one past the window is its last row and column"},
      {{5, 10, 8, 20}, 0, 5, {5, 14}, "row 0 counts as row 1"},
  };
  for (const Case& c : cases) {
    Framebuffer pixels;
    GraphicsCells cells(pixels);
    TextOutput output(cells, {});
    output.setWindow(c.window.top, c.window.left, c.window.bottom, c.window.right);
    output.setPosition(c.row, c.column);
    EXPECT_EQ((Cursor{output.cursorRow(), output.cursorColumn()}), c.expected) << c.why;
    // Drawing proves that the reported cursor is also the cell written to. On the window's last
    // cell the X must not scroll anything, since wrapping waits for the next character.
    output.outText("X");
    EXPECT_EQ(describeScreen(pixels),
              ExpectedScreen().put(c.expected.row, c.expected.column, "X").text())
        << c.why;
  }
}

TEST(TextOutputPosition, SetWindowPutsCornersInOrderAndOnTheScreen) {
  struct Case {
    int row1, column1, row2, column2;
    CellRect expected;
  };
  // Rows and columns are sorted separately and then limited to the screen. For (30,90) and (-2,40)
  // that gives rows -2 to 30, cut to 1 to 25, and columns 40 to 90, cut to 40 to 80. A window
  // entirely off the screen shrinks to the nearest cell and is never empty.
  const Case cases[] = {
      {3, 2, 12, 5, {3, 2, 12, 5}},        // in order already
      {12, 5, 3, 2, {3, 2, 12, 5}},        // corners swapped
      {30, 90, -2, 40, {1, 40, 25, 80}},   // beyond the screen on every side
      {0, 0, 0, 0, {1, 1, 1, 1}},          // nothing on the screen: its first cell
      {26, 81, 26, 81, {25, 80, 25, 80}},  // past the last cell: the last cell
  };
  for (const Case& c : cases) {
    Framebuffer pixels;
    GraphicsCells cells(pixels);
    TextOutput output(cells, {});
    // Puts the cursor somewhere else first, so that its place in the window's first cell
    // afterwards must come from setWindow.
    output.setPosition(7, 7);
    output.setWindow(c.row1, c.column1, c.row2, c.column2);
    EXPECT_EQ(output.window(), c.expected)
        << c.row1 << "," << c.column1 << " - " << c.row2 << "," << c.column2;
    EXPECT_EQ((Cursor{output.cursorRow(), output.cursorColumn()}),
              (Cursor{c.expected.top, c.expected.left}));
  }
}

TEST_F(TextOutputTest, ClearWindowBlanksOnlyTheWindowAndGoesToItsFirstCell) {
  fillScreen();
  output_.setWindow(3, 5, 4, 9);
  // This is screen cell (4,7), away from the first cell, so the cursor check below shows that
  // clearWindow moved it.
  output_.setPosition(2, 3);
  output_.clearWindow();
  EXPECT_EQ(cursor(), (Cursor{3, 5}));
  EXPECT_EQ(screen(), ExpectedScreen('#').put(3, 5, "     ").put(4, 5, "     ").text());
}

TEST_F(TextOutputTest, ResetGivesTheWholeScreenAndWhiteButKeepsWrap) {
  output_.setWindow(5, 5, 6, 6);
  output_.setColor(3);
  output_.setPosition(2, 2);
  output_.setWrap(false);
  output_.reset();
  EXPECT_EQ(output_.window(), (CellRect{1, 1, 25, 80}));
  EXPECT_EQ(cursor(), (Cursor{1, 1}));
  EXPECT_EQ(output_.color(), 15);
  // Leaves room for two characters. A and B fill columns 79 and 80; had reset turned wrap on
  // again, C would appear at the start of row 2.
  output_.setPosition(1, 79);
  output_.outText("ABC");  // wrap is still off: C is dropped
  EXPECT_EQ(screen(), ExpectedScreen().put(1, 79, "AB").text());
}

// ---- outText ---------------------------------------------------------------------------------

TEST_F(TextOutputTest, NewlineAndCarriageReturnGoToTheWindowsLeftColumn) {
  output_.setWindow(3, 5, 6, 15);
  output_.setPosition(2, 3);
  // Starts at screen (4,7). The line end goes to (5,5), the window's left column, and not back to
  // column 7. The carriage return goes to (5,5) again without changing row, so E overwrites C and
  // leaves "ED".
  output_.outText("AB\nCD\rE");
  EXPECT_EQ(screen(), ExpectedScreen().put(4, 7, "AB").put(5, 5, "ED").text());
  EXPECT_EQ(cursor(), (Cursor{5, 6}));
}

TEST_F(TextOutputTest, WrapOnGoesToTheNextRowAndScrollsTheWindowAtItsBottom) {
  fillScreen();
  output_.setWindow(3, 5, 4, 9);
  output_.clearWindow();

  // Fills the window's first row exactly, columns 5 to 9; the wrap is still pending.
  output_.outText("ABCDE");
  EXPECT_EQ(cursor(), (Cursor{3, 10})) << "behind the last cell written, past the edge";
  // F performs the pending wrap to row 4, and FGHIJ fills that row. K wraps again on the bottom
  // row, so the window scrolls: ABCDE is lost, FGHIJ moves up and KLM stands below. The "#" cells
  // around it show that only the window moved.
  output_.outText("FGHIJKLM");
  EXPECT_EQ(screen(), ExpectedScreen('#').put(3, 5, "FGHIJ").put(4, 5, "KLM  ").text());
  EXPECT_EQ(cursor(), (Cursor{4, 8}));

  output_.outText("\nZ");  // a line end on the bottom row scrolls too
  EXPECT_EQ(screen(), ExpectedScreen('#').put(3, 5, "KLM  ").put(4, 5, "Z    ").text());
  EXPECT_EQ(cursor(), (Cursor{4, 6}));
}

TEST_F(TextOutputTest, WrapOffDropsTheCharacterPastTheEdgeAndTheRestOfTheString) {
  output_.setWindow(2, 2, 3, 4);
  output_.setWrap(false);
  // D finds the cursor past the edge and ends the whole call, so neither the line end nor F has an
  // effect and the cursor stays at (2,5).
  output_.outText("ABCDE\nF");  // the line end after the dropped part is dropped too
  EXPECT_EQ(screen(), ExpectedScreen().put(2, 2, "ABC").text());
  EXPECT_EQ(cursor(), (Cursor{2, 5}));

  // The dropping does not outlast one call. The line end is taken this time and goes to (3,2),
  // where GHI fits and JK is dropped.
  output_.outText("\nGHIJK");  // the next string starts from the edge
  EXPECT_EQ(screen(), ExpectedScreen().put(2, 2, "ABC").put(3, 2, "GHI").text());
  EXPECT_EQ(cursor(), (Cursor{3, 5}));
}

TEST(TextOutputClamp, ACursorLeftOutsideTheWindowByTheConsoleIsBroughtBackFirst) {
  struct Case {
    const char* console;
    bool wrap;
    int row, column;  // where the X lands, or row 0 when it is dropped
    const char* why;
  };
  // setWindow puts the cursor at (5,10), and the console then moves it out of the window. The 15
  // digits end behind column 24, so the cursor is taken back to the edge column, 21, and wraps or
  // drops from there. Three line ends lead to (8,1), which becomes (6,10); a carriage return leads
  // to (5,1), which becomes (5,10).
  const Case cases[] = {
      {"123456789012345", true, 6, 10, "right of the window counts as its edge, then wraps"},
      {"123456789012345", false, 0, 0, "right of the window counts as its edge: dropped"},
      {"\n\n\n", true, 6, 10, "below the window is its bottom row, left of it its left"},
      {"\r", true, 5, 10, "left of the window is its left column"},
  };
  for (const Case& c : cases) {
    Framebuffer pixels;
    GraphicsCells cells(pixels);
    TextOutput output(cells, {});
    output.setWindow(5, 10, 6, 20);
    output.setWrap(c.wrap);
    output.consoleWrite(c.console);
    output.outText("X");
    ExpectedScreen expected;
    // Only the digit cases print anything, and their text stays visible past the window's edge at
    // column 20. The other cases just move the cursor.
    if (std::string(c.console).front() == '1') expected.put(5, 10, c.console);
    if (c.row != 0) expected.put(c.row, c.column, "X");
    EXPECT_EQ(describeScreen(pixels), expected.text()) << c.why;
  }
}

TEST_F(TextOutputTest, EveryByteButLineEndsIsAGlyphInTheTextColourOnColourZero) {
  output_.setColor(0x1E);  // colour 14
  EXPECT_EQ(output_.color(), 14);
  std::string all_codes;
  for (int code = 0; code <= 255; ++code) {
    // Leaves 254 codes. Bell, backspace and the zero byte are among them: consoleWrite acts on the
    // first two, but outText has to draw them as glyphs.
    if (code != '\n' && code != '\r') all_codes += static_cast<char>(code);
  }
  output_.outText(all_codes);
  for (std::size_t i = 0; i < all_codes.size(); ++i) {
    const auto code = static_cast<std::uint8_t>(all_codes[i]);
    // The characters run on from (1,1) and wrap after 80, so index i lies in column i % 80 and row
    // i / 80, both counted from 0 here.
    const int left_x = static_cast<int>(i % kTextColumns) * kCellSize;
    const int top_y = static_cast<int>(i / kTextColumns) * kCellSize;
    const CellMask glyph = maskOf(glyphFor(code));
    int wrong_pixels = 0;
    for (int y = 0; y < kCellSize; ++y) {
      for (int x = 0; x < kCellSize; ++x) {
        // Bit 63 of the mask is the top left pixel; the bits go down along each row and then to
        // the next row. Pixel (0,1), the first of the second row, is therefore bit 63 - 8 = 55.
        const bool lit = ((glyph >> (63 - (y * kCellSize + x))) & 1U) != 0;
        // Unlit pixels must be 0, not merely left as they were. Counting gives one failure with a
        // picture per glyph instead of one for each pixel.
        wrong_pixels += pixels_.at(left_x + x, top_y + y) != (lit ? 14 : 0) ? 1 : 0;
      }
    }
    EXPECT_EQ(wrong_pixels, 0) << "code " << int{code} << ":\n"
                               << pixelRows(pixels_, left_x, top_y, kCellSize, kCellSize);
  }
  EXPECT_EQ(cursor(), (Cursor{4, 15})) << "254 cells from (1,1) wrapping at column 80";
}

TEST_F(TextOutputTest, APaintedCellReplacesEveryPixelUnderIt) {
  output_.setColor(9);
  output_.outText(std::string(3, '\xDB'));  // three full blocks
  output_.setPosition(1, 2);
  output_.setColor(12);
  output_.outText("\xDD");  // left half block
  // Starts at pixel x 4, so it shows half of cell 1, all of cell 2 and half of cell 3. The right
  // half of cell 2, x 12 to 15, was 9 and must now be 0, while its neighbours keep their 9.
  EXPECT_EQ(pixelRows(pixels_, 4, 0, 16, 2),
            "9999CCCC00009999\n"
            "9999CCCC00009999\n");
}

TEST_F(TextOutputTest, SetSurfaceMovesOutputToTheNewCellsAndKeepsTheState) {
  output_.setColor(5);
  output_.outText("AB");
  TextScreen characters;
  output_.setSurface(characters);
  // The cursor and the colour belong to the TextOutput and not to the surface, so CD goes on at
  // column 3 in colour 5. AB is not copied: cell (1,1) of the new surface is still its initial
  // blank in colour 7.
  output_.outText("CD");
  EXPECT_EQ(screen(), ExpectedScreen().put(1, 1, "AB").text());
  EXPECT_EQ(characters.cell(1, 3), (TextCell{'C', 5}));
  EXPECT_EQ(characters.cell(1, 4), (TextCell{'D', 5}));
  EXPECT_EQ(characters.cell(1, 1), (TextCell{' ', 7}));
}

// ---- Console ---------------------------------------------------------------------------------

TEST(TextOutputConsole, GoesOnWhereOutTextStoppedIgnoringTheWindow) {
  struct Case {
    CellRect window;
    int row, column;  // text position, window-relative
    int warning_column, console_column;
    Cursor end;
  };
  // The warning has 26 characters and the attempts text 21. In the first case 18 + 26 = 44 is
  // where the console starts and 44 + 21 = 65 where it ends. In the second, outText stops at
  // column 52, the window's last, and the console writes on to column 72 without wrapping at the
  // window's edge.
  const Case cases[] = {
      {{1, 1, 25, 80}, 23, 18, 18, 44, {23, 65}},
      {{23, 26, 24, 52}, 1, 1, 26, 52, {23, 73}},  // the console runs past the window's edge
  };
  const std::string warning = "WARNING: INVALID PASSWORD ";
  const std::string attempts = "{ 2 attempt(s) left }";
  for (const Case& c : cases) {
    Framebuffer pixels;
    GraphicsCells cells(pixels);
    TextOutput output(cells, {});
    output.setWindow(c.window.top, c.window.left, c.window.bottom, c.window.right);
    output.setPosition(c.row, c.column);
    output.outText(warning);
    output.consoleWrite(attempts);
    EXPECT_EQ(describeScreen(pixels), ExpectedScreen()
                                          .put(23, c.warning_column, warning)
                                          .put(23, c.console_column, attempts)
                                          .text());
    EXPECT_EQ((Cursor{output.cursorRow(), output.cursorColumn()}), c.end);
  }
}

TEST_F(TextOutputTest, BellRingsWithoutDrawingOrMoving) {
  output_.consoleWrite("\a\a");
  EXPECT_EQ(bells_, 2);
  EXPECT_EQ(cursor(), (Cursor{1, 1}));
  EXPECT_EQ(screen(), ExpectedScreen().text());
  // The bell stands between two letters to show that it leaves no gap and does not stop the rest
  // of the string.
  output_.consoleWrite("A\aB");
  EXPECT_EQ(bells_, 3);
  EXPECT_EQ(screen(), ExpectedScreen().put(1, 1, "AB").text());
}

TEST(TextOutputConsole, WithoutABellCallbackTheBellIsSilent) {
  Framebuffer pixels;
  GraphicsCells cells(pixels);
  TextOutput output(cells, {});
  // The bell byte must still be swallowed when there is nobody to call: A lands in column 1, with
  // no glyph before it.
  output.consoleWrite("\aA");
  EXPECT_EQ(describeScreen(pixels), ExpectedScreen().put(1, 1, "A").text());
}

TEST_F(TextOutputTest, ConsoleWrapsAfterColumnEighty) {
  output_.setPosition(1, 78);
  output_.consoleWrite("ABC");
  EXPECT_EQ(cursor(), (Cursor{1, 81})) << "column 80 filled, no new row yet";
  // D carries out the pending wrap, so it starts row 2. The state past column 80 is kept between
  // calls.
  output_.consoleWrite("DE");
  EXPECT_EQ(screen(), ExpectedScreen().put(1, 78, "ABC").put(2, 1, "DE").text());
  EXPECT_EQ(cursor(), (Cursor{2, 3}));
}

TEST_F(TextOutputTest, ConsoleTakesOverOutTextsEdgeOfTheScreen) {
  output_.setPosition(1, 80);
  output_.outText("Z");
  EXPECT_EQ(cursor(), (Cursor{1, 81}));
  // The cursor that outText left past column 80 means a pending wrap to the console as well, so Q
  // goes to row 2 and does not overwrite Z.
  output_.consoleWrite("Q");
  EXPECT_EQ(screen(), ExpectedScreen().put(1, 80, "Z").put(2, 1, "Q").text());
}

TEST_F(TextOutputTest, ConsoleScrollsTheWholeScreenAtRowTwentyFiveWhateverTheWindow) {
  std::string rows;
  for (int row = 1; row <= kTextRows; ++row) {
    // The last row gets no line end, as that would already scroll "row 1" off the screen.
    rows += "row " + std::to_string(row) + (row < kTextRows ? "\n" : "");
  }
  output_.consoleWrite(rows);
  output_.setWindow(10, 10, 12, 20);  // cursor to (10,10)
  // X is written at (10,10). Fifteen line ends lead from row 10 to row 25 and the sixteenth
  // scrolls the whole screen by one, so "last" starts at (25,1).
  output_.consoleWrite("X" + std::string(16, '\n') + "last");

  ExpectedScreen expected;
  // After the single scroll, row n shows what was in row n + 1, and X has moved from row 10 to row
  // 9. A scroll limited to the window would have left "row 1" at the top.
  for (int row = 1; row < kTextRows; ++row) expected.put(row, 1, "row " + std::to_string(row + 1));
  expected.put(9, 10, "X");
  expected.put(25, 1, "last");
  EXPECT_EQ(screen(), expected.text());
  EXPECT_EQ(cursor(), (Cursor{25, 5}));
}

TEST_F(TextOutputTest, ConsoleBackspaceMovesBackWithinTheRow) {
  // The backspace only moves the cursor and erases nothing; B disappears because C is written over
  // it.
  output_.consoleWrite("AB\bC");  // C replaces B
  EXPECT_EQ(cursor(), (Cursor{1, 3}));
  output_.consoleWrite("\r\n\bD");  // at column 1 a backspace stays there
  output_.setPosition(3, 79);
  // Z fills column 80 and leaves the cursor at 81. The backspace takes it to 80, so the "!" below
  // replaces Z instead of wrapping to row 4.
  output_.consoleWrite("YZ\b");  // from behind column 80 back onto it
  EXPECT_EQ(cursor(), (Cursor{3, 80}));
  output_.consoleWrite("!");
  EXPECT_EQ(screen(), ExpectedScreen().put(1, 1, "AC").put(2, 1, "D").put(3, 79, "Y!").text());
}

TEST_F(TextOutputTest, ConsoleLineEndsWithAndWithoutCarriageReturn) {
  output_.consoleWrite("AB\nC");
  // Continues at (2,2) behind C. With false as the second argument the line end moves down only,
  // from column 4 of row 2 to column 4 of row 3.
  output_.consoleWrite("DE\nF", false);  // the line end keeps the column
  // A carriage return in the text still goes to column 1 with false passed; only the return
  // implied by a line end is left out.
  output_.consoleWrite("GH\rI", false);
  EXPECT_EQ(
      screen(),
      ExpectedScreen().put(1, 1, "AB").put(2, 1, "CDE").put(3, 4, "FGH").put(3, 1, "I").text());
}

TEST_F(TextOutputTest, ConsolePaintsInTheTextColour) {
  output_.setColor(10);
  output_.consoleWrite("\xDD");
  // The left half block lights x 0 to 3 in colour 10, digit A. The rest of the cell is 0, and the
  // last two pixels belong to the next cell, which is not painted.
  EXPECT_EQ(pixelRows(pixels_, 0, 0, 10, 1), "AAAA000000\n");
}

}  // namespace
}  // namespace vesto
