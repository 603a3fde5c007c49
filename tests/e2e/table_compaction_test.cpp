// Table compaction run headless through the service probe: the records it keeps and how it writes
// them for tables in and outside the format, a stale temporary file, and failures injected at
// every write, sync, close and rename, after which the old table must stand whole.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>

#include "tests/e2e/service_run.h"
#include "tests/support/live_process.h"

namespace vesto {
namespace {

namespace fs = std::filesystem;

using testing::kFreeRecord;
using testing::records;
using testing::RunResult;
using testing::ServiceRequest;
using testing::ServiceRun;
using testing::shown;
using testing::slotsShowing;

using TableCompaction = ServiceRun;

// Five records, 45 bytes, with the third slot nine bytes of 0x04. It is also what a delete of slot
// 3 leaves of ALPHA to ECHO before compaction, so the tests below use it both as a starting table
// and as the one that must survive a failure.
const std::string kFiveWithThirdFree =
    records({"ALPHA", "BRAVO"}) + kFreeRecord + records({"DELTA", "ECHO"});

// Appends `count` records numbered from `first`: manyRecords(5, 6) gives P6 to P10, each filled
// out to nine bytes. Two calls with consecutive ranges around a free record must therefore compact
// to the same bytes as one unbroken call.
std::string manyRecords(int count, int first = 1) {
  std::string bytes;
  for (int n = first; n < first + count; ++n) {
    std::string password = "P";
    password += std::to_string(n);
    bytes += records({password});
  }
  return bytes;
}

TEST_F(TableCompaction, KeepsEveryRecordThatHoldsAPasswordInOrder) {
  struct Case {
    const char* what;
    std::string table;
    std::string compacted;
  };
  // Strings holding a zero byte are built with an explicit length of 9, since a plain literal
  // would end at the zero. The fragment case starts from 9 + 9 + 2 = 20 bytes and must end at 27,
  // the "CD" having gained seven blanks.
  const Case cases[] = {
      {"the third of five free", kFiveWithThirdFree, records({"ALPHA", "BRAVO", "DELTA", "ECHO"})},
      {"no free slot", records({"A", "B", "C"}), records({"A", "B", "C"})},
      {"an empty table", "", ""},
      {"free slots only", kFreeRecord + kFreeRecord, ""},
      {"a ninth byte is written as a blank", "ABCDEFGHX" + records({"B"}),
       records({"ABCDEFGH", "B"})},
      // Outside the format.
      {"eleven records, one free: ten are left", manyRecords(5) + kFreeRecord + manyRecords(5, 6),
       manyRecords(10)},
      {"a fragment is filled out to a record", records({"A", "B"}) + "CD",
       records({"A", "B", "CD"})},
      {"a free fragment is dropped", records({"A"}) + "\x04\x04", records({"A"})},
      {"a record led by a zero byte holds no password",
       records({"A"}) + std::string("\0BCDEFGH ", 9) + records({"C"}), records({"A", "C"})},
      {"a zero byte later cuts the record as the list shows it",
       std::string("AB\0CDEFG ", 9) + records({"B"}), records({"AB", "B"})},
  };
  for (const Case& c : cases) {
    writeTable(c.table);
    const RunResult result = run("compact", "");
    ASSERT_EQ(result.exit_status, 0) << c.what << "\n" << result.errors;
    // A table that has vanished reads as "<no table>", so the cases that expect no bytes still
    // require an empty file to be there.
    EXPECT_EQ(shown(tableBytes()), shown(c.compacted)) << c.what;
    EXPECT_FALSE(fs::exists(temporary())) << c.what;
  }
}

TEST_F(TableCompaction, MoreThanTenPasswordsAreLeftAsTheyStand) {
  // The limit counts passwords, not records: the second table has thirteen records, twelve of them
  // passwords, and even its free slot must stay. Eleven records with one free, in the test above,
  // come down to ten and are compacted.
  const std::string tables[] = {manyRecords(11),
                                manyRecords(6) + kFreeRecord + manyRecords(6, 7)};
  for (const std::string& table : tables) {
    writeTable(table);
    const RunResult result = run("compact", "");
    ASSERT_EQ(result.exit_status, 0) << result.errors;
    EXPECT_EQ(shown(tableBytes()), shown(table)) << "ten slots cannot hold them all";
    EXPECT_FALSE(fs::exists(temporary()));
  }
}

TEST_F(TableCompaction, AStaleTemporaryFileIsEmptiedFirstAndTheTableIsOwnerOnly) {
  writeTable(kFiveWithThirdFree, fs::perms::owner_read | fs::perms::owner_write |
                                     fs::perms::group_read | fs::perms::others_read);
  // Had the stale bytes been kept and appended to, STALE and LEFTOVER would come ahead of ALPHA in
  // the result.
  writeBytes(temporary(), records({"STALE", "LEFTOVER"}));
  fs::permissions(temporary(), fs::perms::owner_read | fs::perms::owner_write |
                                   fs::perms::group_read | fs::perms::others_read);
  const RunResult result = run("compact", "");
  ASSERT_EQ(result.exit_status, 0) << result.errors;
  EXPECT_EQ(shown(tableBytes()), shown(records({"ALPHA", "BRAVO", "DELTA", "ECHO"})));
  // Both the old table and the stale file were 0644, so 0600 can have come from neither of them.
  EXPECT_EQ(modeOf(table()), 0600u);
  EXPECT_FALSE(fs::exists(temporary()));
}

// Another user of a table folder that others may write can make the temporary file between its
// removal and its creation: the real manager, stopped there by the fault shim, finds a file or a
// symbolic link planted. It must write through neither: the compaction is refused, the table (its
// third slot freed by the Delete) stands, and what was planted is as it was.
TEST_F(TableCompaction, ATemporaryFilePlantedBeforeItIsMadeIsNeverWrittenThrough) {
  const fs::path victim = folder_.path() / "victim";
  struct Case {
    const char* what;
    bool as_link;  // a symbolic link to the victim, else a file open to everyone
  };
  const Case cases[] = {{"a symbolic link to another file", true}, {"a file open to all", false}};
  for (const Case& c : cases) {
    fs::remove(table());  // the last case may have left a link in its place
    writeTable(records({"ALPHA", "BRAVO", "CHARLIE", "DELTA", "ECHO"}));
    writeBytes(victim, "untouched");
    // The file or link planted by the case before would otherwise still be here, and
    // create_symlink fails on a name that exists.
    fs::remove(temporary());
    const fs::path output = folder_.path() / "output";
    fs::remove_all(output);
    fs::create_directories(output);
    testing::LiveProcess manager(VESTOADM_PATH,
                                 {{"PATH", "/usr/bin:/bin"},
                                  {"HOME", folder_.path().string()},
                                  {"VESTO_VIDEO", "headless"},
                                  {"VESTO_DRIVE_C", driveC().string()},
                                  {"VESTO_DELAY_NS", "0"},
                                  {"LD_PRELOAD", FILE_FAULT_SHIM_PATH},
                                  {"VESTO_FAULT", "open:tempvest.dat:STOP"}},
                                 output, driveC());
    // D, 3 and Enter free the third slot and start the compaction, which stops at the temporary
    // file. The E is not reached when the compaction is refused; if it went through, E would end
    // the manager with another status instead of leaving it waiting for a key.
    manager.type("D3\rE");
    ASSERT_TRUE(manager.waitForStop(std::chrono::seconds(20)))
        << c.what << ": the manager never came to the temporary file\n" << manager.errors();
    if (c.as_link) {
      fs::create_symlink(victim, temporary());
    } else {
      writeBytes(temporary(), "");
      fs::permissions(temporary(), fs::perms::all);
    }
    // The manager goes on only now, with the planted name in place, so its open meets a file that
    // was not there when it cleared the way.
    manager.signal(SIGCONT);
    const auto end = manager.waitForEnd(std::chrono::seconds(20));
    EXPECT_EQ(end.exit_status, 99) << c.what << "\n" << manager.errors();
    // "File exists" is the text of EEXIST, which open gives for O_CREAT with O_EXCL when the name
    // is taken, even by a symbolic link, which it does not follow.
    EXPECT_EQ(manager.errors(), "The 'open' function bombed! : File exists\n") << c.what;
    EXPECT_EQ(testing::readFile(victim), "untouched") << c.what;
    // A rename moves a link itself, not its target, so a planted link that was taken for the
    // finished file would now stand as the table.
    EXPECT_FALSE(fs::is_symlink(table())) << c.what;
    EXPECT_EQ(shown(tableBytes()), shown(kFiveWithThirdFree)) << c.what;
    EXPECT_EQ(modeOf(table()), 0600u) << c.what;
  }
}

TEST_F(TableCompaction, ATemporaryThatCannotBeClearedAwayIsRefusedBeforeAnythingIsWritten) {
  writeTable(kFiveWithThirdFree);
  // An empty directory could simply be removed; one with an entry in it makes the removal fail
  // with ENOTEMPTY.
  fs::create_directories(temporary() / "inside");
  const RunResult result = run("compact", "");
  EXPECT_EQ(result.exit_status, 99) << result.errors;
  EXPECT_EQ(result.errors, "The 'open' function bombed! : Directory not empty\n");
  EXPECT_EQ(shown(tableBytes()), shown(kFiveWithThirdFree));
}

// The fixture makes drive C but no table, so the run fails at opening it.
TEST_F(TableCompaction, WithoutATableEndsWith99) {
  const RunResult result = run("compact", "");
  EXPECT_EQ(result.exit_status, 99);
  EXPECT_EQ(result.errors, "The 'open' function bombed! : No such file or directory\n");
  EXPECT_FALSE(fs::exists(temporary()));
}

// Status 13 marks a compaction that failed once under way, as against 99 for a file that could not
// be opened.
TEST_F(TableCompaction, AFailureAtAnyStepLeavesTheOldTableWholeAndEndsWith13) {
  struct Case {
    const char* what;
    std::string fault;
    long file_size_limit;
    std::string system_text;
  };
  // A fault that names no error shows up as an input/output error; the flush names ENOSPC to get
  // the text of a full disk.
  const Case cases[] = {
      {"a record write", "fprintf:tempvest.dat", -1, "Input/output error"},
      {"the flush on a full disk", "fflush:tempvest.dat:ENOSPC", -1, "No space left on device"},
      {"the sync", "fsync:tempvest.dat", -1, "Input/output error"},
      {"the close", "fclose:tempvest.dat", -1, "Input/output error"},
      {"the rename", "rename:tempvest.dat", -1, "Input/output error"},
      {"the file size limit", "", 20, "File too large"},  // a real write that stops short
  };
  for (const Case& c : cases) {
    writeTable(kFiveWithThirdFree);
    ServiceRequest request("compact", "");
    if (!c.fault.empty()) request.withFault(c.fault);
    if (c.file_size_limit >= 0) request.withFileSizeLimit(c.file_size_limit);
    const RunResult result = run(request);
    EXPECT_EQ(result.exit_status, 13) << c.what << "\n" << result.errors;
    const std::string report = "\aThe TABLE was not compacted! : " + c.system_text + "\n";
    EXPECT_EQ(shown(result.errors), shown(report)) << c.what;
    EXPECT_EQ(shown(tableBytes()), shown(kFiveWithThirdFree)) << c.what;
    EXPECT_FALSE(fs::exists(temporary())) << c.what;
  }
}

TEST_F(TableCompaction, AfterAFailedDeleteTheFreedSlotIsListedAsFreeUntilTheNextCompaction) {
  writeTable(records({"ALPHA", "BRAVO", "CHARLIE", "DELTA", "ECHO"}));
  // The delete frees the slot in the table itself before it compacts, so a failed rename loses
  // only the closing up, not the deletion.
  const RunResult failed = run(ServiceRequest("delete", "3\r").withFault("rename:tempvest.dat"));
  ASSERT_EQ(failed.exit_status, 13) << failed.errors;
  EXPECT_EQ(shown(tableBytes()), shown(kFiveWithThirdFree));

  ASSERT_EQ(run("add", "\r").exit_status, 0) << "Enter first: the list only";
  EXPECT_EQ(listedSlots(), slotsShowing({"ALPHA", "BRAVO", "now free", "DELTA", "ECHO"}));

  // Slot numbers count free slots too: ECHO is the fourth password but stands in slot 5.
  const RunResult deleted = run("delete", "5\r");
  ASSERT_EQ(deleted.exit_status, 0) << deleted.errors;
  EXPECT_EQ(shown(tableBytes()), shown(records({"ALPHA", "BRAVO", "DELTA"})))
      << "the next compaction drops both free slots";
  // DELTA has moved up from slot 4 to slot 3, so the list shows the table as it is after the
  // compaction.
  EXPECT_EQ(listedSlots(), slotsShowing({"ALPHA", "BRAVO", "DELTA"}));
}

}  // namespace
}  // namespace vesto
