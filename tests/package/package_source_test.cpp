// tools/copy-package-source, the step of tools/build-deb that copies the working tree into the
// package's build folder: run on a small git tree of its own whose file names are written to
// run commands if any of them were ever handed to a shell or read by tar as an option.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/support/process_runner.h"

namespace vesto {
namespace {

using testing::RunRequest;
using testing::RunResult;
using testing::TemporaryFolder;
namespace fs = std::filesystem;

// Each name, made a command, would leave the file "ran" in the folder it ran in.
const std::vector<std::string> kHostileNames = {
    "x$(touch ran)",
    "`touch ran`",
    "q\"; touch ran; \"",
    "s'; touch ran; '",
    "new\nline; touch ran",
    "{} braces",
    "--checkpoint=1",
    "--checkpoint-action=exec=touch ran",
    "-e",
};

class PackageSource : public ::testing::Test {
 protected:
  RunResult git(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"-c", "user.name=vesto", "-c", "user.email=vesto@test"});
    return run("/usr/bin/git", std::move(arguments));
  }

  RunResult copy() {
    return run(fs::path(VESTO_SOURCE_DIR) / "tools" / "copy-package-source",
               {(folder_.path() / "copy").string()});
  }

  RunResult run(const fs::path& program, std::vector<std::string> arguments) {
    return testing::runProgram(RunRequest{.program = program,
                                          .arguments = std::move(arguments),
                                          .environment = {{"PATH", "/usr/bin:/bin"},
                                                          {"HOME", folder_.path().string()},
                                                          {"GIT_CONFIG_NOSYSTEM", "1"},
                                                          {"GIT_CEILING_DIRECTORIES",
                                                           folder_.path().string()},
                                                          {"LC_ALL", "C"}},
                                          .input = {},
                                          .working_directory = tree(),
                                          .time_limit = std::chrono::seconds(60)});
  }

  void SetUp() override {
    fs::create_directory(tree());
    ASSERT_EQ(git({"init", "-q"}).exit_status, 0);
  }

  // A file holding its own name, so that a copy under the wrong name or with the wrong contents
  // shows.
  void write(const std::string& name) {
    fs::create_directories((tree() / name).parent_path());
    std::ofstream(tree() / name, std::ios::binary) << name;
  }

  // Every file below `root`, by its path from there, with its contents.
  static std::set<std::pair<std::string, std::string>> filesBelow(const fs::path& root) {
    std::set<std::pair<std::string, std::string>> found;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      if (entry.is_regular_file()) {
        found.emplace(fs::relative(entry.path(), root).string(), testing::readFile(entry.path()));
      }
    }
    return found;
  }

  fs::path tree() const { return folder_.path() / "tree"; }

  TemporaryFolder folder_;
};

TEST_F(PackageSource, CopiesEveryFileUnderItsOwnNameAndRunsNoneOfTheNames) {
  std::set<std::pair<std::string, std::string>> expected;
  // Half the names tracked, half new: both lists go the same way.
  for (std::size_t index = 0; index < kHostileNames.size(); ++index) {
    const std::string name = (index % 2 == 0 ? "" : "sub dir/") + kHostileNames[index];
    write(name);
    expected.emplace(name, name);
    if (index % 2 == 0) {
      ASSERT_EQ(git({"add", "--", name}).exit_status, 0) << name;
    }
  }
  ASSERT_EQ(git({"commit", "-q", "-m", "names"}).exit_status, 0);

  const RunResult copied = copy();
  ASSERT_EQ(copied.exit_status, 0) << copied.errors;
  EXPECT_FALSE(fs::exists(tree() / "ran")) << "a file name ran as a command in the tree";
  EXPECT_FALSE(fs::exists(tree() / "sub dir" / "ran"));
  EXPECT_FALSE(fs::exists(folder_.path() / "ran"));
  EXPECT_EQ(filesBelow(folder_.path() / "copy"), expected) << copied.errors;
}

TEST_F(PackageSource, LeavesOutWhatIsDeletedOrIgnoredAndKeepsWhatIsNew) {
  for (const char* name : {"kept.txt", "gone.txt", ".gitignore", "docs/kept.md"}) write(name);
  std::ofstream(tree() / ".gitignore") << "build/\n*.o\n";
  ASSERT_EQ(git({"add", "."}).exit_status, 0);
  ASSERT_EQ(git({"commit", "-q", "-m", "files"}).exit_status, 0);
  fs::remove(tree() / "gone.txt");                   // deleted, not yet committed
  for (const char* name : {"build/out.txt", "main.o", "new.txt"}) write(name);

  const RunResult copied = copy();
  ASSERT_EQ(copied.exit_status, 0) << copied.errors;
  const std::set<std::pair<std::string, std::string>> expected = {
      {".gitignore", "build/\n*.o\n"},
      {"docs/kept.md", "docs/kept.md"},
      {"kept.txt", "kept.txt"},
      {"new.txt", "new.txt"},
  };
  EXPECT_EQ(filesBelow(folder_.path() / "copy"), expected);
}

TEST_F(PackageSource, FailsOutsideAGitTree) {
  fs::remove_all(tree() / ".git");
  const RunResult copied = copy();
  EXPECT_NE(copied.exit_status, 0);
  EXPECT_NE(copied.errors.find("not a git repository"), std::string::npos) << copied.errors;
}

}  // namespace
}  // namespace vesto
