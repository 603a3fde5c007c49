// Drive C against a real temporary host tree: name mapping, the guard's change-or-create directory
// sequence, the current directory in DOS terms and the search along a variable's directory list.
// Every test runs from a fixture that restores the process's current directory afterwards.
#include "platform/host/drive.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <system_error>

#include "tests/support/file_modes.h"

namespace vesto {
namespace {

using testing::ScopedUmask;

namespace fs = std::filesystem;

// Gives each test a fresh temporary folder whose subdirectory c serves as the root that DriveC
// objects are built on. A test lays out files below temp_ and root_, moves the process's current
// directory where that matters, then compares the strings, return values and errno the drive hands
// back with the real tree. Variables for searches come either from the variables_ map, through a
// lookup bound to the fixture, or from the real environment. The current directory is state of the
// whole process, so the order of moves and drive calls within a test matters.
class DriveCTest : public ::testing::Test {
 protected:
  // The current directory is saved before anything can fail, because gtest runs TearDown even
  // after a fatal failure here. In that case temp_ is still empty and there is nothing to remove.
  void SetUp() override {
    saved_cwd_ = fs::current_path();
    const fs::path base = [] {
      const char* tmpdir = std::getenv("TMPDIR");
      // A TMPDIR that is set but empty counts as unset; otherwise the pattern would become a
      // relative path.
      return fs::path(tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp");
    }();
    std::string pattern = (base / "vesto_drive_XXXXXX").string();
    // mkdtemp replaces the X's in place, so the pattern has to be a writable string, and
    // afterwards it holds the name of the directory created.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
    // Canonical, so that expected paths compare equal to what getcwd reports.
    temp_ = fs::canonical(pattern);
    root_ = temp_ / "c";
    fs::create_directory(root_);
  }

  void TearDown() override {
    // The overloads taking an error_code do not report failures by exception, so cleanup goes on
    // to the removal even if the first step fails. The process leaves the tree before the tree is
    // deleted.
    std::error_code ignored;
    fs::current_path(saved_cwd_, ignored);
    fs::remove_all(temp_, ignored);
  }

  // The lookup captures the fixture, not a copy of the map, so a value changed after the drive is
  // built is seen by the next lookup. The drive must not outlive the fixture, and a returned
  // pointer holds only until that map entry changes.
  DriveC driveWithVariables() const {
    return DriveC(root_, [this](const char* variable) -> const char* {
      // The key is built as a std::string, so the lookup must not be called with a null name.
      const auto found = variables_.find(variable);
      return found != variables_.end() ? found->second.c_str() : nullptr;
    });
  }

  // Creates missing parent directories first. The content is arbitrary, since the searches are
  // judged by path alone.
  static void writeFile(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "table";
  }

  fs::path saved_cwd_;
  fs::path temp_;
  fs::path root_;
  std::map<std::string, std::string> variables_;
};

// ---- Name mapping ----------------------------------------------------------------------------

enum class Base { kRoot, kAsWritten, kNone };

// How expected is read depends on base; for kNone it is not read at all and the mapped path must
// be empty.
struct HostPathCase {
  const char* name;
  Base base;
  const char* expected;  // below the root for kRoot, the whole path for kAsWritten
};

// Names with a separator right after "c:" are resolved below the root, with ".", ".." and doubled
// separators folded away. For "c:\a\..\..\b" the first ".." cancels a, the second stays at the
// root, and b gives root/b. Without that separator the rest stays relative, so "..\x.dat" keeps
// its "..".
TEST_F(DriveCTest, HostPathMapsDosNamesOntoTheRootOrTheCurrentDirectory) {
  const HostPathCase cases[] = {
      {"c:\\memryutl", Base::kRoot, "memryutl"},
      {"C:\\MEMRYUTL", Base::kRoot, "MEMRYUTL"},
      {"C:/memryutl/tables", Base::kRoot, "memryutl/tables"},
      {"c:\\memryutl/tables\\", Base::kRoot, "memryutl/tables"},
      {"c:\\", Base::kRoot, ""},
      {"c:/", Base::kRoot, ""},
      {"c:\\a\\..\\..\\b", Base::kRoot, "b"},
      {"c:\\..\\..", Base::kRoot, ""},
      {"c:\\.\\a\\\\.\\b", Base::kRoot, "a/b"},
      {"c:vesto.dat", Base::kAsWritten, "vesto.dat"},
      {"C:sub\\x.dat", Base::kAsWritten, "sub/x.dat"},
      {"c:", Base::kAsWritten, "."},
      {"vesto.dat", Base::kAsWritten, "vesto.dat"},
      {"sub\\x.dat", Base::kAsWritten, "sub/x.dat"},
      {"..\\x.dat", Base::kAsWritten, "../x.dat"},
      {"/abs/path", Base::kAsWritten, "/abs/path"},
      {"/abs\\name", Base::kAsWritten, "/abs\\name"},  // a host path keeps its backslash
      {"a:\\x", Base::kNone, ""},
      {"D:vesto.dat", Base::kNone, ""},
      {"", Base::kNone, ""},
  };
  const DriveC drive(root_);
  for (const HostPathCase& c : cases) {
    std::string expected;
    if (c.base == Base::kRoot) {
      // Joining the root with an empty path would append a separator, and "/c/" does not equal
      // "/c" as a string, so the bare root is used.
      expected = *c.expected == '\0' ? root_.string() : (root_ / c.expected).string();
    } else if (c.base == Base::kAsWritten) {
      expected = c.expected;
    }
    // Compared as strings because path comparison works element by element and would accept a
    // doubled separator.
    EXPECT_EQ(drive.hostPath(c.name).string(), expected) << "name: " << c.name;
  }
}

// ---- Directories -----------------------------------------------------------------------------

TEST_F(DriveCTest, ChangeDirectoryFailsUntilMakeDirectoryCreatesItOwnerOnly) {
  const ScopedUmask no_mask(0);  // the mode must come from the call, not from the umask
  const DriveC drive(root_);

  // Successful calls need not reset errno, so it is cleared before each call expected to fail; a
  // stale value could otherwise satisfy the check.
  errno = 0;
  EXPECT_EQ(drive.changeDirectory("c:\\memryutl"), -1);
  EXPECT_EQ(errno, ENOENT);

  ASSERT_EQ(drive.makeDirectory("c:\\memryutl"), 0) << std::strerror(errno);
  struct stat status {};
  ASSERT_EQ(::stat((root_ / "memryutl").c_str(), &status), 0);
  EXPECT_TRUE(S_ISDIR(status.st_mode));
  // The mask drops the file type bits but keeps the set-id and sticky bits, so those must be clear
  // too.
  EXPECT_EQ(status.st_mode & 07777, 0700u);

  ASSERT_EQ(drive.changeDirectory("c:\\memryutl"), 0) << std::strerror(errno);
  EXPECT_EQ(fs::current_path(), root_ / "memryutl");

  errno = 0;
  EXPECT_EQ(drive.makeDirectory("c:\\memryutl"), -1);
  EXPECT_EQ(errno, EEXIST);
}

// hostPath maps such names to an empty path, and both calls must turn that into -1 with ENOENT.
TEST_F(DriveCTest, DirectoriesOnAnotherDriveOrWithoutANameDoNotExist) {
  const DriveC drive(root_);
  for (const char* name : {"a:\\x", "b:", ""}) {
    errno = 0;
    EXPECT_EQ(drive.changeDirectory(name), -1) << name;
    EXPECT_EQ(errno, ENOENT) << name;
    errno = 0;
    EXPECT_EQ(drive.makeDirectory(name), -1) << name;
    EXPECT_EQ(errno, ENOENT) << name;
  }
  EXPECT_EQ(fs::current_path(), saved_cwd_);
}

// "c:memryutl\tables" has no separator after the colon, so it starts from the current directory.
// The parent is made before its child.
TEST_F(DriveCTest, RelativeDirectoriesFollowTheCurrentDirectory) {
  const DriveC drive(root_);
  fs::current_path(root_);
  ASSERT_EQ(drive.makeDirectory("memryutl"), 0) << std::strerror(errno);
  ASSERT_EQ(drive.makeDirectory("memryutl\\tables"), 0) << std::strerror(errno);
  ASSERT_EQ(drive.changeDirectory("c:memryutl\\tables"), 0) << std::strerror(errno);
  EXPECT_EQ(fs::current_path(), root_ / "memryutl" / "tables");
}

// ---- Current directory -----------------------------------------------------------------------

TEST_F(DriveCTest, CurrentDirectoryIsInDosTermsAtOrBelowTheRoot) {
  // The same drive is asked after each move, so currentDirectory must look at the process's
  // directory anew on each call. Only the root itself ends in a backslash.
  fs::create_directories(root_ / "memryutl" / "tables");
  const DriveC drive(root_);

  fs::current_path(root_);
  EXPECT_EQ(drive.currentDirectory(), "C:\\");
  fs::current_path(root_ / "memryutl");
  EXPECT_EQ(drive.currentDirectory(), "C:\\memryutl");
  fs::current_path(root_ / "memryutl" / "tables");
  EXPECT_EQ(drive.currentDirectory(), "C:\\memryutl\\tables");
}

// A match on leading characters alone is not enough: the root has to end at a separator in the
// current path. The root's own parent counts as outside too.
TEST_F(DriveCTest, CurrentDirectoryOutsideTheRootIsTheHostPath) {
  // "c2" shares the root's name as a prefix but is not below it.
  fs::create_directory(temp_ / "c2");
  const DriveC drive(root_);

  fs::current_path(temp_);
  EXPECT_EQ(drive.currentDirectory(), temp_.string());
  fs::current_path(temp_ / "c2");
  EXPECT_EQ(drive.currentDirectory(), (temp_ / "c2").string());
}

// The system reports the current directory with links and dots resolved, so the root has to be
// resolved as well before the two are compared.
TEST_F(DriveCTest, CurrentDirectoryRecognisesARootNamedThroughALinkOrWithDots) {
  fs::create_directory(root_ / "memryutl");
  fs::create_directory_symlink(root_, temp_ / "link_to_c");
  fs::current_path(root_ / "memryutl");

  for (const fs::path& root_name :
       {temp_ / "link_to_c", temp_ / "c" / ".." / "c", fs::path(root_.string() + "/")}) {
    const DriveC drive(root_name);
    EXPECT_EQ(drive.currentDirectory(), "C:\\memryutl") << "root: " << root_name;
  }
}

// ---- Search along a variable -----------------------------------------------------------------

TEST_F(DriveCTest, SearchPathPrefersTheCurrentDirectory) {
  // Both places hold the file, so the result shows which was tried first. It is a full host path,
  // not the bare name that was passed in.
  writeFile(temp_ / "work" / "vesto.dat");
  writeFile(root_ / "tables" / "vesto.dat");
  variables_["VESTO"] = "c:\\tables";
  fs::current_path(temp_ / "work");

  EXPECT_EQ(driveWithVariables().searchPath("vesto.dat", "VESTO"),
            (temp_ / "work" / "vesto.dat").string());
}

TEST_F(DriveCTest, SearchPathTakesTheFirstEntryOfTheVariableHoldingTheFile) {
  writeFile(root_ / "tables" / "vesto.dat");
  writeFile(temp_ / "host" / "vesto.dat");
  writeFile(temp_ / "work" / "sub" / "vesto.dat");
  fs::create_directories(root_ / "empty");
  // The current directory holds the file only in its subdirectory sub, so the first look there
  // misses and the variable's list decides.
  fs::current_path(temp_ / "work");
  const std::string host = (temp_ / "host").string();
  const std::string tables = (root_ / "tables" / "vesto.dat").string();
  const std::string in_host = (temp_ / "host" / "vesto.dat").string();

  struct Case {
    std::string value;
    std::string expected;
  };
  // In the second row the empty entries are passed over, c:\empty exists but lacks the file, and
  // c:\tables wins before the host directory is reached.
  const Case cases[] = {
      {"c:\\tables", tables},
      {";;c:\\empty;;c:\\tables;" + host, tables},
      {"c:\\missing;" + host + ";c:\\tables", in_host},
      {host + "/;", in_host},                            // trailing separator, no "//"
      {"C:/x/../tables\\", tables},                      // DOS-style entry resolved below the root
      {"a:\\tables;c:\\..\\..\\tables", tables},         // other drive skipped; ".." stops at root
      {"sub", (temp_ / "work" / "sub" / "vesto.dat").string()},      // relative to the cwd
      {".\\sub\\..\\sub", (temp_ / "work" / "sub" / "vesto.dat").string()},
  };
  const DriveC drive = driveWithVariables();
  for (const Case& c : cases) {
    variables_["VESTO"] = c.value;
    EXPECT_EQ(drive.searchPath("vesto.dat", "VESTO"), c.expected) << "VESTO=" << c.value;
  }
}

// Whatever stands under the name ends the search, so that a table that cannot be read is never
// taken for a missing one: the open then says what is wrong with it.
TEST_F(DriveCTest, SearchPathEndsAtWhateverStandsUnderTheName) {
  // A proper file waits further along the list; a search that passed over the odd object would
  // return this one instead.
  writeFile(root_ / "tables" / "vesto.dat");
  variables_["VESTO"] = "c:\\tables";
  const fs::path work = temp_ / "work";
  const fs::path here = work / "vesto.dat";
  struct Case {
    const char* what;
    void (*make)(const fs::path& name);
  };
  const Case cases[] = {
      {"a directory", [](const fs::path& name) { fs::create_directory(name); }},
      {"a link to nothing",
       [](const fs::path& name) { fs::create_symlink(name.parent_path() / "gone", name); }},
      {"a link to itself", [](const fs::path& name) { fs::create_symlink(name, name); }},
      {"a FIFO", [](const fs::path& name) { ::mkfifo(name.c_str(), 0600); }},
  };
  for (const Case& c : cases) {
    // From the second pass on, the process stands in the directory being deleted, so it is made
    // again and entered again before the next object is created.
    fs::remove_all(work);
    fs::create_directories(work);
    fs::current_path(work);
    c.make(here);
    EXPECT_EQ(driveWithVariables().searchPath("vesto.dat", "VESTO"), here.string()) << c.what;
  }
  fs::remove_all(work);
  fs::create_directories(work / "vesto.dat");
  variables_["VESTO"] = (temp_ / "elsewhere").string() + ";c:\\tables";
  fs::create_directories(temp_ / "elsewhere" / "vesto.dat");
  // Nothing called vesto.dat stands directly in temp_, so the search has to go on to the list.
  fs::current_path(temp_);
  EXPECT_EQ(driveWithVariables().searchPath("vesto.dat", "VESTO"),
            (temp_ / "elsewhere" / "vesto.dat").string())
      << "a directory in the variable's list ends the search too";
}

TEST_F(DriveCTest, SearchPathWithoutAMatchIsEmptyWithNoSuchFile) {
  fs::create_directories(temp_ / "work");
  writeFile(root_ / "tables" / "other.dat");
  fs::current_path(temp_ / "work");
  variables_["VESTO"] = "c:\\tables;;c:\\missing";
  variables_["C:"] = "c:\\";
  const DriveC drive = driveWithVariables();

  struct Case {
    const char* name;
    const char* variable;
  };
  // The empty name needs its own refusal: joined to c:\tables it would name the directory itself,
  // which exists.
  const Case cases[] = {
      {"vesto.dat", "VESTO"},
      {"vesto.dat", "UNSET"},  // the lookup finds no such variable
      {"vesto.dat", nullptr},
      {"", "VESTO"},
      {"other.dat", "C:"},  // it lies in c:\tables, which the variable does not list
  };
  for (const Case& c : cases) {
    errno = 0;
    EXPECT_EQ(drive.searchPath(c.name, c.variable), "")
        << "name: " << c.name << ", variable: " << (c.variable ? c.variable : "(null)");
    EXPECT_EQ(errno, ENOENT) << "name: " << c.name;
  }
}

// Sets an environment variable for one test and puts back what was there before.
class ScopedEnvironmentVariable {
 public:
  ScopedEnvironmentVariable(const char* name, const std::string& value) : name_(name) {
    // The old value is copied before setenv, which may invalidate the pointer getenv returned.
    if (const char* previous = std::getenv(name)) previous_ = previous;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnvironmentVariable() {
    if (previous_) {
      ::setenv(name_.c_str(), previous_->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  // A copy would restore the variable a second time.
  ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
  ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

 private:
  std::string name_;
  // Empty means the variable was not set, which differs from being set to an empty string.
  std::optional<std::string> previous_;
};

TEST_F(DriveCTest, SearchPathReadsOddlyNamedVariablesFromTheRealEnvironment) {
  writeFile(root_ / "tables" / "vesto.dat");
  writeFile(temp_ / "host" / "vesto.key");
  fs::create_directories(temp_ / "work");
  fs::current_path(temp_ / "work");
  // setenv accepts such names, as it refuses only empty ones and those containing "=".
  const ScopedEnvironmentVariable star_dot_star("*.*", "c:\\tables");
  const ScopedEnvironmentVariable drive_letter("C:", ";" + (temp_ / "host").string());
  const DriveC drive(root_);  // default lookup: getenv

  EXPECT_EQ(drive.searchPath("vesto.dat", "*.*"), (root_ / "tables" / "vesto.dat").string());
  EXPECT_EQ(drive.searchPath("vesto.key", "C:"), (temp_ / "host" / "vesto.key").string());
  errno = 0;
  // vesto.key lies only in the directory listed by "C:", so finding it here would mean the wrong
  // variable was read.
  EXPECT_EQ(drive.searchPath("vesto.key", "*.*"), "");
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace
}  // namespace vesto
