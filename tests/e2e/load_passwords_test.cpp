// vesto-table --passwords-from as its helper load-passwords does it: the table of a folder set
// up from a list on standard input or in a file, with the owner-only mode and nothing else left
// in the folder, taken by the guard; a refused list, a list that cannot be read and a folder
// that cannot be written leave the table as it was; no password reaches the output.
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>

#include "tests/e2e/guard_run.h"

namespace vesto {
namespace {

using guard_test::record;
using testing::RunRequest;
using testing::RunResult;
namespace fs = std::filesystem;

class LoadPasswords : public guard_test::GuardRun {
 protected:
  LoadPasswords() { fs::create_directories(tableDirectory()); }

  RunResult load(const std::string& list_name, const std::string& input = {},
                 const fs::path& folder = {}) const {
    const fs::path target = folder.empty() ? tableDirectory() : folder;
    return testing::runProgram(RunRequest{
        .program = LOAD_PASSWORDS_PATH,
        .arguments = {list_name, target.string()},
        .environment = {{"PATH", "/usr/bin:/bin"}},
        .input = input,
        .working_directory = startDirectory(),
        .time_limit = std::chrono::seconds(30),
    });
  }

  std::set<std::string> tableFolder() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(tableDirectory())) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  static unsigned modeOf(const fs::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
  }

  static void expectNoPassword(const RunResult& result) {
    for (const char* secret : {"alpha1", "ALPHA1", "beta", "BETA", "BAD-3", "GOOD"}) {
      EXPECT_EQ(result.output.find(secret), std::string::npos) << result.output;
      EXPECT_EQ(result.errors.find(secret), std::string::npos) << result.errors;
    }
  }
};

TEST_F(LoadPasswords, FromStandardInputWritesTheRecordsOwnerOnlyAndTheGuardTakesThem) {
  const RunResult loaded = load("-", "alpha1\r\nBETA");
  ASSERT_EQ(loaded.exit_status, 0) << loaded.errors;
  EXPECT_EQ(loaded.output, "vesto-table: 2 passwords written to " + tablePath().string() +
                               " (letters as capitals)\n");
  expectNoPassword(loaded);
  EXPECT_EQ(testing::readFile(tablePath()), record("ALPHA1") + record("BETA"));
  EXPECT_EQ(modeOf(tablePath()), 0600u);
  EXPECT_EQ(tableFolder(), std::set<std::string>{"vesto.dat"});

  EXPECT_EQ(run("BETA\r").exit_status, 0);
  EXPECT_EQ(run("ALPHA1\r").exit_status, 0);
  EXPECT_EQ(run("alpha1\rX\rY\r").exit_status, 19);
}

TEST_F(LoadPasswords, FromAFileNamedFromTheStartDirectoryReplacesTheTableAndAStaleTemporary) {
  writeTable(record("OLD1") + record("OLD2") + record("OLD3"));
  writeFile(tableDirectory() / "tempvest.dat", "left by a run that was killed");
  writeFile(startDirectory() / "list", "GOOD\n");
  const RunResult loaded = load("list");
  ASSERT_EQ(loaded.exit_status, 0) << loaded.errors;
  expectNoPassword(loaded);
  EXPECT_EQ(testing::readFile(tablePath()), record("GOOD"));
  EXPECT_EQ(tableFolder(), std::set<std::string>{"vesto.dat"});
}

TEST_F(LoadPasswords, ARefusedListLeavesTheTableAsItWas) {
  struct Case {
    const char* list;
    const char* reason;
  };
  const Case cases[] = {
      {"", "the list holds no password"},
      {"GOOD\nBAD-3\n", "line 2 holds a character other than a letter or a digit"},
      {"GOOD\n\n", "line 2 is empty"},
      {"GOOD\ngood\n", "line 2 repeats line 1"},
  };
  const std::string before = record("OLD1");
  writeTable(before);
  for (const Case& c : cases) {
    const RunResult loaded = load("-", c.list);
    EXPECT_EQ(loaded.exit_status, 1) << c.list;
    EXPECT_NE(loaded.errors.find("vesto-table: the list on standard input is refused, nothing "
                                 "was written: "),
              std::string::npos)
        << loaded.errors;
    EXPECT_NE(loaded.errors.find(c.reason), std::string::npos) << loaded.errors;
    expectNoPassword(loaded);
    EXPECT_EQ(testing::readFile(tablePath()), before) << c.list;
    EXPECT_EQ(tableFolder(), std::set<std::string>{"vesto.dat"}) << c.list;
  }
}

TEST_F(LoadPasswords, AListThatCannotBeOpenedOrAFolderThatCannotBeWrittenWritesNothing) {
  const RunResult missing_list = load("no-such-list");
  EXPECT_EQ(missing_list.exit_status, 1);
  EXPECT_NE(missing_list.errors.find("vesto-table: cannot open the list no-such-list: No such "
                                     "file or directory"),
            std::string::npos)
      << missing_list.errors;
  EXPECT_TRUE(tableFolder().empty());

  const fs::path missing_folder = tableDirectory() / "missing";
  const RunResult unwritten = load("-", "GOOD\n", missing_folder);
  EXPECT_EQ(unwritten.exit_status, 3);
  EXPECT_NE(unwritten.errors.find("vesto-table: the table was not written: creating " +
                                  (missing_folder / "tempvest.dat").string() +
                                  ": No such file or directory"),
            std::string::npos)
      << unwritten.errors;
  expectNoPassword(unwritten);
}

TEST_F(LoadPasswords, AnyOtherCommandLineIsRefusedWithTheUsage) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, std::vector<std::string>{"-"},
        std::vector<std::string>{"-", tableDirectory().string(), "more"}}) {
    const RunResult refused = testing::runProgram(RunRequest{
        .program = LOAD_PASSWORDS_PATH,
        .arguments = arguments,
        .environment = {{"PATH", "/usr/bin:/bin"}},
        .input = "GOOD\n",
        .working_directory = startDirectory(),
        .time_limit = std::chrono::seconds(30),
    });
    EXPECT_EQ(refused.exit_status, 2);
    EXPECT_EQ(refused.errors, "vesto-table: usage: vesto-table --passwords-from FILE|-\n");
    EXPECT_TRUE(tableFolder().empty());
  }
}

}  // namespace
}  // namespace vesto
