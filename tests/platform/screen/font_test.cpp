// Tests of the PC font: the bit layout of cell masks, reading a cell's pixels back to its code
// (the blank glyph is the only one codes share) and the code page 437 characters in UTF-8.
#include "platform/screen/font.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace vesto {
namespace {

// A one-pixel glyph at (column, row), for checking where maskOf puts each pixel.
Glyph singlePixel(int row, int column) {
  Glyph glyph{};
  glyph[static_cast<std::size_t>(row)] = static_cast<std::uint8_t>(0x80U >> column);
  return glyph;
}

TEST(FontMask, PutsEachPixelAtBitSixtyThreeMinusItsIndex) {
  struct Case {
    int row, column, bit;
  };
  const Case cases[] = {
      {0, 0, 63},  // top left is the highest bit
      {0, 7, 56},  // a row's rightmost pixel ends its byte
      {1, 0, 55},  // the next row follows on
      {3, 5, 34},  // inside the cell
      {7, 7, 0},   // bottom right is the lowest bit
  };
  for (const Case& c : cases) {
    EXPECT_EQ(maskOf(singlePixel(c.row, c.column)), CellMask{1} << c.bit)
        << "pixel at row " << c.row << ", column " << c.column;
  }
}

TEST(FontGlyphs, BlockCharactersCoverTheirPartOfTheCell) {
  // The block elements show that each code finds its own table entry, top row first.
  struct Case {
    std::uint8_t code;
    const char* name;
    Glyph rows;
  };
  const Case cases[] = {
      {32, "space", {0, 0, 0, 0, 0, 0, 0, 0}},
      {219, "full block", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {220, "lower half", {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
      {223, "upper half", {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}},
      {221, "left half", {0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0}},
      {222, "right half", {0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F}},
  };
  for (const Case& c : cases) EXPECT_EQ(glyphFor(c.code), c.rows) << c.name;
}

TEST(FontGlyphs, PrintableAsciiGlyphsAreAllDifferent) {
  std::set<CellMask> masks;
  for (int code = 32; code <= 126; ++code) {
    const bool is_new = masks.insert(maskOf(glyphFor(static_cast<std::uint8_t>(code)))).second;
    EXPECT_TRUE(is_new) << "code " << code << " repeats an earlier printable glyph";
  }
}

TEST(FontLookup, EveryCodeReadsBackAsACodeWithTheSameGlyph) {
  for (int value = 0; value <= 255; ++value) {
    const auto code = static_cast<std::uint8_t>(value);
    const auto found = codeForMask(maskOf(glyphFor(code)));
    ASSERT_TRUE(found.has_value()) << "code " << value;
    EXPECT_EQ(glyphFor(*found), glyphFor(code)) << "code " << value << " read as " << int{*found};
    // The preferred code of a shared glyph is printable or the lowest, never a later one.
    if (value >= 32 && value <= 126) {
      EXPECT_EQ(*found, code) << "printable code " << value;
    } else if (*found < 32 || *found > 126) {
      EXPECT_LE(*found, code) << "code " << value;
    }
  }
}

TEST(FontLookup, SharedGlyphsReadAsPrintableAsciiThenTheLowestCode) {
  struct Case {
    std::uint8_t drawn;
    std::uint8_t read;
    const char* why;
  };
  const Case cases[] = {
      {0, 32, "the blank glyph reads as a space, not code 0"},
      {255, 32, "the non-breaking space draws blank too"},
      {32, 32, "a space is a space"},
      {205, 205, "double lines have glyphs of their own"},
      {186, 186, "vertical double line"},
      {225, 225, "sharp s is not alpha"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(codeForMask(maskOf(glyphFor(c.drawn))), std::optional<std::uint8_t>(c.read)) << c.why;
  }
  EXPECT_EQ(codeForMask(0), std::optional<std::uint8_t>(32)) << "an empty mask is the blank";
}

TEST(FontGlyphs, OnlyTheBlankGlyphIsShared) {
  std::map<CellMask, int> first_code;
  for (int value = 0; value <= 255; ++value) {
    if (value == 0 || value == 255) continue;  // drawn blank, like the space
    const auto [where, is_new] =
        first_code.emplace(maskOf(glyphFor(static_cast<std::uint8_t>(value))), value);
    EXPECT_TRUE(is_new) << "code " << value << " draws like code " << where->second;
  }
}

TEST(FontLookup, AMaskThatIsNoGlyphHasNoCode) {
  EXPECT_EQ(codeForMask(maskOf(singlePixel(0, 0))), std::nullopt) << "one corner pixel";
  // The letter A with one pixel more.
  EXPECT_EQ(codeForMask(maskOf(glyphFor('A')) | 1U), std::nullopt) << "A plus a pixel";
  // The inverse of a letter is no glyph either.
  EXPECT_EQ(codeForMask(~maskOf(glyphFor('A'))), std::nullopt) << "inverse A";
}

TEST(FontUnicode, CodesStandForTheirCodePage437Characters) {
  struct Case {
    std::uint8_t code;
    char32_t unicode;
    std::string utf8;
  };
  const Case cases[] = {
      {0, U' ', " "},
      {1, U'☺', "\xE2\x98\xBA"},
      {7, U'•', "\xE2\x80\xA2"},
      {16, U'►', "\xE2\x96\xBA"},
      {20, U'¶', "\xC2\xB6"},
      {31, U'▼', "\xE2\x96\xBC"},
      {'A', U'A', "A"},
      {'~', U'~', "~"},
      {127, U'⌂', "\xE2\x8C\x82"},
      {128, U'Ç', "\xC3\x87"},
      {130, U'é', "\xC3\xA9"},
      {156, U'£', "\xC2\xA3"},
      {158, U'₧', "\xE2\x82\xA7"},
      {176, U'░', "\xE2\x96\x91"},
      {196, U'─', "\xE2\x94\x80"},
      {201, U'╔', "\xE2\x95\x94"},
      {224, U'α', "\xCE\xB1"},
      {225, U'ß', "\xC3\x9F"},
      {254, U'■', "\xE2\x96\xA0"},
      {255, U'\u00A0', "\xC2\xA0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(unicodeFor(c.code), c.unicode) << "code " << int{c.code};
    EXPECT_EQ(utf8For(c.code), c.utf8) << "code " << int{c.code};
  }
}

// Decodes one UTF-8 character the way a terminal would; 0xFFFFFFFF for a malformed one.
char32_t decodeUtf8(const std::string& bytes) {
  constexpr char32_t kMalformed = 0xFFFFFFFF;
  if (bytes.empty()) return kMalformed;
  const auto lead = static_cast<unsigned char>(bytes[0]);
  std::size_t length = 0;
  char32_t point = 0;
  if (lead < 0x80) {
    length = 1;
    point = lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2;
    point = lead & 0x1FU;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    point = lead & 0x0FU;
  } else {
    return kMalformed;
  }
  if (bytes.size() != length) return kMalformed;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(bytes[i]);
    if ((next & 0xC0) != 0x80) return kMalformed;
    point = (point << 6) | (next & 0x3FU);
  }
  // Overlong forms are malformed.
  if ((length == 2 && point < 0x80) || (length == 3 && point < 0x800)) return kMalformed;
  return point;
}

TEST(FontUnicode, EveryCodeIsOneWellFormedCharacterOfItsOwn) {
  std::set<char32_t> seen;
  for (int value = 0; value <= 255; ++value) {
    const auto code = static_cast<std::uint8_t>(value);
    EXPECT_EQ(decodeUtf8(utf8For(code)), unicodeFor(code)) << "code " << value;
    // Only code 0 shares its character, the space, with another code.
    if (value != 0) {
      EXPECT_TRUE(seen.insert(unicodeFor(code)).second) << "code " << value << " repeats";
    }
  }
  EXPECT_EQ(unicodeFor(0), unicodeFor(32));
}

}  // namespace
}  // namespace vesto
