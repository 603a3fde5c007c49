// The real vestoadm under a file size limit, with SIGXFSZ at its default action as a user's shell
// leaves it: a record write that the limit stops short ends with the status and report defined
// for it, and the table is put back whole, never left torn by the kernel ending the process.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/manager_harness.h"

namespace vesto::manager_e2e {
namespace {

std::string records(std::initializer_list<std::string> passwords) {
  std::string bytes;
  for (std::string password : passwords) {
    password.resize(9, ' ');
    bytes += password;
  }
  return bytes;
}

class ManagerUnderSizeLimit : public ManagerRun {
 protected:
  // The screen files would pass the limit too, so the run keeps none.
  RunResult runLimited(long bytes, const std::string& keys) const {
    const RunRequest request{
        .program = FILE_SIZE_LIMIT_PATH,
        .arguments = {std::to_string(bytes), VESTOADM_PATH},
        .environment = {{"PATH", "/usr/bin:/bin"},
                        {"HOME", folder_.path().string()},
                        {"VESTO_VIDEO", "headless"},
                        {"VESTO_DRIVE_C", driveC().string()},
                        {"VESTO_DELAY_NS", "0"}},
        .input = keys,
        .working_directory = workDirectory(),
        .time_limit = std::chrono::seconds(60),
    };
    return testing::runProgram(request);
  }
};

TEST_F(ManagerUnderSizeLimit, AWriteStoppedShortEndsWithItsStatusAndLeavesTheTableWhole) {
  const std::string two = records({"AAAA", "BBBB"});
  const std::string kNotWritten = "\aThe RECORD was not written! : File too large\n";
  struct Case {
    const char* what;
    bool table_exists;
    std::string keys;
    int status;
    std::string errors;
    std::string table_after;
  };
  const Case cases[] = {
      // The record is buffered, so its flush is the call that fails.
      {"Add at the end", true, "Axy\ryE", 10, "", two},
      {"Modify of the slot past the end", true, "M3\rxy\ryE", 10, "", two},
      // The second row passes 12 bytes: the first stays, whole.
      {"the first-time setup", false, "ABC\rDEF\r\rE", 12, kNotWritten, records({"ABC"})},
  };
  for (const Case& c : cases) {
    fs::remove_all(tablePath());
    if (c.table_exists) writeTable(two);
    const RunResult result = runLimited(c.table_exists ? 20 : 12, c.keys);
    EXPECT_EQ(result.end_signal, 0) << c.what << ": ended by signal " << result.end_signal;
    EXPECT_EQ(result.exit_status, c.status) << c.what << "\n" << result.errors;
    EXPECT_EQ(result.errors, c.errors) << c.what;
    EXPECT_EQ(table(), c.table_after) << c.what;
  }
}

}  // namespace
}  // namespace vesto::manager_e2e
