// The password list and services menu on the real vestoadm: the ten slots as the file holds them,
// the room rule for Add, the refusals with their texts and bells, the prompt line, the search for
// the table and the failure to open it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/e2e/manager_harness.h"

namespace vesto::manager_e2e {
namespace {

// The four texts are each exactly 40 characters, the width read at row 21 from column 18, so a
// comparison covers the whole line including its blanks.
const std::string kPromptLine = " Key-in FIRST LETTER of desired SERVICE ";
// The hint overwrites only the middle of the prompt, so the tail "ired" of "desired" stays on
// screen and belongs to the expected text.
const std::string kHintLine = " Key-in FIRST  \"E\" to EXIT ired SERVICE ";
// 14 blanks, 14 letters and 12 blanks make up the 40 columns; the text therefore begins at screen
// column 18 + 14 = 32.
const std::string kIllegalLine = std::string(14, ' ') + "ILLEGAL CHOICE" + std::string(12, ' ');
const std::string kUnavailableLine = "UNAVAILABLE CHOICE: Use MODIFY or DELETE";

// Each record is nine bytes as long as n has one digit: "PASS", the digit and four blanks. With
// count 11 the last one, "PASS10    ", is ten bytes long, which does no harm because it lies past
// the tenth slot.
std::string records(int count) {
  std::string bytes;
  for (int n = 0; n < count; ++n) bytes += "PASS" + std::to_string(n) + "    ";
  return bytes;
}

// The slots' text as listed: row n + 9, columns 8-15.
std::vector<std::string> slotTexts(const TextScreen& text) {
  std::vector<std::string> slots;
  for (int slot = 1; slot <= 10; ++slot) slots.push_back(text.at(slot + 9, 8, 8));
  return slots;
}

// One table file, byte for byte, and the ten eight-character texts the list must show for it.
struct ListCase {
  const char* name;
  std::string file;
  std::vector<std::string> slots;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failures
// instead of the raw bytes of the struct.
void PrintTo(const ListCase& c, std::ostream* out) { *out << c.name; }

class ManagerList : public ManagerRun, public ::testing::WithParamInterface<ListCase> {};

TEST_P(ManagerList, ShowsEachSlotAsStoredAndFreeSlotsAsNowFree) {
  writeTable(GetParam().file);
  // The this-> is needed: inside its own initializer the plain name run already means the variable
  // being declared. With no keys given, the program stops at its first wait for input, so the
  // final screen is the untouched menu.
  const RunResult run = this->run("");
  ASSERT_EQ(run.exit_status, kExitInputExhausted) << run.errors;
  const TextScreen text = finalText();
  EXPECT_EQ(slotTexts(text), GetParam().slots) << text.dump();
  EXPECT_EQ(text.at(8, 5, 13), "NOW PASSWORDS");
  std::vector<std::string> labels;
  for (int row = 10; row <= 19; ++row) labels.push_back(text.at(row, 5, 3));
  EXPECT_EQ(labels, (std::vector<std::string>{" 1)", " 2)", " 3)", " 4)", " 5)", " 6)", " 7)", " 8)",
                                              " 9)", "10)"}));
  EXPECT_EQ(table(), GetParam().file) << "listing reads only";
}

// Eight characters, so it fills a slot's columns 8-15 completely and no remains of a password
// could hide beside it.
const std::string kFree = "now free";

// In the third case slot 2 starts with a zero byte and slot 3 with 0x04; both count as free
// although bytes follow, while slot 4 behind them is still listed, so a free slot does not end the
// list. The explicit length 9 keeps the zero byte from ending the literal. "ABCDEFGH XY" is 11
// bytes, so slot 2 has only two bytes and is shown filled out with blanks.
INSTANTIATE_TEST_SUITE_P(
    Tables, ManagerList,
    ::testing::Values(
        ListCase{"Empty", "", std::vector<std::string>(10, kFree)},
        ListCase{"TwoRecords", "ABC      12345678 ",
                 {"ABC     ", "12345678", kFree, kFree, kFree, kFree, kFree, kFree, kFree, kFree}},
        ListCase{"ZeroAndFreeMarkerFirstBytes",
                 "ABC      " + std::string("\0XYZ     ", 9) + std::string(9, '\x04') + "12345678 ",
                 {"ABC     ", kFree, kFree, "12345678", kFree, kFree, kFree, kFree, kFree, kFree}},
        ListCase{"ShortLastRecord", "ABCDEFGH XY",
                 {"ABCDEFGH", "XY      ", kFree, kFree, kFree, kFree, kFree, kFree, kFree, kFree}},
        ListCase{"LongerThanTenRecords", records(11),
                 {"PASS0   ", "PASS1   ", "PASS2   ", "PASS3   ", "PASS4   ", "PASS5   ",
                  "PASS6   ", "PASS7   ", "PASS8   ", "PASS9   "}}),
    [](const ::testing::TestParamInfo<ListCase>& item) { return std::string(item.param.name); });

TEST_F(ManagerRun, RecordIsShownUpToItsFirstZeroByteOnly) {
  // Nine bytes, one full record, with the zero at its third byte; the length must be given or the
  // string would stop at "AB".
  writeTable(std::string("AB\0CDEFG ", 9));
  ASSERT_EQ(run("").exit_status, kExitInputExhausted);
  const Framebuffer screen = finalPixels();
  EXPECT_EQ(finalText().at(10, 8, 2), "AB");
  // Columns 8-9 hold the two letters on black; from column 10 on nothing was written: still blue.
  for (int row = 0; row < 8; ++row) EXPECT_EQ(cellRow(screen, 10, 9, row), glyphRow('B', row, 6, 0));
  // Columns 10-15 are x = 9 * 8 = 72 to 15 * 8 - 1 = 119, which makes 48 pixels, here taken from
  // the fourth pixel row of text row 10. The text check below could not tell blue background from
  // written black blanks.
  EXPECT_EQ(paletteRows(screen, 9 * 8, 9 * 8 + 3, 15 * 8 - 1, 9 * 8 + 3), std::string(48, '1') + "\n");
  EXPECT_EQ(finalText().at(10, 10, 6), "      ");
}

// A read of the list that fails is not tried again: the slots from there on show as free, and no
// record is shown in the slot of another (a second read would get the record the failed one
// should have had).
TEST_F(ManagerRun, AFailedReadShowsTheSlotsFromThereOnAsFree) {
  writeTable(records(4));
  const RunResult run = this->run("", {{"LD_PRELOAD", FILE_FAULT_SHIM_PATH},
                                       {"VESTO_FAULT", "fread:vesto.dat:EIO:2"}});
  ASSERT_EQ(run.exit_status, kExitInputExhausted) << run.errors;
  std::vector<std::string> expected(10, kFree);
  expected[0] = "PASS0   ";
  EXPECT_EQ(slotTexts(finalText()), expected) << finalText().dump();
}

TEST_F(ManagerRun, SlotsAreListedInBrown) {
  writeTable("ABC      ");
  ASSERT_EQ(run("").exit_status, kExitInputExhausted);
  const Framebuffer screen = finalPixels();
  for (int row = 0; row < 8; ++row) {
    EXPECT_EQ(cellRow(screen, 10, 8, row), glyphRow('A', row, 6, 0)) << "slot 1, row " << row;
    // A free slot's text has the same colours as a stored password: 6 on 0.
    EXPECT_EQ(cellRow(screen, 11, 8, row), glyphRow('n', row, 6, 0)) << "slot 2, row " << row;
  }
}

// A table length in bytes and whether Add must be refused at that length.
struct RoomCase {
  long length;
  bool refused;
};

void PrintTo(const RoomCase& c, std::ostream* out) { *out << c.length << " bytes"; }

class ManagerRoom : public ManagerRun, public ::testing::WithParamInterface<RoomCase> {};

// Nine records take 81 bytes, and 88 bytes still leave slot 10 a fragment of seven, so Add is
// offered. At 89 all eight password characters of slot 10 are there, only the closing blank is
// missing, and the table counts as full.
TEST_P(ManagerRoom, AddIsRefusedOnlyPast88Bytes) {
  writeTable(std::string(static_cast<std::size_t>(GetParam().length), 'Q'));
  // Where Add is offered, Enter as its first key ends it at once without writing.
  for (const std::string key : {"A", "a"}) {
    // A refused Add reads no further key, so an added Enter would reach the menu as an illegal
    // choice and ring a second bell.
    const RunResult run = this->run(GetParam().refused ? key : key + "\r");
    EXPECT_EQ(run.exit_status, kExitInputExhausted) << run.errors;
    const auto history = promptLineHistory();
    if (GetParam().refused) {
      EXPECT_EQ(run.output, "\a") << key;
      EXPECT_EQ(history, (std::vector<std::string>{kPromptLine, kHintLine, kUnavailableLine, kPromptLine}))
          << key;
    } else {
      EXPECT_EQ(run.output, "") << key;
      // Only the ends of the history are fixed here, since Add runs between the two prompts; the
      // refusal must not occur anywhere in it.
      EXPECT_EQ(history.front(), kPromptLine) << key;
      EXPECT_EQ(history.back(), kPromptLine) << key << ": Add was called and a new pass began";
      EXPECT_EQ(std::count(history.begin(), history.end(), kUnavailableLine), 0) << key;
      EXPECT_EQ(table(), std::string(static_cast<std::size_t>(GetParam().length), 'Q'))
          << "Enter first writes nothing";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Lengths, ManagerRoom,
                         ::testing::Values(RoomCase{0, false}, RoomCase{81, false}, RoomCase{88, false},
                                           RoomCase{89, true}, RoomCase{90, true}, RoomCase{120, true}),
                         [](const auto& item) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, for example "88_offered".
                           return std::to_string(item.param.length) + (item.param.refused ? "_refused" : "_offered");
                         });

TEST_F(ManagerRun, UnavailableChoiceFillsThePromptLineInLightRed) {
  writeTable(records(10));
  ASSERT_EQ(run("A").exit_status, kExitInputExhausted);
  // The prompt replaces the refusal before the run ends, so the final screen no longer has it and
  // the recorded frames must be searched.
  for (const Framebuffer& frame : frames()) {
    if (TextScreen(frame).at(21, 18, 40) != kUnavailableLine) continue;
    for (int row = 0; row < 8; ++row) EXPECT_EQ(cellRow(frame, 21, 18, row), glyphRow('U', row, 12, 0));
    return;
  }
  // Reached only if no frame matched; without it the test would pass having checked nothing.
  ADD_FAILURE() << "no frame showed the refusal";
}

class ManagerIllegal : public ManagerRun, public ::testing::WithParamInterface<std::string> {};

TEST_P(ManagerIllegal, KeyGivesIllegalChoiceWithABellAndThePromptAgain) {
  writeTable("ABC      ");
  const RunResult run = this->run(GetParam());
  EXPECT_EQ(run.exit_status, kExitInputExhausted) << run.errors;
  // Exactly one bell, also for the extended keys that arrive as two bytes: the scan code must not
  // be taken as a second choice.
  EXPECT_EQ(run.output, "\a");
  EXPECT_EQ(promptLineHistory(),
            (std::vector<std::string>{kPromptLine, kHintLine, kIllegalLine, kPromptLine}));
  EXPECT_EQ(table(), "ABC      ");
}

// The extended keys start with a zero byte and need their length of 2. The cases are named by
// index because most of the keys are not permitted in a test name.
INSTANTIATE_TEST_SUITE_P(
    Keys, ManagerIllegal,
    ::testing::Values(std::string("x"), std::string("Q"), std::string("1"), std::string(" "),
                      std::string("\x1b"), std::string("\r"), std::string("\xe9"),
                      std::string("\0H", 2) /* up arrow */, std::string("\0;", 2) /* F1 */,
                      std::string("\0\x12", 2) /* Alt-E: a scan code but no character */),
    [](const auto& item) { return "key" + std::to_string(item.index); });

TEST_F(ManagerRun, IllegalChoiceStandsAloneOnTheClearedLineInLightRed) {
  writeTable("ABC      ");
  ASSERT_EQ(run("z").exit_status, kExitInputExhausted);
  for (const Framebuffer& frame : frames()) {
    if (TextScreen(frame).at(21, 18, 40) != kIllegalLine) continue;
    // The cleared line is black around the text, which starts at column 15 of the line.
    for (int row = 0; row < 8; ++row) {
      EXPECT_EQ(cellRow(frame, 21, 18, row), "00000000");
      EXPECT_EQ(cellRow(frame, 21, 32, row), glyphRow('I', row, 12, 0));
    }
    return;
  }
  ADD_FAILURE() << "no frame showed the refusal";
}

TEST_F(ManagerRun, KeyWaitingWhileTheWhitePromptStandsEndsTheSlideAfterOneStep) {
  writeTable("ABC      ");
  // The key is already waiting when the menu appears, which is what cuts the slide short.
  ASSERT_EQ(run("x").exit_status, kExitInputExhausted);
  std::vector<Framebuffer> menu;
  for (const Framebuffer& frame : frames()) {
    // Keeps only frames with the menu's title drawn, so that menu[0] is the first one with the
    // complete screen behind the prompt.
    if (TextScreen(frame).at(10, 30, 18) == "WARDSMITH SERVICES") menu.push_back(frame);
  }
  // An assertion that ends the test, because menu[0] to menu[3] are indexed below.
  ASSERT_GE(menu.size(), 4u);
  // "K" at column 2 of the line (screen column 19) first white, then yellow for the one step of
  // the slide, then the hint; then the key is taken.
  EXPECT_EQ(TextScreen(menu[0]).at(21, 18, 40), kPromptLine);
  EXPECT_EQ(TextScreen(menu[1]).at(21, 18, 40), kPromptLine) << "the slide's first step writes at column 1";
  for (int row = 0; row < 8; ++row) {
    EXPECT_EQ(cellRow(menu[0], 21, 19, row), glyphRow('K', row, 15, 0));
    // The text of the two frames is equal, so only the colour, 15 and then 14, tells the slide's
    // step from the standing prompt.
    EXPECT_EQ(cellRow(menu[1], 21, 19, row), glyphRow('K', row, 14, 0));
  }
  EXPECT_EQ(TextScreen(menu[2]).at(21, 18, 40), kHintLine);
  EXPECT_EQ(TextScreen(menu[3]).at(21, 18, 40), kIllegalLine);
}

TEST_F(ManagerRun, TableInTheCurrentDirectoryIsListedWithoutSetup) {
  writeTable("ABC      ");
  ASSERT_EQ(run("").exit_status, kExitInputExhausted);
  EXPECT_EQ(finalText().at(8, 25, 13), "             ") << "no setup panel";
  EXPECT_EQ(finalText().at(10, 8, 3), "ABC");
}

TEST_F(ManagerRun, TableFoundOnlyThroughTheVariableCColonEndsWith99AtTheFirstPass) {
  fs::create_directories(driveC() / "tables");
  // The temporary stream is closed at the end of this statement, so the bytes are in the file
  // before the program starts.
  std::ofstream(driveC() / "tables" / "vesto.dat", std::ios::binary) << "ABC      ";
  // The variable lists folders separated by semicolons. The first does not exist and the second
  // holds the table, so the search succeeds and the setup is skipped, yet the open that follows
  // still fails.
  const RunResult run = this->run("E", {{"C:", "c:\\nowhere;c:\\tables"}});
  EXPECT_EQ(run.exit_status, 99);
  EXPECT_EQ(run.errors, "The 'open' function bombed! : No such file or directory\n");
  EXPECT_FALSE(fs::exists(tablePath())) << "no setup ran, nothing was created";
  const TextScreen text = finalText();
  EXPECT_EQ(text.at(8, 5, 13), "NOW PASSWORDS") << "the graphics mode is left in force:\n" << text.dump();
  EXPECT_EQ(text.at(8, 25, 13), "             ") << "no setup panel";
  EXPECT_TRUE(frames().size() >= 2);
}

TEST_F(ManagerRun, NoTableHereNorThroughTheVariableRunsTheSetupFirst) {
  fs::create_directories(driveC() / "tables");
  // The same variable as above, but its folder is empty, so the search fails and the setup panel
  // appears.
  const RunResult run = this->run("", {{"C:", "c:\\tables"}});
  EXPECT_EQ(run.exit_status, kExitInputExhausted) << "waits for the first key of the setup";
  const TextScreen text = finalText();
  EXPECT_EQ(text.at(8, 25, 13), "NEW PASSWORDS") << text.dump();
  EXPECT_EQ(text.at(10, 25, 2), "1)");
  EXPECT_EQ(text.at(10, 8, 8), "        ") << "no slot is listed before the setup";
  EXPECT_EQ(table(), "") << "the table is created at once";
}

TEST_F(ManagerRun, TableThatCannotBeWrittenCannotBeOpened) {
  writeTable("ABC      ");
  // Must follow writeTable, which needs write permission itself. The file stays readable, so the
  // failure shows that the program asks for write access even before any service is chosen.
  fs::permissions(tablePath(), fs::perms::owner_read);
  std::string cannot;
  // Root ignores permission bits and would open the file anyway, so the test is skipped where the
  // program cannot be run as an ordinary user.
  if (!runUnprivileged(cannot)) GTEST_SKIP() << cannot;
  const RunResult run = this->run("E");
  EXPECT_EQ(run.exit_status, 99);
  EXPECT_EQ(run.errors, "The 'open' function bombed! : Permission denied\n");
}

}  // namespace
}  // namespace vesto::manager_e2e
