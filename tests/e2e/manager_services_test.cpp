// The manager's Add, Modify and Delete services run headless through the service probe on a real
// table file: what each key sequence writes (or leaves untouched), the refusals, the screens they
// draw, the list as the file then is, and the exit codes of their failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/service_run.h"

namespace vesto {
namespace {

namespace fs = std::filesystem;

using testing::records;
using testing::RunResult;
using testing::ServiceRequest;
using testing::ServiceRun;
using testing::shown;
using testing::slotsShowing;
using testing::kFreeRecord;

// Five records of nine bytes are 45 bytes, so slot 6 is the next to append; the ten records below
// fill the table at 90 bytes.
const std::string kFiveRecords = records({"ALPHA", "BRAVO", "CHARLIE", "DELTA", "ECHO"});
const std::string kTenRecords =
    records({"R1", "R2", "R3", "R4", "R5", "R6", "R7", "R8", "R9", "R10"});

// Tests compare the number of bells because a refused key rings one; the cast only matches the
// unsigned counts they compare with.
std::size_t bellsIn(const std::string& output) {
  return static_cast<std::size_t>(std::count(output.begin(), output.end(), '\a'));
}

// ---- Add --------------------------------------------------------------------------------------

using AddService = ServiceRun;

// AddService is another name for the ServiceRun fixture, so these tests form a suite of their own
// while sharing its helpers. Nine records end at byte 80, so the tenth must start at byte 81.
TEST_F(AddService, TenthRecordLandsAtBytes81To89AndAnotherFindsNoRoom) {
  const std::string nine = records({"R1", "R2", "R3", "R4", "R5", "R6", "R7", "R8", "R9"});
  writeTable(nine);
  // The keys are the password, Enter to end it, and the answer to the confirmation.
  RunResult result = run("add", "ten\ry");
  ASSERT_EQ(result.exit_status, 0) << result.errors;
  EXPECT_EQ(tableBytes(), nine + "TEN      ");
  EXPECT_EQ(listedSlots()[9], "TEN");

  // Frames are recorded here because the warning is looked for in any of them, not just on the
  // last screen.
  result = run(ServiceRequest("add", "more\ry").withFrames());
  ASSERT_EQ(result.exit_status, 0) << result.errors;
  EXPECT_EQ(tableBytes(), nine + "TEN      ") << "nothing is written beyond slot 10";
  EXPECT_EQ(bellsIn(result.output), 1u);
  EXPECT_TRUE(someFrameShows(23, 26, "WARNING: THE TABLE IS FULL{ nothing written }"));
}

TEST_F(AddService, AFragmentAtTheEndIsFilledOutSoTheNewRecordStartsOnItsSlot) {
  // 9 + 2 = 11 bytes. Seven blanks must complete "TW" to 18 bytes before "THREE" is written;
  // appended directly, it would run into slot 2 and shift every later slot.
  writeTable(records({"ONE"}) + "TW");
  const RunResult result = run("add", "three\ry");
  ASSERT_EQ(result.exit_status, 0) << result.errors;
  EXPECT_EQ(tableBytes(), records({"ONE", "TW", "THREE"}));
  EXPECT_EQ(listedSlots(), slotsShowing({"ONE", "TW", "THREE"}));
}

TEST_F(AddService, WithoutATableCreatesOneReadableByItsOwnerOnly) {
  // No table is written first, so the service has to create the file itself.
  const RunResult result = run("add", "abc\ry");
  ASSERT_EQ(result.exit_status, 0) << result.errors;
  EXPECT_EQ(tableBytes(), "ABC      ");
  // The table holds passwords in plain text, so neither group nor others may have any permission.
  EXPECT_EQ(modeOf(table()), 0600u);
}

// Every case appends one record to the same five; what differs is how the typed keys lead to it.
TEST_F(AddService, StoresWhatWasConfirmed) {
  struct Case {
    const char* what;
    std::string keys;
    std::string record;
    std::size_t bells;
  };
  // In "AB!CD" the refused "!" discards "AB", so only "CD" is stored. An extended key is two
  // bytes: the zero is refused with a bell, then its scan code "H" is read as an ordinary letter,
  // giving "HX". After eight characters the entry ends by itself and the ninth byte is already the
  // answer. In the last case four refusals are survived only because N starts the count again
  // after the second.
  const Case cases[] = {
      {"lower case stored as capitals", "abc\ry", "ABC", 0},
      {"a refused key throws the typed characters away", "AB!CD\ry", "CD", 1},
      {"an extended key's scan code starts the next attempt", std::string("\0HX\ry", 5), "HX", 1},
      {"eight characters need no Enter; the ninth key answers", "abcdefghy", "ABCDEFGH", 0},
      {"Enter confirms", "ab\r\r", "AB", 0},
      {"Y confirms", "ab\rY", "AB", 0},
      {"a blank confirms", "ab\r ", "AB", 0},
      {"Escape confirms", "ab\r\x1b", "AB", 0},
      {"any letter but N confirms", "ab\rq", "AB", 0},
      {"N gives new attempts", "ab\rNcd\ry", "CD", 0},
      {"N counts the attempts afresh", "!!ab\rN!!ef\ry", "EF", 4},
  };
  for (const Case& c : cases) {
    // Written afresh for each case, since the previous run added a record.
    writeTable(kFiveRecords);
    const RunResult result = run("add", c.keys);
    ASSERT_EQ(result.exit_status, 0) << c.what << "\n" << result.errors;
    EXPECT_EQ(shown(tableBytes()), shown(kFiveRecords + records({c.record}))) << c.what;
    EXPECT_EQ(bellsIn(result.output), c.bells) << c.what;
  }
}

TEST_F(AddService, EndsWithoutWritingOnEnterFirstOrTheThirdRefusedKey) {
  struct Case {
    const char* what;
    std::string keys;
    std::size_t bells;
  };
  // The third refusal ends the service, even with accepted letters between: in the sixth case "!",
  // the backspace and the blank are refused while a, b and c are taken. Its literal is split
  // because "\x08c" would be read as one hexadecimal escape. For the function keys the zero byte
  // and the scan code are refused one by one.
  const Case cases[] = {
      {"Enter first", "\r", 0},
      {"Enter first after a warning", "!\r", 1},
      {"Enter first after N", "ab\rN\r", 0},
      {"Enter first after n", "ab\rn\r", 0},
      {"three refused keys", "!!!", 3},
      {"three refused keys between letters", "a!b\x08" "c ", 3},
      {"three extended keys", std::string("\0;\0<\0=", 6), 3},  // F1-F3: scan codes refused too
  };
  for (const Case& c : cases) {
    writeTable(kFiveRecords);
    const RunResult result = run("add", c.keys);
    // Status 0, not 120: the service ended without waiting for another key.
    ASSERT_EQ(result.exit_status, 0) << c.what << "\n" << result.errors;
    EXPECT_EQ(shown(tableBytes()), shown(kFiveRecords)) << c.what;
    EXPECT_EQ(bellsIn(result.output), c.bells) << c.what;
    // The list must still be shown correctly after an abandoned Add, not only the file left alone.
    EXPECT_EQ(listedSlots(), slotsShowing({"ALPHA", "BRAVO", "CHARLIE", "DELTA", "ECHO"}))
        << c.what;
  }
}

TEST_F(AddService, WarningCountsTheAttemptsLeft) {
  writeTable(kFiveRecords);
  // Two of the three refusals are used up, so one attempt is left and the run stops there, with
  // the warning still on the screen.
  const RunResult result = run("add", "x!y!");
  EXPECT_EQ(result.exit_status, 120) << "waits for the key of the third attempt";
  EXPECT_EQ(screenText(23, 26), "WARNING: INVALID PASSWORD { 1 attempt(s) left }");
  EXPECT_EQ(screenText(14, 34, 8), "") << "the new attempt erased the echoed characters";
}

TEST_F(AddService, ConfirmationShowsTheCapitalsRightAlignedInTheWorkingBox) {
  writeTable(kFiveRecords);
  // Without an answer the run stops at the question, which leaves the confirmation on the final
  // screen to be examined.
  const RunResult result = run("add", "abc\r");
  ASSERT_EQ(result.exit_status, 120) << "waits for the answer";
  EXPECT_EQ(screenText(14, 34, 8), "     ABC");
  EXPECT_EQ(screenText(23, 31), " Correct? (Y/N)");
  EXPECT_EQ(screenText(12, 30, 17), "Add    a password");

  const auto pixels = screenPixels();
  // Ends the test if no screen was captured, because the value is dereferenced below.
  ASSERT_TRUE(pixels.has_value());
  // The left edge of the working box, x 228-241: blue around it, two black outlines with yellow
  // between them, and the services box's white with its light-magenta edge above it.
  const std::vector<std::pair<int, std::string>> rows = {
      {96, "11dfffffffffff"},   // the services box below its line, untouched
      {97, "11111111111111"},   // blue from y = 97
      {99, "11111100000000"},   // outer outline
      {100, "1111110eeeeeee"},  // yellow box top row
      {101, "1111110e000000"},  // inner outline
      {107, "1111110e0eeeee"},
      {116, "11111100000000"},  // outer outline's bottom
      {117, "11111111111111"},
  };
  for (const auto& [y, digits] : rows) {
    // Each digit is the palette number of one pixel: 1 blue, 0 black, e yellow, f white, d light
    // magenta. In "1111110e000000" six blue pixels end at x 233, the outer outline is x 234, the
    // yellow x 235, and the inner outline begins at x 236.
    EXPECT_EQ(testing::paletteDigits(*pixels, y, 228, 14), digits) << "y = " << y;
  }
}

// ---- Modify -----------------------------------------------------------------------------------

using ModifyService = ServiceRun;

// Slot n starts at byte (n - 1) * 9. The whole file is compared, so a write of the wrong length or
// at the wrong place shows up in the neighbouring records.
TEST_F(ModifyService, OverwritesExactlyTheSlotsNineBytesOrAppendsTheNextOne) {
  struct Case {
    const char* what;
    std::string table;
    std::string keys;
    std::string expected;
  };
  // Slot 4 of three records starts at byte 27, the end of the file, so writing there appends. Two
  // records and "XY" are 20 bytes; slot 3 covers bytes 18-26, so the new record replaces the
  // fragment completely. Five refused keys do not end the entry here, unlike in Add, and after N
  // only the password is typed again, not the slot number.
  const Case cases[] = {
      {"slot 1", kTenRecords, "1\rnew\ry",
       records({"NEW", "R2", "R3", "R4", "R5", "R6", "R7", "R8", "R9", "R10"})},
      {"slot 10", kTenRecords, "10\rnew\ry",
       records({"R1", "R2", "R3", "R4", "R5", "R6", "R7", "R8", "R9", "NEW"})},
      {"slot k+1 appends", records({"A", "B", "C"}), "4\rd\ry", records({"A", "B", "C", "D"})},
      {"slot 1 of an empty table", "", "1\rfirst\ry", records({"FIRST"})},
      {"a fragment's slot", records({"A", "B"}) + "XY", "3\rc\ry", records({"A", "B", "C"})},
      {"any number of refused keys", kFiveRecords, "2\r!!!!!ab\ry",
       records({"ALPHA", "AB", "CHARLIE", "DELTA", "ECHO"})},
      {"an extended key's scan code", kFiveRecords, std::string("2\r\0Hx\ry", 7),
       records({"ALPHA", "HX", "CHARLIE", "DELTA", "ECHO"})},
      {"N asks again for the same slot", kFiveRecords, "2\rab\rncd\ry",
       records({"ALPHA", "CD", "CHARLIE", "DELTA", "ECHO"})},
      {"eight characters; the ninth key answers", kFiveRecords, "5\rabcdefgh\r",
       records({"ALPHA", "BRAVO", "CHARLIE", "DELTA", "ABCDEFGH"})},
  };
  for (const Case& c : cases) {
    writeTable(c.table);
    const RunResult result = run("modify", c.keys);
    ASSERT_EQ(result.exit_status, 0) << c.what << "\n" << result.errors;
    EXPECT_EQ(shown(tableBytes()), shown(c.expected)) << c.what;
  }
}

TEST_F(ModifyService, TheListShowsTheFileAsItNowIs) {
  writeTable(kFiveRecords);
  // The keys now begin with the slot number and its Enter, before the password and the answer.
  ASSERT_EQ(run("modify", "3\rnew\ry").exit_status, 0);
  EXPECT_EQ(listedSlots(), slotsShowing({"ALPHA", "BRAVO", "NEW", "DELTA", "ECHO"}));
}

TEST_F(ModifyService, EnterFirstLeavesTheTableUntouched) {
  // Enter as the first key of a password leaves the service, whether the entry is new, follows a
  // refused key or follows N.
  for (const std::string keys : {"2\r\r", "2\r!\r", "2\rab\rN\r"}) {
    writeTable(kFiveRecords);
    const RunResult result = run("modify", keys);
    ASSERT_EQ(result.exit_status, 0) << shown(keys) << "\n" << result.errors;
    EXPECT_EQ(shown(tableBytes()), shown(kFiveRecords)) << shown(keys);
    EXPECT_EQ(listedSlots(), slotsShowing({"ALPHA", "BRAVO", "CHARLIE", "DELTA", "ECHO"}));
  }
}

TEST_F(ModifyService, SlotZeroOrBelowEndsWith15AfterTheConfirmationWithNothingWritten) {
  // The last value does not fit a 32-bit integer and must still be treated as a number below 1.
  for (const std::string slot : {"0", "-1", "-99999999999"}) {
    writeTable(kFiveRecords);
    // This run holds back the answer: status 120 proves that the bad slot number is not refused up
    // front, so the 15 of the next run belongs to what follows the confirmation.
    const RunResult asked = run("modify", slot + "\rab\r");
    EXPECT_EQ(asked.exit_status, 120) << slot << ": the number is taken and the answer awaited";

    const RunResult result = run("modify", slot + "\rab\ry");
    EXPECT_EQ(result.exit_status, 15) << slot << "\n" << result.errors;
    // The service ends with its code alone and prints no message.
    EXPECT_EQ(result.errors, "") << slot;
    EXPECT_EQ(shown(tableBytes()), shown(kFiveRecords)) << slot;
  }
}

TEST_F(ModifyService, RefusesSlotsItDoesNotServeAndWritesNothing) {
  struct Case {
    std::string table;
    std::string typed;
    // The range the warning must name. Its upper end is the number of records plus one, at most
    // 10: five records give 6, ten give 10, an empty table gives 1.
    const char* range;
  };
  const Case cases[] = {
      {kFiveRecords, "7", "{ 1 to 6 only }"},  // would leave a gap
      {kFiveRecords, "11", "{ 1 to 6 only }"},
      {kTenRecords, "11", "{ 1 to 10 only }"},
      {kFiveRecords, "99999999999", "{ 1 to 6 only }"},
      {kFiveRecords, "abc", "{ 1 to 6 only }"},  // not a number
      {"", "2", "{ 1 to 1 only }"},
  };
  for (const Case& c : cases) {
    writeTable(c.table);
    // Only the number and Enter are sent, so a service that went on to ask for a password would
    // run out of keys and end with 120.
    const RunResult result =
        run(ServiceRequest("modify", c.typed + "\r").withFrames());
    // Status 0, not 120: no password is asked for.
    ASSERT_EQ(result.exit_status, 0) << c.typed << "\n" << result.errors;
    EXPECT_EQ(shown(tableBytes()), shown(c.table)) << c.typed;
    // Compares the whole output, so there is exactly one bell and nothing else.
    EXPECT_EQ(result.output, "\a") << c.typed;
    EXPECT_TRUE(someFrameShows(23, 26, std::string("WARNING: INVALID SLOT # ") + c.range))
        << c.typed;
  }
}

TEST_F(ModifyService, ConfirmationStandsOverTheMiddleOfTheWarning) {
  writeTable(kFiveRecords);
  // The "!" brings up the warning, "AB" is then accepted, and the run stops at the question with
  // both texts on row 23.
  const RunResult result = run(ServiceRequest("modify", "2\r!AB\r").withFrames());
  ASSERT_EQ(result.exit_status, 120);
  // The question with its blanks is 16 characters wide and covers columns 31-46. Of "WARNING:
  // INVALID PASSWORD", which starts at column 26, the first five letters and the last four remain.
  EXPECT_EQ(screenText(23, 26), "WARNI Correct? (Y/N) WORD");
  // The entry starts at column 35 here, one further right than in Add.
  EXPECT_EQ(screenText(14, 35, 8), "      AB");
  EXPECT_EQ(screenText(17, 28, 22), " ENTER the PASSWORD #");
  EXPECT_EQ(screenText(19, 38, 1), "2");

  // "Modify a password" heads the working box: the strip (225,103)-(380,111) of the menu's screen
  // stands 17 pixels higher.
  const auto menu = framePixels(1);
  const auto now = screenPixels();
  ASSERT_TRUE(menu && now);
  for (int y = 103; y <= 111; ++y) {
    // 156 pixels from x 225 reach x 380; menu rows 103-111 are expected at rows 86-94.
    EXPECT_EQ(testing::paletteDigits(*now, y - 17, 225, 156),
              testing::paletteDigits(*menu, y, 225, 156))
        << "strip row " << y;
  }
}

// ---- Delete -----------------------------------------------------------------------------------

using DeleteService = ServiceRun;

// Delete has no confirmation: the slot number and Enter are enough to change the file.
TEST_F(DeleteService, FreesTheSlotAndTheCompactionClosesTheGap) {
  struct Case {
    const char* what;
    std::string table;
    std::string typed;
    std::vector<std::string> kept;
  };
  // Slot 6 of five records is the free slot just past the end. It is accepted, like slot k+1 in
  // Modify, but the file comes out as it was.
  const Case cases[] = {
      {"slot 3 of five", kFiveRecords, "3", {"ALPHA", "BRAVO", "DELTA", "ECHO"}},
      {"slot 1 of five", kFiveRecords, "1", {"BRAVO", "CHARLIE", "DELTA", "ECHO"}},
      {"the only record", records({"ONLY"}), "1", {}},
      {"slot k+1 changes nothing", kFiveRecords, "6",
       {"ALPHA", "BRAVO", "CHARLIE", "DELTA", "ECHO"}},
      {"slot 10 of ten", kTenRecords, "10", {"R1", "R2", "R3", "R4", "R5", "R6", "R7", "R8", "R9"}},
  };
  for (const Case& c : cases) {
    writeTable(c.table);
    const RunResult result = run("delete", c.typed + "\r");
    ASSERT_EQ(result.exit_status, 0) << c.what << "\n" << result.errors;
    std::string expected;
    // The records are joined without a gap, so the expected file is one record shorter instead of
    // holding a freed slot.
    for (const auto& password : c.kept) expected += records({password});
    EXPECT_EQ(shown(tableBytes()), shown(expected)) << c.what;
    std::vector<std::string> listed = c.kept;
    // The list always has ten lines, so it is filled up with the text of free slots.
    listed.resize(10, "now free");
    EXPECT_EQ(listedSlots(), listed) << c.what;
    // The temporary file of the compaction must be gone once the service has ended.
    EXPECT_FALSE(fs::exists(temporary())) << c.what;
  }
}

TEST_F(DeleteService, SlotZeroOrBelowEndsWith15AndNoCompactionRuns) {
  for (const std::string slot : {"0", "-4", "-99999999999"}) {
    writeTable(kFiveRecords);
    const RunResult result = run("delete", slot + "\r");
    // The same code as Modify's for a slot below 1, but reached without any confirmation.
    EXPECT_EQ(result.exit_status, 15) << slot << "\n" << result.errors;
    EXPECT_EQ(shown(tableBytes()), shown(kFiveRecords)) << slot;
    EXPECT_FALSE(fs::exists(temporary())) << slot;
  }
}

TEST_F(DeleteService, RefusesSlotsItDoesNotServeAndWritesNothing) {
  for (const std::string typed : {"7", "11", "x"}) {
    writeTable(kFiveRecords);
    const RunResult result =
        run(ServiceRequest("delete", typed + "\r").withFrames());
    ASSERT_EQ(result.exit_status, 0) << typed << "\n" << result.errors;
    EXPECT_EQ(shown(tableBytes()), shown(kFiveRecords)) << typed;
    EXPECT_EQ(result.output, "\a") << typed;
    EXPECT_TRUE(someFrameShows(23, 26, "WARNING: INVALID SLOT # { 1 to 6 only }")) << typed;
    // A refused number must end the service before the compaction starts, so its temporary file
    // must not be there.
    EXPECT_FALSE(fs::exists(temporary())) << typed;
  }
}

TEST_F(DeleteService, AsksForTheSlotInItsOwnWorkingBox) {
  writeTable(kFiveRecords);
  // The Enter is left out on purpose: the run stops with the number shown but not yet taken, so
  // the prompt can be examined.
  const RunResult result = run(ServiceRequest("delete", "3").withFrames());
  ASSERT_EQ(result.exit_status, 120) << "waits for the end of the line";
  EXPECT_EQ(screenText(17, 28, 22), " ENTER the PASSWORD #");
  EXPECT_EQ(screenText(19, 38, 1), "3");
  // Nothing is freed until Enter ends the number.
  EXPECT_EQ(shown(tableBytes()), shown(kFiveRecords));

  const auto menu = framePixels(1);
  const auto now = screenPixels();
  ASSERT_TRUE(menu && now);
  // "Delete a password" and the rows around it, (225,118)-(380,131), 31 pixels higher.
  for (int y = 118; y <= 131; ++y) {
    // Menu rows 118-131 are expected at rows 87-100, just above the working box, whose outline
    // starts at row 102.
    EXPECT_EQ(testing::paletteDigits(*now, y - 31, 225, 156),
              testing::paletteDigits(*menu, y, 225, 156))
        << "strip row " << y;
  }
  // The working box three pixels lower than Modify's, filled blue after the number: x 228-241.
  const std::vector<std::pair<int, std::string>> rows = {
      {102, "11111100000000"},  // outer outline
      {103, "1111110eeeeeee"},  // yellow box top row
      {104, "1111110e000000"},  // inner outline
      {119, "11111100000000"},  // outer outline's bottom
      {120, "11111111111111"},
  };
  for (const auto& [y, digits] : rows) {
    // Each row holds the 14 pixels from x 228 to 241, with the same palette digits as in Add's box
    // test.
    EXPECT_EQ(testing::paletteDigits(*now, y, 228, 14), digits) << "y = " << y;
  }
  // The slot prompt bar, light green, and the number box's black inside.
  EXPECT_EQ(testing::paletteDigits(*now, 126, 213, 4), "11aa");
  // Digit a is light green, so at row 142 the green begins at x 291.
  EXPECT_EQ(testing::paletteDigits(*now, 142, 290, 3), "1aa") << "the number box's top edge";
  // One row higher it begins at x 292, a pixel further right.
  EXPECT_EQ(testing::paletteDigits(*now, 141, 291, 3), "11a") << "the tab narrows upwards";
  EXPECT_EQ(testing::paletteDigits(*now, 152, 290, 3), "1aa") << "the number box's bottom edge";
}

// ---- Failures of the table file ---------------------------------------------------------------

TEST_F(ServiceRun, FailuresOfTheTableFileEndWithTheirCodes) {
  // The three services run through the same four failures of the table file, and each failure must
  // give the same code whichever service meets it.
  struct Case {
    const char* service;
    std::string keys;
    // Names the library call that is to fail and the file it is to fail on, joined by a colon.
    std::string fault;
    // A folder in the table's place makes the open itself fail, without any injected fault.
    bool table_is_a_folder;
    int status;
    std::string errors;
  };
  const std::string kBombed = "The 'open' function bombed! : ";
  // The write failure rings the bell on the error stream, before its message.
  const std::string kNotWritten = "\aThe RECORD was not written! : Input/output error\n";
  // The codes tell the failing step: 99 for the open, 12 for the write, 10 for the flush and 11
  // for the close. Flush and close failures are silent, so there the code is the only sign.
  const Case cases[] = {
      {"add", "ab\ry", "", true, 99, kBombed + "Is a directory\n"},
      {"modify", "1\rab\ry", "", true, 99, kBombed + "Is a directory\n"},
      {"delete", "1\r", "", true, 99, kBombed + "Is a directory\n"},
      {"add", "ab\ry", "fprintf:vesto.dat", false, 12, kNotWritten},
      {"modify", "1\rab\ry", "fprintf:vesto.dat", false, 12, kNotWritten},
      {"delete", "1\r", "fprintf:vesto.dat", false, 12, kNotWritten},
      {"add", "ab\ry", "fflush:vesto.dat", false, 10, ""},
      {"modify", "1\rab\ry", "fflush:vesto.dat", false, 10, ""},
      {"delete", "1\r", "fflush:vesto.dat", false, 10, ""},
      {"add", "ab\ry", "fclose:vesto.dat", false, 11, ""},
      {"modify", "1\rab\ry", "fclose:vesto.dat", false, 11, ""},
      {"delete", "1\r", "fclose:vesto.dat", false, 11, ""},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.service) + " " + c.fault;
    // remove_all clears a file as well as a folder, so a folder left by one case cannot stand in
    // the way of the next one's table.
    fs::remove_all(table());
    // Cleared too, so that a temporary file found after the run can only come from that run.
    fs::remove_all(temporary());
    if (c.table_is_a_folder) {
      fs::create_directory(table());
    } else {
      writeTable(kFiveRecords);
    }
    const RunResult result = run(ServiceRequest(c.service, c.keys).withFault(c.fault));
    EXPECT_EQ(result.exit_status, c.status) << what << "\n" << result.errors;
    EXPECT_EQ(shown(result.errors), shown(c.errors)) << what;
    // For Delete this proves the order: the compaction may start only after the freed slot has
    // been written, flushed and closed without error.
    EXPECT_FALSE(fs::exists(temporary())) << what << ": no compaction after a failure";
  }
}

}  // namespace
}  // namespace vesto
