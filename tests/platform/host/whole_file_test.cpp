// Replacing a file whole, on real files in a temporary folder: the new file is the owner's only
// whatever the umask, a link in its place is replaced and what it named left alone, and a write
// that cannot be made leaves nothing behind. Reading one whole: every byte of files of any size,
// the kernel's files that give no size, and anything but a regular file refused at once.
#include "platform/host/whole_file.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/file_modes.h"
#include "tests/support/process_runner.h"

namespace vesto {
namespace {

using testing::modeOf;

namespace fs = std::filesystem;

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

TEST(ReadFileWhole, GivesEveryByteOfAFileOfAnySize) {
  const testing::TemporaryFolder folder;
  std::string large;
  for (int index = 0; large.size() < 70000; ++index) large += "alias pci:v" + std::to_string(index) + "* m\n";
  const std::string cases[] = {"", "0x030000\n", std::string("a\0b", 3), std::string(4096, 'x'),
                               std::string(4097, 'y'), large};
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(bytes.size());
    const fs::path path = folder.path() / "file";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    const auto read = readFileWhole(path.string());
    ASSERT_TRUE(read) << std::strerror(errno);
    EXPECT_EQ(*read, bytes);
  }
}

TEST(ReadFileWhole, ReadsTheKernelsFilesThatGiveNoSize) {
  struct stat status {};
  ASSERT_EQ(::stat("/proc/self/status", &status), 0);
  ASSERT_EQ(status.st_size, 0) << "a file of the kernel's that says it is empty";
  const auto read = readFileWhole("/proc/self/status");
  ASSERT_TRUE(read) << std::strerror(errno);
  EXPECT_EQ(read->rfind("Name:", 0), 0u) << *read;
  EXPECT_NE(read->find("\nPid:"), std::string::npos) << "more than the first line";
  EXPECT_EQ(read->back(), '\n');
}

TEST(ReadFileWhole, RefusesWhatIsNoRegularFileAtOnce) {
  const testing::TemporaryFolder folder;
  const fs::path fifo = folder.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path;
    int error;
  };
  const Case cases[] = {
      {fifo.string(), EINVAL},  // no writer: a blocking open or read would wait for ever
      {folder.path().string(), EINVAL},
      {"/dev/null", EINVAL},
      {(folder.path() / "missing").string(), ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    errno = 0;
    EXPECT_FALSE(readFileWhole(c.path));
    EXPECT_EQ(errno, c.error);
  }
}

// A bounded read gives a file of up to its bound whole, and nothing for one that holds more:
// whether its size says so (a sparse file of gigabytes is refused before a byte is read) or only
// the reads find it (the kernel's files that give no size); nor for one not read before its
// deadline.
TEST(ReadFileBounded, GivesAFileUpToItsBoundWholeAndNothingOfALargerOne) {
  const testing::TemporaryFolder folder;
  const fs::path path = folder.path() / "file";
  struct Case {
    const char* name;
    std::string bytes;
    std::uintmax_t sparse_size;  // 0: the bytes alone
    std::size_t bound;
    int error;  // 0: read whole
  };
  const Case cases[] = {
      {"empty, bound 0", "", 0, 0, 0},
      {"a byte, bound 0", "x", 0, 0, EFBIG},
      {"as large as its bound", std::string(4096, 'a'), 0, 4096, 0},
      {"a byte larger than its bound", std::string(4097, 'a'), 0, 4096, EFBIG},
      {"larger than a read takes", std::string(200000, 'b'), 0, 200000, 0},
      {"larger than a read takes, a byte past its bound", std::string(200001, 'b'), 0, 200000, EFBIG},
      {"gigabytes of a sparse file", "alias a* m\n", std::uintmax_t{4} << 30, 8 << 20, EFBIG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
    if (c.sparse_size != 0) fs::resize_file(path, c.sparse_size);
    errno = 0;
    const auto read = readFileBounded(path.string(), c.bound);
    if (c.error == 0) {
      ASSERT_TRUE(read) << std::strerror(errno);
      EXPECT_EQ(*read, c.bytes);
    } else {
      EXPECT_FALSE(read);
      EXPECT_EQ(errno, c.error);
    }
  }

  // A file that says it is empty is read only to its bound.
  const auto status = readFileWhole("/proc/self/status");
  ASSERT_TRUE(status);
  errno = 0;
  EXPECT_FALSE(readFileBounded("/proc/self/status", 16));
  EXPECT_EQ(errno, EFBIG);
  ASSERT_TRUE(readFileBounded("/proc/self/status", 1 << 20));

  // No read starts at or after the deadline; anything but a regular file is still refused.
  std::ofstream(path, std::ios::trunc) << "0x030000\n";
  errno = 0;
  EXPECT_FALSE(readFileBounded(path.string(), 4096, std::chrono::steady_clock::now()));
  EXPECT_EQ(errno, ETIMEDOUT);
  const auto later = std::chrono::steady_clock::now() + std::chrono::hours(1);
  EXPECT_EQ(readFileBounded(path.string(), 4096, later), "0x030000\n");
  errno = 0;
  EXPECT_FALSE(readFileBounded("/dev/zero", 4096));
  EXPECT_EQ(errno, EINVAL);
}

}  // namespace
}  // namespace vesto
