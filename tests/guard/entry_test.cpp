// The key rules of one password entry, as a table from a starting buffer and the keys typed to
// the buffer they leave, the entry cells they light and how many keys the entry took.
#include "guard/entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vesto {
namespace {

constexpr int kEnter = 13;
constexpr int kUpArrowScanCode = 72;  // the code of 'H'

EntryBuffer bufferOf(const std::string& nine_bytes) {
  EntryBuffer buffer{};
  // The checked at() throws if a row gives fewer than nine bytes, so a miscounted string fails the
  // test and is not read past its end.
  for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = nine_bytes.at(i);
  return buffer;
}

// The nine bytes with NUL shown as '.', so a row of the table reads as the buffer does.
std::string shown(const EntryBuffer& buffer) {
  std::string text;
  // A real '.' in the buffer would look the same as a NUL, so the rows of the table type no '.'
  // key.
  for (const char byte : buffer) text += byte == '\0' ? '.' : byte;
  return text;
}

// One row of the table. The keys may run on past the end of the entry; keys_taken then says how
// many of them belonged to it.
struct EntryCase {
  const char* name;
  std::string start;  // nine bytes
  std::vector<int> keys;
  std::string buffer;  // as `shown` gives it
  std::string cells;   // the cells lit, in order
  std::size_t keys_taken;
};

const std::string kSpaces(9, ' ');
const std::string kCleared(9, '\0');
// The length 9 has to be passed, since a string built from the literal alone would stop at its
// first NUL and be empty. The bytes follow from typing: "AB" and the arrow's 0 leave A, B, NUL and
// five spaces, terminating sets the last byte to NUL, and clearing wipes A and B.
const std::string kAfterArrow = std::string("\0\0\0     \0", 9);  // "AB", arrow, then cleared

// The last byte of the expected buffer tells the endings apart. Enter writes a NUL there, shown as
// '.', while an entry ended by its eighth letter or by another key leaves the starting byte: from
// spaces, "ABC     ." after Enter but "ABCDEFGH " after eight letters.
const EntryCase kEntryCases[] = {
    {"Enter fills the rest with spaces", kSpaces, {'A', 'B', 'C', kEnter}, "ABC     .", "123", 4},
    {"lower case is kept as typed", kSpaces, {'a', 'b', 'c', kEnter}, "abc     .", "123", 4},
    {"digits count as letters", kSpaces, {'1', '9', '0', kEnter}, "190     .", "123", 4},
    {"the eighth letter ends the entry", kSpaces,
     {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'X'}, "ABCDEFGH ", "12345678", 8},
    {"Enter first gives eight spaces", kSpaces, {kEnter, 'A'}, "        .", "", 1},
    {"Enter as the ninth key is the next entry's", kSpaces,
     {'1', '2', '3', '4', '5', '6', '7', '8', kEnter}, "12345678 ", "12345678", 8},
    {"Space ends and stays; the fresh spaces behind it remain", kSpaces, {'A', 'B', ' ', 'C'},
     "AB       ", "12", 3},
    {"Space on a cleared buffer leaves NULs behind it", kCleared, {'A', 'B', ' '}, "AB ......",
     "12", 3},
    {"a key without a character code ends with its 0", kSpaces,
     {'A', 'B', 0, kUpArrowScanCode}, "AB.      ", "12", 3},
    {"its scan code opens the next entry and lights cell 1", kAfterArrow,
     {kUpArrowScanCode, 'I', 'J', '!'}, "HIJ!    .", "123", 4},
    {"Enter on a cleared buffer still pads to eight", kCleared, {'Q', kEnter}, "Q       .", "1",
     2},
    {"codes 128 to 255 are no letters", kSpaces, {'A', 0xC4}, "A\xC4       ", "1", 2},
    {"Backspace edits nothing: it ends the entry", kSpaces, {'A', 'B', 8}, "AB\b      ", "12", 3},
    {"Escape ends the entry", kSpaces, {27}, "\x1b        ", "", 1},
    {"the ends of the letter and digit ranges", kSpaces, {'Z', 'z', '0', '9', 'a', 'A', '@'},
     "Zz09aA@  ", "123456", 7},
};

TEST(EntryRules, KeysLeaveTheBufferCellsAndCountOfTheirRow) {
  for (const EntryCase& row : kEntryCases) {
    SCOPED_TRACE(row.name);
    EntryBuffer buffer = bufferOf(row.start);
    EntryInProgress entry(buffer);
    std::string cells;
    std::size_t taken = 0;
    for (const int key : row.keys) {
      // Stops before handing over a key the entry would ignore, so `taken` counts just the keys it
      // used. In the eighth-letter row nine keys are listed, and the 'X' is left over with a count
      // of 8.
      if (entry.ended()) break;
      const int cell = entry.take(key);
      ++taken;
      // A result of 0 means that no cell was lit and adds nothing. Cells run from 1 to 8, one
      // digit each, so "123" reads as three cells.
      if (cell != 0) cells += std::to_string(cell);
    }
    EXPECT_TRUE(entry.ended());
    EXPECT_EQ(shown(buffer), row.buffer);
    EXPECT_EQ(cells, row.cells);
    EXPECT_EQ(taken, row.keys_taken);
  }
}

TEST(EntryRules, EveryCodeOutsideTheLettersAndDigitsEndsTheEntryAtOnce) {
  for (int code = 0; code < 256; ++code) {
    const bool letter_or_digit = (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z') ||
                                 (code >= '0' && code <= '9');
    EntryBuffer buffer = freshEntryBuffer();
    EntryInProgress entry(buffer);
    const int cell = entry.take(code);
    // A single letter or digit cannot end the entry, because that takes eight of them; an end
    // after this first key therefore comes from the code itself.
    EXPECT_EQ(entry.ended(), !letter_or_digit) << "code " << code;
    EXPECT_EQ(cell, letter_or_digit ? 1 : 0) << "code " << code;
    // Enter is the one code not stored as itself: its place is filled with a space. The cast
    // matters where char is signed, as a stored 0xC4 would otherwise compare as -60 and not as
    // 196.
    EXPECT_EQ(static_cast<unsigned char>(buffer[0]), code == kEnter ? ' ' : code);
  }
}

TEST(EntryRules, KeysAfterTheEndChangeNothing) {
  EntryBuffer buffer = freshEntryBuffer();
  EntryInProgress entry(buffer);
  entry.take('A');
  entry.take(kEnter);
  // The copy is taken after Enter has padded and terminated the buffer, so the comparison covers
  // all nine bytes, not just the place where 'B' would have gone.
  const EntryBuffer ended = buffer;
  EXPECT_EQ(entry.take('B'), 0);
  EXPECT_EQ(buffer, ended);
}

TEST(EntryBufferLife, StartsAsSpacesAndEachComparisonWipesOnlyTheEntryText) {
  EXPECT_EQ(shown(freshEntryBuffer()), "         ");
  struct Case {
    std::string before;  // nine bytes
    std::string after;   // as `shown` gives it
  };
  // Clearing runs up to the first NUL and leaves what stands behind it. "AB", NUL, five spaces,
  // NUL loses its two letters but keeps the five spaces, and a buffer that starts with NUL does
  // not change at all. Spaces and signs in front of the NUL count as text and go too.
  const Case cases[] = {
      {std::string("ABC     \0", 9), "........."},
      {std::string("AB\0     \0", 9), "...     ."},
      {std::string("\0       \0", 9), ".       ."},
      {std::string("ABCDEFGH\0", 9), "........."},
      {std::string("AB !\0\0\0\0\0", 9), "........."},
  };
  for (const Case& c : cases) {
    EntryBuffer buffer = bufferOf(c.before);
    clearEntryText(buffer);
    EXPECT_EQ(shown(buffer), c.after) << "from " << shown(bufferOf(c.before));
  }
}

TEST(EntryBufferLife, TerminatingSetsByteEightAndWipingAllNine) {
  // Nine bytes without a NUL make both steps visible: terminating replaces just the 'I', and the
  // wipe must then clear the eight letters in front of that NUL as well.
  EntryBuffer buffer = bufferOf("ABCDEFGHI");
  terminateEntry(buffer);
  EXPECT_EQ(shown(buffer), "ABCDEFGH.");
  wipeEntry(buffer);
  EXPECT_EQ(shown(buffer), ".........");
}

}  // namespace
}  // namespace vesto
