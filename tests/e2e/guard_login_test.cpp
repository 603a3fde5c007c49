// The guard's login run end to end: which entries let the user in at which attempt, what the
// screen shows after a refusal, the opening picture and its entry cells, and where the table is
// found. Every run is the real vestogate on the headless display with keys on standard input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/guard_run.h"

namespace vesto::guard_test {
namespace {

using testing::coloursIn;
using testing::differingBounds;
using testing::differingPixels;

// The width lineAt reads, so a row without text compares equal to it.
const std::string kBlankLine(80, ' ');

// Gives "AAA" to "JJJ", nine bytes each: 90 bytes, as many records as the guard searches.
std::string tenRecords() {
  std::string table;
  for (char letter = 'A'; letter < 'A' + 10; ++letter) table += record(std::string(3, letter));
  return table;
}

class GuardLogin : public GuardRun {
 protected:
  // Reads the text screen saved by the latest run, so call it before the next run replaces that
  // file.
  void expectStartModeEmpty() const {
    for (int row = 1; row <= 25; ++row) {
      EXPECT_EQ(lineAt(row), kBlankLine) << "the start mode, row " << row;
    }
  }
};

TEST_F(GuardLogin, HandMadeTableLetsInWithTheRightPasswordAndRestartsAfterThreeWrongOnes) {
  // Spelled out instead of built with record(), so the nine-byte layout itself is tested: three
  // letters and six spaces.
  writeTable("ABC      ");

  const RunResult right = run("ABC\r");
  EXPECT_EQ(right.exit_status, 0) << right.errors;
  EXPECT_EQ(right.output, "") << "no bell when the password is right";
  EXPECT_EQ(right.errors, "");
  expectStartModeEmpty();

  // Three near misses: a different last letter, a shorter entry, and the right letters in lower
  // case.
  const RunResult wrong = run("ABD\rAB\rabc\r");
  EXPECT_EQ(wrong.exit_status, 19) << wrong.errors;
  EXPECT_EQ(wrong.output, kDenialBells);
  expectStartModeEmpty();

  // Read after both runs, so it covers a let-in as well as a denial.
  EXPECT_EQ(testing::readFile(tablePath()), "ABC      ") << "the guard never writes the table";
}

// The table holds the raw bytes of the file, and bells is the whole expected standard output.
struct LoginCase {
  const char* name;
  std::string table;
  std::string keys;
  int exit_status;
  std::string bells;
};

TEST_F(GuardLogin, EntriesAreAcceptedOrRefusedByTheKeyRulesAndTheTableOrder) {
  // Built by count, because a string made from a literal would end at its first NUL.
  const std::string nul_record(9, '\0');
  const std::string free_slot(9, '\x04');
  // Status 120 means the keys ran out while the guard still waited for one. Keys holding a NUL
  // carry their length: in the six bytes of "AB\0HI\r" the 0 ends the first entry, which is
  // refused with one bell, and "HI" with Enter is the second, which matches. Without the 6 the
  // string would stop after "AB".
  const LoginCase cases[] = {
      {"accepted at the first attempt", record("ABC"), "ABC\r", 0, ""},
      {"accepted at the second attempt", record("ABC"), "ABD\rABC\r", 0, bells(1)},
      {"accepted at the third attempt", record("ABC"), "ABD\rX\rABC\r", 0, bells(2)},
      {"letters typed in lower case are refused", record("ABC"), "abc\rabc\rabc\r", 19,
       kDenialBells},
      {"eight characters end the entry without Enter", record("ABCDEFGH"), "ABCDEFGH", 0, ""},
      {"Enter first matches a record of spaces", record("ABC") + record(""), "\r", 0, ""},
      {"Enter first matches nothing else", record("ABC"), "\r\r\r", 19, kDenialBells},
      {"two letters and Space at the first attempt", record("AB"), "AB ", 0, ""},
      // The cleared buffer leaves "AB " alone; the third attempt then waits for keys.
      {"two letters and Space at the second attempt", record("AB"), "X\rAB ", 120, bells(2)},
      {"an arrow after two letters; its scan code H opens the next entry", record("HI"),
       std::string("AB\0HI\r", 6), 0, bells(1)},
      {"the positions behind a non-letter keep the start's spaces", record("HIJ!"),
       std::string("AB\0HIJ!", 7), 0, bells(1)},
      {"a record starting with NUL ends the search", record("ABC") + nul_record + record("XYZ"),
       "XYZ\rXYZ\rXYZ\r", 19, kDenialBells},
      {"records before it are still searched", record("ABC") + nul_record + record("XYZ"),
       "ABC\r", 0, ""},
      {"an empty table refuses every entry", "", "ABC\r\r12345678", 19, kDenialBells},
      {"a free slot is passed over", free_slot + record("ABC"), "ABC\r", 0, ""},
      {"an entry equal to none of ten is refused", tenRecords(), "ZZZ\rZZZ\rZZZ\r", 19,
       kDenialBells},
      {"an eleventh record is never read", tenRecords() + record("KKK"), "KKK\rKKK\rKKK\r", 19,
       kDenialBells},
  };
  for (const LoginCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Replaces the table of the case before, so no records carry over.
    writeTable(c.table);
    const RunResult result = run(c.keys);
    EXPECT_EQ(result.exit_status, c.exit_status) << result.errors;
    // The bells show at which attempt the user got in, which status 0 alone cannot: none for the
    // first, one for the second, two for the third.
    EXPECT_EQ(result.output, c.bells);
  }
}

TEST_F(GuardLogin, EachOfTenPasswordsIsAccepted) {
  writeTable(tenRecords());
  // A fresh run for each password, so each is tried as a first attempt, from the record at byte 0
  // to the one at byte 81.
  for (char letter = 'A'; letter < 'A' + 10; ++letter) {
    const RunResult result = run(std::string(3, letter) + "\r");
    EXPECT_EQ(result.exit_status, 0) << letter << ": " << result.errors;
  }
}

TEST_F(GuardLogin, RefusalShowsTheWarningAndTheAttemptsLeftOnRowTwentyThree) {
  writeTable(record("ABC"));
  struct Case {
    std::string keys;
    std::string row_23;  // from column 17
  };
  const Case cases[] = {
      {"X\r", " WARNING: INVALID PASSWORD { 2 attempt(s) left } "},
      {"X\rY\r", " WARNING: INVALID PASSWORD { 1 attempt(s) left } "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    const RunResult result = run(c.keys);
    // The keys end while the next attempt waits, which leaves the refusal on the saved screen.
    ASSERT_EQ(result.exit_status, 120) << result.errors;
    EXPECT_EQ(textAt(23, 17, 49), c.row_23);
    const Framebuffer screen = screenPixels();
    // Pixel columns count from 0 and text columns from 1, so 17 * 8 is where text column 18
    // starts, the W behind the leading blank. The second area starts at the opening brace, text
    // column 44. Pixel rows 176 to 183 are text row 23.
    EXPECT_EQ(coloursIn(screen, {17 * 8, 176, 43 * 8 - 1, 183}), "0c") << "the warning";
    EXPECT_EQ(coloursIn(screen, {43 * 8, 176, 64 * 8 - 1, 183}), "02") << "the attempts left";
  }
}

TEST_F(GuardLogin, OpeningPictureHasTheGuardsEmblemAndTheWordsOfThePanel) {
  writeTable(record("ABC"));
  // With no keys at all the run ends at the first key wait, so the saved screen is the untouched
  // opening picture.
  ASSERT_EQ(run("").exit_status, 120);
  const Framebuffer opening = screenPixels();
  EXPECT_EQ(opening.at(195, 100), 6) << "the guard's emblem is brown here";
  EXPECT_EQ(opening.at(235, 100), 6);
  EXPECT_EQ(textAt(12, 36, 11), " Enter Your");
  EXPECT_EQ(textAt(14, 37, 10), " PASSWORD ");
  // Text columns 37 to 46 of row 12: the words without the blank before them.
  EXPECT_EQ(coloursIn(opening, {288, 88, 367, 95}), "0e");
  EXPECT_EQ(coloursIn(opening, {296, 104, 359, 111}), "0c");
  // Each cell is 9 pixels wide and they start 10 apart, the first at 286 and the eighth at 356.
  // The 6 comes from the gaps between them, the 0 from the empty cells.
  EXPECT_EQ(coloursIn(opening, {286, 119, 364, 127}), "06") << "all eight cells empty";
}

TEST_F(GuardLogin, EachLetterLightsItsCellAndARefusalEmptiesThemAll) {
  writeTable(record("ABC"));
  // Only this run writes frames; the later ones save just their last screen, so the pictures read
  // here stay the reference.
  const RunResult one = runProgram(withFrames(request("A")));
  ASSERT_EQ(one.exit_status, 120) << one.errors;
  const auto pictures = frames();
  ASSERT_EQ(pictures.size(), 2u) << "the opening picture at the first key wait, then cell 1";
  EXPECT_EQ(differingBounds(pictures[0], pictures[1]), (PixelRect{286, 119, 294, 127}));
  // Both bounds are inclusive, so the cell is 9 by 9 pixels, and all 81 change.
  EXPECT_EQ(differingPixels(pictures[0], pictures[1]), 81);
  EXPECT_EQ(coloursIn(pictures[1], {286, 119, 294, 127}), "a");

  // Seven letters, because an eighth would end the entry and the cells could not be seen lit.
  ASSERT_EQ(run("ABCDEFG").exit_status, 120);
  EXPECT_EQ(coloursIn(screenPixels(), {286, 119, 354, 127}), "6a") << "cells 1-7 lit";
  EXPECT_EQ(coloursIn(screenPixels(), {356, 119, 364, 127}), "0") << "cell 8 still empty";

  ASSERT_EQ(run("X\rAB").exit_status, 120);
  EXPECT_EQ(coloursIn(screenPixels(), {286, 119, 304, 127}), "6a")
      << "the cells of the second attempt light green again after the refusal emptied them";

  // Four cells were lit before Enter. If the refusal left one lit, the changed area would start
  // above row 23, at pixel row 119.
  ASSERT_EQ(run("ABCD\r").exit_status, 120);
  const Framebuffer refused = screenPixels();
  const auto changed = differingBounds(pictures[0], refused);
  ASSERT_TRUE(changed.has_value());
  EXPECT_EQ(changed->top, 176) << "only row 23 differs from the opening picture";
  EXPECT_EQ(changed->bottom, 183);
}

TEST_F(GuardLogin, TableIsFoundThroughTheSearchVariableWhenNotInItsDirectory) {
  // The guard's own directory exists but stays empty, so only the search variable can lead to a
  // table.
  fs::create_directories(tableDirectory());
  writeFile(driveC() / "tables" / "vesto.dat", record("ABC"));
  RunRequest accepted = request("ABC\r");
  // The first folder does not exist, so the search has to go on to the second one in the list.
  accepted.environment["*.*"] = "c:\\nothere;c:\\tables";
  const RunResult let_in = runProgram(accepted);
  EXPECT_EQ(let_in.exit_status, 0) << let_in.errors;
  EXPECT_EQ(let_in.errors, "");

  // Status 19 proves that a table was read: with none found, a key would end the notice with
  // status 0.
  RunRequest refused = request("X\rY\rZ\r");
  refused.environment["*.*"] = "c:\\tables";
  EXPECT_EQ(runProgram(refused).exit_status, 19) << "the table found there is the one used";

  // The key answers the notice. Status 0 would also follow an accepted password, so the error text
  // is what tells the two apart.
  const RunResult without_variable = run("x");
  EXPECT_EQ(without_variable.exit_status, 0);
  EXPECT_NE(without_variable.errors.find("does not contain the VESTO Password Table"),
            std::string::npos)
      << "without the variable there is no table";
}

}  // namespace
}  // namespace vesto::guard_test
