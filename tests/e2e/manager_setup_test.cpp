// The first-time setup on the real vestoadm: the table it writes for the keys typed, the rules of
// a row (Enter, eight characters, capitals, refused keys), the echo and the two redisplays, and
// the list that follows it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/e2e/manager_harness.h"

namespace vesto::manager_e2e {
namespace {

// Drives the real vestoadm through its first-time setup by feeding it a fixed string of keys, then
// checks what is left: the table's bytes, the final screen, the bells in the output and the frames
// shown on the way. The keys run out at a later key wait, so most runs are expected to end with
// kExitInputExhausted. Frames are picked out by the setup's heading and indexed by the key being
// waited for, so frame 0 is the screen before the first key. Typed keys and expected frame numbers
// must therefore be changed together.
class ManagerSetup : public ManagerRun {
 protected:
  // The frames shown while the setup waited for keys: the ones with its heading.
  std::vector<Framebuffer> setupFrames() const {
    std::vector<Framebuffer> shown;
    for (const Framebuffer& frame : frames()) {
      if (TextScreen(frame).at(8, 25, 13) == "NEW PASSWORDS") shown.push_back(frame);
    }
    return shown;
  }

  // The panel's place, columns 25-28 of rows 8-19 (left of the services box), is plain blue.
  void expectPanelGone(const Framebuffer& screen) const {
    // Character rows 8-19 are pixel rows 56-151. The 45 pixels from x=180 take in the heading's
    // line, which starts left of column 25 (x=192), and end at x=224.
    for (int y = 7 * 8; y < 19 * 8; ++y) {
      EXPECT_EQ(testing::paletteDigits(screen, y, 180, 45), std::string(45, '1')) << "row y=" << y;
    }
  }
};

// Slot n stands in character row n + 9, so the ten slots fill rows 10-19.
std::vector<std::string> slotTexts(const TextScreen& text) {
  std::vector<std::string> slots;
  for (int slot = 1; slot <= 10; ++slot) slots.push_back(text.at(slot + 9, 8, 8));
  return slots;
}

// Exactly eight characters, the width slotTexts() reads, so it compares equal without padding.
const std::string kFree = "now free";

TEST_F(ManagerSetup, ThreeThenEightCharactersThenEnterGiveThe18ByteTable) {
  // The eighth digit completes row 2 by itself, so the last Enter is row 3's first key and ends
  // the setup. Each record is eight characters padded with spaces plus one more space: 2 x 9 = 18
  // bytes.
  const RunResult run = this->run("ABC\r12345678\r");
  EXPECT_EQ(run.exit_status, kExitInputExhausted) << run.errors;
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(table(), "ABC      12345678 ");
  const TextScreen text = finalText();
  EXPECT_EQ(slotTexts(text), (std::vector<std::string>{"ABC     ", "12345678", kFree, kFree, kFree,
                                                       kFree, kFree, kFree, kFree, kFree}))
      << text.dump();
  EXPECT_EQ(text.at(12, 30, 17), "Add    a password") << "the menu follows";
  expectPanelGone(finalPixels());
  struct stat status {};
  ASSERT_EQ(::stat(tablePath().c_str(), &status), 0);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(status.st_mode & 0777, 0600u) << "the table holds passwords in plain text";
}

TEST_F(ManagerSetup, EighteenByteTableStillOffersAdd) {
  const RunResult run = this->run("ABC\r12345678\rA");
  EXPECT_EQ(run.exit_status, kExitInputExhausted) << run.errors;
  EXPECT_EQ(run.output, "") << "no refusal";
  EXPECT_EQ(promptLineHistory().size(), 3u) << "prompt, hint, and the prompt of a new pass";
}

TEST_F(ManagerSetup, EnterFirstGivesAnEmptyTableAndTenFreeSlots) {
  const RunResult run = this->run("\r");
  EXPECT_EQ(run.exit_status, kExitInputExhausted) << run.errors;
  // Existence is checked apart from the content, because the expected content is empty.
  ASSERT_TRUE(fs::exists(tablePath()));
  EXPECT_EQ(table(), "");
  EXPECT_EQ(slotTexts(finalText()), std::vector<std::string>(10, kFree));
  expectPanelGone(finalPixels());
}

TEST_F(ManagerSetup, TenFullRowsEndTheSetupWithoutAnotherKey) {
  std::string keys, expected;
  for (char letter = 'A'; letter <= 'J'; ++letter) {
    keys += std::string(8, letter);
    expected += std::string(8, letter) + " ";
  }
  const RunResult run = this->run(keys);
  EXPECT_EQ(run.exit_status, kExitInputExhausted) << "at the menu's prompt, not in the setup";
  EXPECT_EQ(table(), expected);
  const TextScreen text = finalText();
  EXPECT_EQ(text.at(8, 25, 13), "             ") << text.dump();
  EXPECT_EQ(text.at(19, 8, 8), "JJJJJJJJ");
  EXPECT_EQ(text.at(21, 18, 40), " Key-in FIRST LETTER of desired SERVICE ");

  const auto shown = setupFrames();
  // Frame k is the screen before key k + 1. Frame 8 thus follows row 1's eight keys, and frame 74
  // follows the 72 keys of rows 1-9 and two of row 10.
  ASSERT_EQ(shown.size(), 80u) << "one frame for every key the setup waited for";
  // The first key of row 2: row 1 is done and the next label is drawn without an Enter.
  const TextScreen row_two(shown[8]);
  EXPECT_EQ(row_two.at(10, 25, 10), "1)AAAAAAAA");
  EXPECT_EQ(row_two.at(11, 25, 3), "2) ");
  EXPECT_EQ(row_two.at(10, 8, 8), "AAAAAAAA");
  // Row 10's label fills columns 25-27, so its echo begins at column 28.
  EXPECT_EQ(TextScreen(shown[74]).at(19, 25, 6), "10)JJ ");
}

TEST_F(ManagerSetup, LowerCaseIsEchoedSmallThenShownAndStoredInCapitals) {
  const RunResult run = this->run("abc\r\r");
  EXPECT_EQ(run.exit_status, kExitInputExhausted) << run.errors;
  EXPECT_EQ(table(), "ABC      ");
  const auto shown = setupFrames();
  // Three letters and two Enters make five waits: frame 3 stands before the first Enter, frame 4
  // before the second.
  ASSERT_EQ(shown.size(), 5u);
  EXPECT_EQ(TextScreen(shown[3]).at(10, 25, 6), "1)abc ") << "the echo, as typed";
  const Framebuffer& row_done = shown[4];  // waiting for the first key of row 2
  EXPECT_EQ(TextScreen(row_done).at(10, 25, 6), "1)ABC ");
  EXPECT_EQ(TextScreen(row_done).at(10, 8, 3), "ABC");
  // Cells are compared one pixel row at a time, which tests the letter's shape and both its
  // colours.
  for (int row = 0; row < 8; ++row) {
    EXPECT_EQ(cellRow(shown[3], 10, 27, row), glyphRow('a', row, 12, 0)) << "echo in light red";
    EXPECT_EQ(cellRow(row_done, 10, 25, row), glyphRow('1', row, 12, 0)) << "label in light red";
    EXPECT_EQ(cellRow(row_done, 10, 27, row), glyphRow('A', row, 14, 0)) << "panel in yellow";
    EXPECT_EQ(cellRow(row_done, 10, 8, row), glyphRow('A', row, 10, 0)) << "list in light green";
    EXPECT_EQ(cellRow(row_done, 8, 25, row), glyphRow('N', row, 9, 0)) << "heading in light blue";
  }
  // Pixel row 64 is the first below the heading's text row; the line begins at x=180, after four
  // blue pixels.
  EXPECT_EQ(testing::paletteDigits(row_done, 64, 176, 8), "11117777") << "the heading's light-grey line";
}

struct RowCase {
  const char* name;
  std::string keys;
  std::string table;
  std::string bells;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in its
// messages instead of the struct's raw bytes.
void PrintTo(const RowCase& c, std::ostream* out) { *out << c.name; }

class ManagerSetupRow : public ManagerSetup, public ::testing::WithParamInterface<RowCase> {};

TEST_P(ManagerSetupRow, StoresWhatTheRowShows) {
  const RunResult run = this->run(GetParam().keys);
  EXPECT_EQ(run.exit_status, kExitInputExhausted) << run.errors;
  EXPECT_EQ(table(), GetParam().table);
  EXPECT_EQ(run.output, GetParam().bells);
}

// Keys holding a zero byte need an explicit length, since a plain C string would stop there. The
// literal is split after \x80 because the B would otherwise be read as another hex digit. Names
// may hold only letters and digits, as they become test names.
INSTANTIATE_TEST_SUITE_P(
    Rows, ManagerSetupRow,
    ::testing::Values(
        RowCase{"FunctionKeyAndHighCodeAreRefusedAndDropped",
                std::string("A\0;\x80" "B\r\r", 7), "AB       ", "\a\a"},
        RowCase{"ScanCodeOfARefusedKeyIsDroppedToo", std::string("A\0HB\r\r", 6), "AB       ", "\a"},
        RowCase{"RefusedKeysBeforeEnterStillEndTheSetup", std::string("\0;\xff\r", 4), "", "\a\a"},
        RowCase{"RefusedKeyDoesNotCountTowardsEight", std::string("ABCD\0;EFGH\r", 11),
                "ABCDEFGH ", "\a"},
        RowCase{"SpacePunctuationAndBackspaceAreStored", "A B\b-\r\r", "A B\b-    ", ""},
        RowCase{"EscapeAndTabAreStored", "\x1b\t\r\r", "\x1b\t       ", ""},
        RowCase{"EnterAfterEightIsTheNextRowsFirstKey", "ABCDEFGH\r", "ABCDEFGH ", ""},
        RowCase{"RowsDoneStayWhenTheRunEndsInALaterRow", "ABC\rDE", "ABC      ", ""}),
    [](const ::testing::TestParamInfo<RowCase>& item) { return std::string(item.param.name); });

TEST_F(ManagerSetup, RefusedKeyLeavesNoTraceOnTheRow) {
  const RunResult run = this->run(std::string("A\0;B\r\r", 6));
  EXPECT_EQ(run.exit_status, kExitInputExhausted);
  const auto shown = setupFrames();
  // Five keys are waited for, counting the two-byte one as one, but the wait after the refusal
  // shows the same screen and adds no frame. Frame 2 is therefore the one after B.
  ASSERT_EQ(shown.size(), 4u) << "a refused key changes nothing on the screen";
  EXPECT_EQ(TextScreen(shown[2]).at(10, 25, 6), "1)AB  ") << "the echo goes on where it was";
}

TEST_F(ManagerSetup, TableThatCannotBeCreatedEndsWith99) {
  fs::create_directories(tablePath());  // a directory is not a table, and cannot be one
  const RunResult run = this->run("ABC\r");
  EXPECT_EQ(run.exit_status, 99);
  EXPECT_EQ(run.errors, "The 'open' function bombed! : Is a directory\n");
}

}  // namespace
}  // namespace vesto::manager_e2e
