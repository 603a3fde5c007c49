// The guard's two early ends, end to end: no table found (the notice in the start mode, a key, and
// the status of the final change to "c:\"), and a table that cannot be opened for update (the
// report behind "PASSWORD", status 99, the graphics mode left in force).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/e2e/guard_run.h"

namespace vesto::guard_test {
namespace {

using testing::coloursIn;

const std::string kNoticeReport =
    "\n\n\nThe enviornment does not contain the VESTO Password Table!\n\n: No such file or "
    "directory\n";

// The start mode's 25 rows after the notice.
std::vector<std::string> noticeScreen() {
  std::vector<std::string> rows(25, "");
  rows[3] = "The enviornment does not contain the VESTO Password Table!";
  rows[5] = ": No such file or directory";
  rows[9] = "You must set-up the Password Table in order to use VESTO security!";
  rows[13] = "HIT ANY KEY.";
  for (auto& row : rows) row.resize(80, ' ');
  return rows;
}

class GuardWithoutTable : public GuardRun {
 protected:
  void expectScreen(const std::vector<std::string>& rows) const {
    for (int row = 1; row <= 25; ++row) {
      EXPECT_EQ(lineAt(row), rows[static_cast<std::size_t>(row - 1)]) << "row " << row;
    }
  }
};

TEST_F(GuardWithoutTable, MissingDirectoryIsCreatedAndTheNoticeLetsTheUserInAfterAKey) {
  ASSERT_FALSE(fs::exists(tableDirectory()));
  const RunResult result = run("x");
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.errors, kNoticeReport);
  EXPECT_EQ(result.output, "");
  expectScreen(noticeScreen());
  struct stat directory {};
  ASSERT_EQ(::stat(tableDirectory().c_str(), &directory), 0) << "c:\\memryutl was created";
  EXPECT_TRUE(S_ISDIR(directory.st_mode));
  EXPECT_FALSE(fs::exists(tablePath())) << "the guard makes no table";
}

TEST_F(GuardWithoutTable, NoticeWaitsForAKeyWithACharacterCodeAndReadsATwoCodeKeyWhole) {
  fs::create_directories(tableDirectory());
  struct Case {
    const char* name;
    std::string keys;
    int exit_status;
  };
  const Case cases[] = {
      {"an arrow key: its 0, then its scan code ends the wait", std::string("\0H", 2), 0},
      {"a key without codes at all keeps the wait going", std::string("\0\0", 2), 120},
      {"the keyboard gone is no way in", "", 120},
  };
  for (const Case& c : cases) {
    const RunResult result = run(c.keys);
    EXPECT_EQ(result.exit_status, c.exit_status) << c.name << ": " << result.errors;
    expectScreen(noticeScreen());
  }
}

TEST_F(GuardWithoutTable, FailedFinalChangeToTheRootEndsWith255) {
  // Drive C's root may not be entered: neither "c:\memryutl" nor, at the end, "c:\".
  fs::permissions(driveC(), fs::perms::none);
  const UnprivilegedRun attempt = runUnprivileged("x");
  fs::permissions(driveC(), fs::perms::owner_all);
  if (!attempt.result) GTEST_SKIP() << "needs an unprivileged user: " << attempt.skipped_because;
  EXPECT_EQ(attempt.result->exit_status, 255) << attempt.result->errors;
  EXPECT_EQ(attempt.result->errors, kNoticeReport);
}

TEST_F(GuardWithoutTable, WriteProtectedTableEndsWith99AndTheReportBehindPassword) {
  writeTable(record("ABC"));
  fs::permissions(tablePath(), fs::perms::owner_read | fs::perms::group_read |
                                   fs::perms::others_read);
  const UnprivilegedRun attempt = runUnprivileged("ABC\r");
  if (!attempt.result) GTEST_SKIP() << "needs an unprivileged user: " << attempt.skipped_because;
  const RunResult& result = *attempt.result;
  EXPECT_EQ(result.exit_status, 99) << result.errors;
  const std::string report = "The 'open' function bombed! : Permission denied";
  EXPECT_EQ(result.errors, report + "\n");
  EXPECT_EQ(result.output, "");
  // The console cursor stood behind "PASSWORD" (row 14, column 46); the report wraps at 80.
  EXPECT_EQ(textAt(14, 38, 43), "PASSWORD" + report.substr(0, 35));
  EXPECT_EQ(textAt(15, 1, 12), report.substr(35));
  const Framebuffer screen = screenPixels();
  EXPECT_EQ(screen.at(195, 100), 6) << "the graphics mode and the emblem stay";
  EXPECT_EQ(coloursIn(screen, {102, 52, 180, 60}), "d");
  EXPECT_EQ(testing::readFile(tablePath()), record("ABC"));
}

// A name that stands in the table's place but cannot be read as the table is not a missing
// table: the user is never let in, and the reason is the system's. A FIFO is refused at once
// instead of holding the load up for ever.
TEST_F(GuardWithoutTable, ANameThatIsNoTableEndsWith99AndNeverLetsTheUserIn) {
  struct Case {
    const char* what;
    void (*make)(const fs::path& table);
    std::string reason;
  };
  const Case cases[] = {
      {"a directory", [](const fs::path& table) { fs::create_directory(table); },
       "Is a directory"},
      {"a link to nothing",
       [](const fs::path& table) { fs::create_symlink(table.parent_path() / "gone", table); },
       "No such file or directory"},
      {"a link to itself", [](const fs::path& table) { fs::create_symlink(table, table); },
       "Too many levels of symbolic links"},
      {"a FIFO", [](const fs::path& table) { ASSERT_EQ(::mkfifo(table.c_str(), 0600), 0); },
       "Invalid argument"},
  };
  for (const Case& c : cases) {
    fs::remove_all(tableDirectory());
    fs::create_directories(tableDirectory());
    c.make(tablePath());
    RunRequest guard = request("ABC\r");
    guard.time_limit = std::chrono::seconds(20);
    const RunResult result = runProgram(guard);
    EXPECT_FALSE(result.timed_out) << c.what << ": the guard hung";
    EXPECT_EQ(result.exit_status, 99) << c.what << "\n" << result.errors;
    EXPECT_EQ(result.errors, "The 'open' function bombed! : " + c.reason + "\n") << c.what;
  }
}

}  // namespace
}  // namespace vesto::guard_test
