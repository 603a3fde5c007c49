// Opening streams with fopen mode strings and measuring them, on real files in a temporary folder:
// the open flags each mode gives, owner-only creation, refused modes and permissions, lengths
// that count bytes a stream still buffers, and a file put back after a failed write.
#include "platform/host/file_access.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "tests/support/file_modes.h"
#include "tests/support/process_runner.h"

namespace vesto {
namespace {

using testing::ScopedUmask;

namespace fs = std::filesystem;

// Checks openStream, streamLength, syncStream and restoreStream against real files, because open
// flags, permissions and buffering show only on a real file system. Each test gets its own new
// folder, builds files in it with plain C++ streams, acts through the functions under test, and
// reads the result back independently. Many tests clear errno just before a call, so that the
// value checked afterwards comes from that call. Streams are closed before the content is
// compared, since closing writes out what is still buffered.
class FileAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmpdir = std::getenv("TMPDIR");
    const fs::path base(tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp");
    // mkdtemp replaces the six X characters in place, so it needs a writable string, and the
    // folder's real name can be taken from it only after the call.
    std::string pattern = (base / "vesto_files_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
    temp_ = pattern;
  }

  void TearDown() override {
    // The overload with an error code does not throw for file system errors, so a failed cleanup
    // cannot turn a finished test into a failure.
    std::error_code ignored;
    fs::remove_all(temp_, ignored);
  }

  fs::path file(const char* name) const { return temp_ / name; }

  static void writeContent(const fs::path& path, const std::string& content) {
    // The temporary stream is destroyed at the end of the statement, which flushes and closes it,
    // so the content is in the file before the caller goes on. Older content is replaced.
    std::ofstream(path, std::ios::binary) << content;
  }

  static std::string readContent(const fs::path& path) {
    return testing::readFile(path);
  }

  fs::path temp_;
};

// ---- Modes -----------------------------------------------------------------------------------

struct ModeCase {
  const char* mode;
  int access_mode;  // O_RDONLY, O_WRONLY or O_RDWR
  bool appends;
  // Also decides what a missing name gives: a new file when true, ENOENT when false.
  bool creates;
  bool truncates;
};

// Each mode is tried twice, on a file holding "abc" and on a name that does not exist. Together
// these separate the modes: "r+" and "w+" have the same access mode, but only "w+" empties the
// first file and creates the second.
TEST_F(FileAccessTest, EachModeOpensWithTheFlagsOfFopen) {
  const ModeCase cases[] = {
      {"r", O_RDONLY, false, false, false},   {"rb", O_RDONLY, false, false, false},
      {"r+", O_RDWR, false, false, false},    {"rb+", O_RDWR, false, false, false},
      {"r+b", O_RDWR, false, false, false},   {"w", O_WRONLY, false, true, true},
      {"wb", O_WRONLY, false, true, true},    {"w+", O_RDWR, false, true, true},
      {"wb+", O_RDWR, false, true, true},     {"w+b", O_RDWR, false, true, true},
      {"a", O_WRONLY, true, true, false},     {"ab", O_WRONLY, true, true, false},
      {"a+", O_RDWR, true, true, false},      {"ab+", O_RDWR, true, true, false},
      {"a+b", O_RDWR, true, true, false},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(std::string("mode ") + c.mode);
    const fs::path existing = file("existing.dat");
    // Written anew for each mode, because the "w" modes leave it empty.
    writeContent(existing, "abc");
    std::FILE* stream = openStream(existing, c.mode);
    ASSERT_NE(stream, nullptr) << std::strerror(errno);
    const int fd = ::fileno(stream);
    const int status_flags = ::fcntl(fd, F_GETFL);
    // The access mode is a value within a mask, not a set of bits: O_RDONLY is 0 on Linux, so
    // testing it with a plain AND would tell nothing.
    EXPECT_EQ(status_flags & O_ACCMODE, c.access_mode);
    EXPECT_EQ((status_flags & O_APPEND) != 0, c.appends);
    // The guard starts other programs; its table files must not leak into them.
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    std::fclose(stream);
    // Nothing was written through the stream, so an empty file here can only come from truncation
    // at opening.
    EXPECT_EQ(readContent(existing), c.truncates ? "" : "abc");

    const fs::path missing = file("missing.dat");
    errno = 0;
    stream = openStream(missing, c.mode);
    EXPECT_EQ(stream != nullptr, c.creates);
    if (stream != nullptr) {
      std::fclose(stream);
    } else {
      EXPECT_EQ(errno, ENOENT);
    }
    EXPECT_EQ(fs::exists(missing), c.creates);
    // The next mode needs the name to be missing again. Removing a name that is not there is no
    // error.
    fs::remove(missing);
  }
}

// The list covers an empty mode, wrong case, wrong order, repeated letters, "x" together with "r",
// and letters some C libraries accept, such as "e" and "t". Several begin like a valid creating
// mode, so a check that looked only at the first letter would leave a file behind.
TEST_F(FileAccessTest, UnknownModesAreRefusedBeforeTouchingTheFile) {
  const char* const bad_modes[] = {"",    "x",    "R",   "+r",   "rw",   "r++", "rbb", "rx",
                                   "r+x", "wxx",  "we",  "wt",   "rb+b", "a+b+", "w b"};
  const fs::path path = file("never.dat");
  for (const char* mode : bad_modes) {
    errno = 0;
    EXPECT_EQ(openStream(path, mode), nullptr) << "mode \"" << mode << "\"";
    EXPECT_EQ(errno, EINVAL) << "mode \"" << mode << "\"";
    EXPECT_FALSE(fs::exists(path)) << "mode \"" << mode << "\" created the file";
  }
  // A null mode must be refused in the same way, before it is read as a string.
  errno = 0;
  EXPECT_EQ(openStream(path, nullptr), nullptr);
  EXPECT_EQ(errno, EINVAL);
}

TEST_F(FileAccessTest, AnEmptyPathIsNoSuchFile) {
  errno = 0;
  EXPECT_EQ(openStream(fs::path(), "wb"), nullptr);
  EXPECT_EQ(errno, ENOENT);
}

// A FIFO, a device or a directory under the name is no file for a stream: refused at once, a
// FIFO that nobody writes to never waited on, whatever the mode (one that nobody reads from is
// refused by the open itself).
TEST_F(FileAccessTest, OnlyRegularFilesAreOpenedAndNothingElseIsWaitedOn) {
  // No process opens the other end, so a blocking open for reading or for writing would hang the
  // test here instead of failing it.
  const fs::path fifo = file("fifo.dat");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
  const fs::path directory = file("folder.dat");
  fs::create_directory(directory);
  struct Case {
    fs::path path;
    const char* mode;
    int error;
  };
  // The error number shows which step refused. Opening a FIFO for writing without a reader, and
  // without blocking, fails with ENXIO, and a directory cannot be opened for writing, hence
  // EISDIR. Where the open itself can succeed, as with a directory opened for reading, the refusal
  // for not being a regular file gives EINVAL.
  const Case cases[] = {
      {fifo, "rb+", EINVAL},        {fifo, "rb", EINVAL},         {fifo, "ab", ENXIO},
      {fifo, "wb", ENXIO},          {"/dev/null", "rb+", EINVAL}, {"/dev/null", "wb", EINVAL},
      {directory, "rb", EINVAL},    {directory, "rb+", EISDIR},
  };
  for (const Case& c : cases) {
    errno = 0;
    std::FILE* stream = openStream(c.path, c.mode);
    EXPECT_EQ(stream, nullptr) << c.path << " " << c.mode;
    if (stream != nullptr) std::fclose(stream);
    EXPECT_EQ(errno, c.error) << c.path << " " << c.mode << ": " << std::strerror(errno);
  }
  // A regular file is read as ever, blocking as a stream expects.
  writeContent(file("plain.dat"), "abc");
  std::FILE* stream = openStream(file("plain.dat"), "rb+");
  ASSERT_NE(stream, nullptr) << std::strerror(errno);
  // A non-blocking open keeps a FIFO from being waited on, but the flag must not remain on the
  // stream that is handed out.
  EXPECT_EQ(::fcntl(::fileno(stream), F_GETFL) & O_NONBLOCK, 0);
  std::fclose(stream);
}

// ---- Creating, truncating, appending ---------------------------------------------------------

TEST_F(FileAccessTest, WriteCreatesOwnerOnlyEvenWithoutAUmask) {
  // With a mask of 0 the system removes no permission bits, so the 0600 seen below is what was
  // asked for at creation and not the work of the user's umask.
  const ScopedUmask no_mask(0);
  const fs::path path = file("vesto.dat");
  std::FILE* stream = openStream(path, "wb");
  ASSERT_NE(stream, nullptr) << std::strerror(errno);
  std::fputs("table", stream);
  std::fclose(stream);

  struct stat status {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  // The mask drops the file type and keeps the permission bits along with set-user-ID,
  // set-group-ID and sticky.
  EXPECT_EQ(status.st_mode & 07777, 0600u);
  EXPECT_EQ(readContent(path), "table");

  // The second text is shorter on purpose: without truncation, "new" over "table" would read
  // "newle".
  stream = openStream(path, "wb");
  ASSERT_NE(stream, nullptr) << std::strerror(errno);
  std::fputs("new", stream);
  std::fclose(stream);
  EXPECT_EQ(readContent(path), "new");
}

TEST_F(FileAccessTest, AppendWritesAtTheEndWhereverTheStreamWasMoved) {
  const fs::path path = file("log.dat");
  writeContent(path, "abc");
  std::FILE* stream = openStream(path, "ab");
  ASSERT_NE(stream, nullptr) << std::strerror(errno);
  // O_APPEND moves each write to the end of the file, so this seek must have no effect: "abc"
  // stays and "de" follows it.
  std::fseek(stream, 0, SEEK_SET);
  std::fputs("de", stream);
  std::fclose(stream);
  EXPECT_EQ(readContent(path), "abcde");
}

TEST_F(FileAccessTest, AppendUpdateReadsFromTheStartAndWritesAtTheEnd) {
  const fs::path path = file("log.dat");
  writeContent(path, "abc");
  std::FILE* stream = openStream(path, "ab+");
  ASSERT_NE(stream, nullptr) << std::strerror(errno);

  // Where an append stream first reads from is left to the C library, so the test sets the
  // position itself.
  std::rewind(stream);
  char read_back[4] = {};
  ASSERT_EQ(std::fread(read_back, 1, 3, stream), 3u);
  EXPECT_STREQ(read_back, "abc");

  // C requires a positioning call between reading and writing on an update stream. It also puts
  // the position at 0, so "abcxy" proves that the write went to the end and not over "abc".
  std::rewind(stream);
  std::fputs("xy", stream);
  std::fclose(stream);
  EXPECT_EQ(readContent(path), "abcxy");
}

// The "x" may stand at the end or before a "b", as in "a+xb". Exclusive creation does not follow a
// symbolic link in the last part of the path, so even a link to nothing counts as a name that is
// taken and gives EEXIST.
TEST_F(FileAccessTest, ExclusiveModesCreateANewFileAndNeverOpenOneThatStands) {
  const ScopedUmask no_mask(0);
  const fs::path target = file("target.dat");
  struct Case {
    const char* what;
    bool link;            // the name is a symbolic link to the target...
    bool target_exists;   // ...or, without a link, the target's own name
  };
  const Case cases[] = {
      {"a missing name is created", false, false},
      {"a file that stands is refused", false, true},
      {"a link to a file is refused", true, true},
      {"a link to nothing is refused, nothing made where it points", true, false},
  };
  for (const char* mode : {"wbx", "ab+x", "wx", "a+xb"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(mode) + ": " + c.what);
      fs::remove(target);
      const fs::path name = c.link ? file("link.dat") : target;
      // Removing a symbolic link deletes the link and not what it points to, so a link left from
      // an earlier round is cleared without touching the target.
      fs::remove(name);
      if (c.target_exists) writeContent(target, "kept");
      if (c.link) fs::create_symlink(target, name);
      errno = 0;
      std::FILE* stream = openStream(name, mode);
      const bool creates = !c.link && !c.target_exists;
      ASSERT_EQ(stream != nullptr, creates) << std::strerror(errno);
      if (stream != nullptr) {
        std::fputs("new", stream);
        std::fclose(stream);
        struct stat status {};
        // lstat looks at the name itself, so a link in place of the new file would not be mistaken
        // for it.
        ASSERT_EQ(::lstat(name.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0600u);
        EXPECT_EQ(readContent(name), "new");
      } else {
        EXPECT_EQ(errno, EEXIST);
        // For the link to nothing this shows that no file was created at the far end.
        EXPECT_EQ(fs::exists(target), c.target_exists);
        if (c.target_exists) {
          EXPECT_EQ(readContent(target), "kept");
        }
      }
    }
  }
}

// ---- Permissions -----------------------------------------------------------------------------

// What opening a read-only file gave, packed into an exit status so a child process can report it.
enum PermissionOutcome : int {
  // Zero, the usual exit status for success, is the only outcome that passes; 77 makes the test
  // skip, and the others make it fail.
  kRefusedWithAccessDenied = 0,
  kUpdateOpened = 1,
  kUpdateOtherError = 2,
  kReadRefused = 3,
  kWriteNotRefused = 4,
  kCannotDropPrivileges = 77,
};

// Reports by return value because it may run in a forked child, where a failed expectation would
// not reach the parent's test result. Both refusals must give EACCES. The truncating mode comes
// last, so that a wrongly allowed "wb" cannot disturb the earlier checks.
int openReadOnlyFile(const fs::path& path) {
  std::FILE* reading = openStream(path, "rb");
  if (reading == nullptr) return kReadRefused;  // the file must be reachable for the test to mean anything
  std::fclose(reading);
  errno = 0;
  if (std::FILE* updating = openStream(path, "rb+")) {
    std::fclose(updating);
    return kUpdateOpened;
  }
  if (errno != EACCES) return kUpdateOtherError;
  errno = 0;
  if (std::FILE* writing = openStream(path, "wb")) {
    std::fclose(writing);
    return kWriteNotRefused;
  }
  return errno == EACCES ? kRefusedWithAccessDenied : kUpdateOtherError;
}

TEST_F(FileAccessTest, UpdatingAReadOnlyFileIsAccessDenied) {
  const fs::path path = file("readonly.dat");
  writeContent(path, "abc");
  ASSERT_EQ(::chmod(path.c_str(), 0400), 0);

  // An ordinary user already owns the file and lacks write permission on it, so no child process
  // is needed.
  if (::geteuid() != 0) {
    EXPECT_EQ(openReadOnlyFile(path), kRefusedWithAccessDenied);
    EXPECT_EQ(readContent(path), "abc");
    return;
  }

  // Root may write any file, so the refusal is checked as an unprivileged owner of the file.
  constexpr uid_t kNobody = 65534;
  constexpr gid_t kNogroup = 65534;
  // Mode 0400 lets only the owner read, so the file must belong to the user the child becomes;
  // otherwise "rb" would be refused too.
  ASSERT_EQ(::chown(path.c_str(), kNobody, kNogroup), 0) << std::strerror(errno);
  // mkdtemp creates the folder with mode 0700 for root. Search permission for others lets the
  // child reach the file by name without being able to list the folder.
  ASSERT_EQ(::chmod(temp_.c_str(), 0711), 0) << std::strerror(errno);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0) << std::strerror(errno);
  if (child == 0) {
    // The user ID is changed last: once it is given up, the process may no longer change its
    // groups. The child leaves through _exit, so it neither runs the test framework's cleanup nor
    // flushes output buffers copied from the parent.
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNogroup) != 0 || ::setuid(kNobody) != 0) {
      ::_exit(kCannotDropPrivileges);
    }
    ::_exit(openReadOnlyFile(path));
  }
  int wait_status = 0;
  ASSERT_EQ(::waitpid(child, &wait_status, 0), child) << std::strerror(errno);
  ASSERT_TRUE(WIFEXITED(wait_status)) << "child ended with status " << wait_status;
  const int outcome = WEXITSTATUS(wait_status);
  if (outcome == kCannotDropPrivileges) {
    GTEST_SKIP() << "running as root and unable to switch to uid " << kNobody
                 << ", so a permission refusal cannot be observed";
  }
  EXPECT_EQ(outcome, kRefusedWithAccessDenied)
      << "1: \"rb+\" opened, 2: wrong errno, 3: \"rb\" refused, 4: \"wb\" opened";
  // Read by the parent after the child has ended: a "wb" that got through would have emptied the
  // file.
  EXPECT_EQ(readContent(path), "abc");
}

// ---- Length ----------------------------------------------------------------------------------

TEST_F(FileAccessTest, LengthOfAFreshAndOfAReadStream) {
  std::FILE* fresh = openStream(file("fresh.dat"), "wb+");
  ASSERT_NE(fresh, nullptr) << std::strerror(errno);
  EXPECT_EQ(streamLength(fresh), 0);
  std::fclose(fresh);

  writeContent(file("table.dat"), "abcdef");
  std::FILE* reading = openStream(file("table.dat"), "rb");
  ASSERT_NE(reading, nullptr) << std::strerror(errno);
  // Reading one byte usually fills the whole buffer, so the descriptor may stand at the end of the
  // file while the stream stands at 1. Measuring must disturb neither, which the next two checks
  // show.
  ASSERT_EQ(std::fgetc(reading), 'a');
  EXPECT_EQ(streamLength(reading), 6);
  EXPECT_EQ(std::ftell(reading), 1);
  EXPECT_EQ(std::fgetc(reading), 'b');  // the read buffer survives
  std::fclose(reading);
}

TEST_F(FileAccessTest, LengthCountsBytesTheStreamStillBuffers) {
  struct Case {
    const char* mode;
    const char* initial;  // nullptr: no file beforehand
    long seek_to;         // -1: write where the stream stands
    long expected_length;
    long expected_position;
  };
  const Case cases[] = {
      {"wb", nullptr, -1, 5, 5},  // buffered, nothing on disk yet
      {"ab", "abc", -1, 8, 8},    // appended after the existing bytes
      {"ab+", "abc", 0, 8, 8},    // appending from a rewound update stream
      {"rb+", "abc", 10, 15, 15}, // written past the end leaves a hole counted in the length
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("mode ") + c.mode);
    const fs::path path = file("buffered.dat");
    fs::remove(path);
    if (c.initial != nullptr) writeContent(path, c.initial);
    const std::uintmax_t size_before = c.initial != nullptr ? std::strlen(c.initial) : 0;

    std::FILE* stream = openStream(path, c.mode);
    ASSERT_NE(stream, nullptr) << std::strerror(errno);
    // The stream uses this buffer until it is closed, so it must live at least as long; static
    // storage ensures that even when an assertion leaves the test early.
    static char buffer[BUFSIZ];
    // A buffer may be set only before any other operation on the stream. Full buffering holds the
    // five bytes back, as they are far fewer than the buffer takes.
    ASSERT_EQ(std::setvbuf(stream, buffer, _IOFBF, sizeof buffer), 0);
    // In the "rb+" case the file has 3 bytes and the write starts at 10, so it ends at 10 + 5 = 15
    // and bytes 3 to 9 become the hole. In the "ab+" case the seek to 0 does not count: 3 + 5 = 8.
    if (c.seek_to >= 0) std::fseek(stream, c.seek_to, SEEK_SET);
    ASSERT_EQ(std::fwrite("hello", 1, 5, stream), 5u);
    ASSERT_EQ(fs::file_size(path), size_before) << "the bytes were meant to be still buffered";

    EXPECT_EQ(streamLength(stream), c.expected_length);
    EXPECT_EQ(std::ftell(stream), c.expected_position);
    std::fclose(stream);
    // Closing writes the buffer out, so the real size confirms the length that was reported
    // beforehand.
    EXPECT_EQ(static_cast<long>(fs::file_size(path)), c.expected_length);
  }
}

TEST_F(FileAccessTest, LengthOfAStreamWithoutAFileFails) {
  char memory[16] = {};
  // A memory stream has no file descriptor behind it, so there is no file to measure.
  std::FILE* in_memory = ::fmemopen(memory, sizeof memory, "r");
  ASSERT_NE(in_memory, nullptr);
  errno = 0;
  EXPECT_EQ(streamLength(in_memory), -1);
  EXPECT_NE(errno, 0);
  std::fclose(in_memory);

  errno = 0;
  EXPECT_EQ(streamLength(nullptr), -1);
  EXPECT_EQ(errno, EBADF);
}

// ---- Sync ------------------------------------------------------------------------------------

TEST_F(FileAccessTest, SyncWritesWhatTheStreamBuffersAndReportsAFailedWrite) {
  std::FILE* stream = openStream(file("synced.dat"), "ab+");
  ASSERT_NE(stream, nullptr) << std::strerror(errno);
  ASSERT_EQ(std::fwrite("hello", 1, 5, stream), 5u);
  EXPECT_EQ(syncStream(stream), 0) << std::strerror(errno);
  // Checked before the stream is closed, so the bytes can only have been written by the sync.
  EXPECT_EQ(fs::file_size(file("synced.dat")), 5u);
  std::fclose(stream);

  // Linux's /dev/full accepts being opened but fails each write with ENOSPC. It is opened with
  // plain fopen because openStream takes regular files only.
  std::FILE* full = std::fopen("/dev/full", "wb");
  if (full == nullptr) GTEST_SKIP() << "no /dev/full: " << std::strerror(errno);
  ASSERT_EQ(std::fwrite("hello", 1, 5, full), 5u) << "buffered, not yet written";
  errno = 0;
  EXPECT_EQ(syncStream(full), -1);
  EXPECT_EQ(errno, ENOSPC);
  std::fclose(full);

  errno = 0;
  EXPECT_EQ(syncStream(nullptr), -1);
  EXPECT_EQ(errno, EBADF);
}

// ---- Restore after a failed write -----------------------------------------------------------

TEST_F(FileAccessTest, RestorePutsTheOldBytesBackAndDropsWhatTheStreamStillBuffers) {
  struct Case {
    const char* what;
    const char* mode;
    long offset;           // where the failed write began
    std::string written;   // what reached the file of it before it failed
    std::string buffered;  // what the stream still held
    std::string kept;      // the old bytes the write covered
  };
  // 21 bytes long: fields start at 0 and 9, and an unfinished one of three bytes starts at 18. In
  // the third case, 8 bytes written at 18 make the file 26 long, so it must be cut back to 21 and
  // "CCC" put back at 18.
  const std::string before = "AAAAAAAA BBBBBBBB CCC";
  const Case cases[] = {
      {"an append cut short", "ab", 21, "NEW ", "     ", ""},
      {"an overwrite in place", "rb+", 9, "NEW ", "     ", "BBBBBBBB "},
      {"an overwrite of the fragment at the end", "rb+", 18, "NEWPASSW", " ", "CCC"},
      {"nothing reached the file yet", "rb+", 0, "", "NEW      ", "AAAAAAAA "},
  };
  for (const Case& c : cases) {
    writeContent(file("table.dat"), before);
    std::FILE* stream = openStream(file("table.dat"), c.mode);
    ASSERT_NE(stream, nullptr) << std::strerror(errno);
    // The part that reached the file goes straight to it; the rest waits in the stream.
    {
      // Opening for both input and output keeps the existing content; output alone would empty the
      // file first.
      std::fstream direct(file("table.dat"), std::ios::binary | std::ios::in | std::ios::out);
      direct.seekp(c.offset);
      direct << c.written;
    }
    // The stream was never moved to the offset, so in the "rb+" cases these bytes would land at
    // the start of the file if they were ever flushed, spoiling "AAAAAAAA".
    ASSERT_EQ(std::fwrite(c.buffered.data(), 1, c.buffered.size(), stream), c.buffered.size());
    errno = 0;
    EXPECT_EQ(restoreStream(stream, static_cast<long>(before.size()), c.offset, c.kept), 0)
        << c.what << ": " << std::strerror(errno);
    // Closing flushes whatever the stream still holds, so comparing after it proves that the
    // pending bytes were dropped and not merely delayed.
    std::fclose(stream);
    EXPECT_EQ(readContent(file("table.dat")), before) << c.what;
  }
}

TEST_F(FileAccessTest, RestoreRefusesWhatItCannotDo) {
  errno = 0;
  EXPECT_EQ(restoreStream(nullptr, 0, 0, {}), -1);
  EXPECT_EQ(errno, EBADF);
  std::FILE* stream = openStream(file("table.dat"), "wb");
  ASSERT_NE(stream, nullptr) << std::strerror(errno);
  errno = 0;
  // A negative length cannot be a file's old size, so it is refused as an invalid argument
  // although the stream itself is good.
  EXPECT_EQ(restoreStream(stream, -1, 0, {}), -1);
  EXPECT_EQ(errno, EINVAL);
  std::fclose(stream);
  char memory[16] = {};
  std::FILE* in_memory = ::fmemopen(memory, sizeof memory, "w");
  ASSERT_NE(in_memory, nullptr);
  EXPECT_EQ(restoreStream(in_memory, 0, 0, {}), -1) << "no file to cut";
  std::fclose(in_memory);
}

}  // namespace
}  // namespace vesto
