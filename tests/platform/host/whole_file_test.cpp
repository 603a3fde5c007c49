// Replacing a file whole, on real files in a temporary folder: the new file is the owner's only
// whatever the umask, a link in its place is replaced and what it named left alone, and a write
// that cannot be made leaves nothing behind.
#include "platform/host/whole_file.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/process_runner.h"

namespace vesto {
namespace {

namespace fs = std::filesystem;

unsigned modeOf(const fs::path& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777u : 0u;
}

std::size_t entriesIn(const fs::path& folder) {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++count;
  return count;
}

TEST(ReplaceFileWhole, WritesANewOwnerOnlyFileInPlaceOfWhateverStoodThere) {
  const mode_t saved_umask = ::umask(0);
  const testing::TemporaryFolder folder;
  const fs::path path = folder.path() / "shot.txt";
  const fs::path named = folder.path() / "named";
  struct Case {
    const char* what;
    void (*make)(const fs::path& file, const fs::path& other);
  };
  const Case cases[] = {
      {"nothing", [](const fs::path&, const fs::path&) {}},
      {"an older file open to all",
       [](const fs::path& file, const fs::path&) {
         std::ofstream(file) << "old";
         fs::permissions(file, fs::perms::all);
       }},
      {"a link to another file",
       [](const fs::path& file, const fs::path& other) { fs::create_symlink(other, file); }},
  };
  for (const Case& c : cases) {
    fs::remove(path);
    std::ofstream(named) << "untouched";
    c.make(path, named);
    ASSERT_TRUE(replaceFileWhole(path.string(), "screen\n"))
        << c.what << ": " << std::strerror(errno);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path))) << c.what;
    EXPECT_EQ(modeOf(path), 0600u) << c.what;
    EXPECT_EQ(testing::readFile(path), "screen\n") << c.what;
    EXPECT_EQ(testing::readFile(named), "untouched") << c.what;
    EXPECT_EQ(entriesIn(folder.path()), 2u) << c.what << ": no temporary file is left";
  }
  ::umask(saved_umask);
}

TEST(ReplaceFileWhole, AFileThatCannotBeReplacedLeavesNothingBehind) {
  const testing::TemporaryFolder folder;
  const fs::path occupied = folder.path() / "shot.png";
  fs::create_directories(occupied / "inside");
  errno = 0;
  EXPECT_FALSE(replaceFileWhole(occupied.string(), "png"));
  EXPECT_EQ(errno, EISDIR);
  EXPECT_EQ(entriesIn(folder.path()), 1u) << "the temporary file is removed";
  EXPECT_FALSE(replaceFileWhole((folder.path() / "missing" / "shot.png").string(), "png"));
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace
}  // namespace vesto
