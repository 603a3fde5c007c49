// Tests of reading the screen back as text: which colour of a two-colour cell is taken as the
// glyph, cells that are no character, the 25 lines of 80 characters of a whole screen, and the
// pixels of either mode.
#include "platform/display/screen_dump.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/screen/font.h"
#include "platform/screen/text_screen.h"

namespace vesto {
namespace {

constexpr std::uint8_t kFullBlock = 219;
constexpr std::uint8_t kLeftHalf = 221;

// Draws one cell with `glyph_colour` where the glyph is set and `background` elsewhere.
void drawCell(Framebuffer& pixels, int row, int column, std::uint8_t code, int glyph_colour,
              int background) {
  const CellMask mask = maskOf(glyphFor(code));
  for (int y = 0; y < kCellSize; ++y) {
    for (int x = 0; x < kCellSize; ++x) {
      const bool lit = ((mask >> (63 - (y * kCellSize + x))) & 1U) != 0;
      pixels.set((column - 1) * kCellSize + x, (row - 1) * kCellSize + y,
                 static_cast<std::uint8_t>(lit ? glyph_colour : background));
    }
  }
}

// The text describeScreen gives for the first cell of `pixels`.
std::string firstCell(const Framebuffer& pixels) {
  const std::string screen = describeScreen(pixels);
  const std::size_t line_end = screen.find('\n');
  // The rest of row 1 is blank in these tests; cut it off.
  return screen.substr(0, screen.find_last_not_of(' ', line_end - 1) + 1);
}

std::string blankScreen() {
  std::string screen;
  for (int row = 0; row < kTextRows; ++row) screen += std::string(kTextColumns, ' ') + "\n";
  return screen;
}

TEST(DescribeScreen, ABlankScreenIsTwentyFiveLinesOfEightySpaces) {
  EXPECT_EQ(describeScreen(Framebuffer{}), blankScreen());
}

TEST(DescribeScreen, ACellOfOneColourIsASpaceWhateverTheColour) {
  Framebuffer pixels;
  pixels.fill(5);
  EXPECT_EQ(describeScreen(pixels), blankScreen());
  GraphicsCells(pixels).paintCell(1, 1, kFullBlock, 12);
  EXPECT_EQ(firstCell(pixels), "");
}

TEST(DescribeScreen, AGlyphInTwoColoursReadsAsItsCharacter) {
  struct Case {
    std::uint8_t code;
    int glyph_colour, background;
    const char* expected;
    const char* why;
  };
  const Case cases[] = {
      {'A', 15, 0, "A", "white on black"},
      {'A', 0, 14, "A", "inverse video: the glyph is the smaller part"},
      {'A', 15, 5, "A", "white on magenta, no colour 0 at all"},
      {'A', 2, 9, "A", "the glyph in the lower colour"},
      {130, 11, 1, "é", "beyond ASCII, in UTF-8"},
      {1, 15, 0, "☺", "32 pixels each: the higher colour is tried first and is the glyph"},
      {1, 0, 15, "☺", "32 pixels each: the higher colour is no glyph, so the other is"},
      {2, 7, 0, "☻", "the glyph is the larger part; its background is no glyph"},
      {2, 0, 7, "☻", "the same in inverse video"},
      {176, 7, 0, "░", "the light shade is a character too"},
      {205, 15, 0, "═", "double lines are characters of their own"},
  };
  for (const Case& c : cases) {
    Framebuffer pixels;
    drawCell(pixels, 1, 1, c.code, c.glyph_colour, c.background);
    EXPECT_EQ(firstCell(pixels), c.expected) << c.why;
  }
}

TEST(DescribeScreen, OnATieOfPixelsTheHigherColourIsTheGlyph) {
  // Left half in colour 4 on 0, then left half in colour 0 on 4: the same shapes, read as the
  // half that has colour 4.
  Framebuffer pixels;
  drawCell(pixels, 1, 1, kLeftHalf, 4, 0);
  EXPECT_EQ(firstCell(pixels), "▌");
  drawCell(pixels, 1, 1, kLeftHalf, 0, 4);
  EXPECT_EQ(firstCell(pixels), "▐");
  // Where the inverse of a glyph is a glyph too, the smaller part wins: the inverse circle (code
  // 10) in white on black reads as the plain circle its black part draws.
  drawCell(pixels, 1, 1, 10, 15, 0);
  EXPECT_EQ(firstCell(pixels), "○");
}

TEST(DescribeScreen, CellsThatShowNoOneGlyphReadAsShade) {
  Framebuffer three_colours;
  drawCell(three_colours, 1, 1, 'A', 15, 0);
  three_colours.set(7, 7, 4);  // one pixel of a third colour in the A's blank corner
  EXPECT_EQ(firstCell(three_colours), "░");

  Framebuffer no_glyph;
  no_glyph.set(0, 0, 3);  // a lone corner pixel is no character
  EXPECT_EQ(firstCell(no_glyph), "░");

  Framebuffer cut_glyph;  // a letter that spills into the next cell reads as no letter
  drawCell(cut_glyph, 1, 1, 'A', 15, 0);
  cut_glyph.set(8, 3, 15);
  EXPECT_EQ(describeScreen(cut_glyph).substr(0, 1 + 3), "A░");
}

TEST(DescribeScreen, ReadsAWholeScreenLayout) {
  Framebuffer pixels;
  GraphicsCells cells(pixels);
  auto write = [&cells](int row, int column, const std::string& text, int colour) {
    for (const char character : text) {
      cells.paintCell(row, column++, static_cast<std::uint8_t>(character), colour);
    }
  };
  // A box of single lines around the screen, a title in two colours, a blue band with white
  // text on it (no colour 0 in those cells), a pointer glyph and a cell of three colours.
  write(1, 1, "\xDA" + std::string(78, '\xC4') + "\xBF", 15);
  for (int row = 2; row <= 24; ++row) {
    write(row, 1, "\xB3", 15);
    write(row, 80, "\xB3", 15);
  }
  write(25, 1, "\xC0" + std::string(78, '\xC4') + "\xD9", 15);
  write(3, 30, "WARDSMITH", 14);
  write(3, 40, "SERVICES", 11);
  write(12, 10, std::string(61, static_cast<char>(kFullBlock)), 1);
  const std::string prompt = "Enter password:";
  for (std::size_t i = 0; i < prompt.size(); ++i) {
    drawCell(pixels, 12, 20 + static_cast<int>(i), static_cast<std::uint8_t>(prompt[i]), 15, 1);
  }
  write(20, 5, "Code: 42 \x10 ok", 10);
  drawCell(pixels, 22, 5, 'X', 15, 4);
  pixels.set(4 * kCellSize + 7, 21 * kCellSize + 7, 2);  // a third colour in that cell

  const char* const expected[kTextRows] = {
      "┌──────────────────────────────────────────────────────────────────────────────┐",
      "│                                                                              │",
      "│                            WARDSMITH SERVICES                                │",
      "│                                                                              │",
      "│                                                                              │",
      "│                                                                              │",
      "│                                                                              │",
      "│                                                                              │",
      "│                                                                              │",
      "│                                                                              │",
      "│                                                                              │",
      "│                  Enter password:                                             │",
      "│                                                                              │",
      "│                                                                              │",
      "│                                                                              │",
      "│                                                                              │",
      "│                                                                              │",
      "│                                                                              │",
      "│                                                                              │",
      "│   Code: 42 ► ok                                                              │",
      "│                                                                              │",
      "│   ░                                                                          │",
      "│                                                                              │",
      "│                                                                              │",
      "└──────────────────────────────────────────────────────────────────────────────┘",
  };
  std::string expected_screen;
  for (const char* line : expected) expected_screen += std::string(line) + "\n";
  EXPECT_EQ(describeScreen(pixels), expected_screen);
}

TEST(PixelsOf, GivesTheGraphicsPixelsOrTheCharacterScreenDrawnWithTheFont) {
  Framebuffer graphics;
  GraphicsCells(graphics).paintCell(1, 1, 'G', 12);
  TextScreen text;
  text.paintCell(1, 1, 'T', 3);

  const Framebuffer shown_graphics = pixelsOf({VideoMode::Graphics, graphics, text});
  EXPECT_TRUE(shown_graphics == graphics);
  const Framebuffer shown_text = pixelsOf({VideoMode::Start, graphics, text});
  EXPECT_TRUE(shown_text == renderTextScreen(text));
  EXPECT_EQ(firstCell(shown_text), "T");
}

}  // namespace
}  // namespace vesto
