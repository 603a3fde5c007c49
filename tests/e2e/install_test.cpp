// What an installation puts in place: the programs, their manual pages and the guard's systemd
// unit, with their modes; the unit passes systemd's own check, and CPack builds a Debian package
// that depends on every library the programs load, SDL included.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tests/support/process_runner.h"

namespace vesto {
namespace {

using testing::RunRequest;
using testing::RunResult;
using testing::TemporaryFolder;
using testing::readFile;
namespace fs = std::filesystem;

RunResult run(const std::string& program, std::vector<std::string> arguments,
              std::map<std::string, std::string> environment = {}) {
  environment.emplace("PATH", "/usr/sbin:/usr/bin:/sbin:/bin");
  return runProgram(RunRequest{.program = program,
                               .arguments = std::move(arguments),
                               .environment = std::move(environment),
                               .input = {},
                               .working_directory = {},
                               .time_limit = std::chrono::seconds(120)});
}

class Installation : public ::testing::Test {
 protected:
  void SetUp() override {
    const RunResult install = run(CMAKE_COMMAND_PATH, {"--install", VESTO_BUILD_DIR},
                                  {{"DESTDIR", root().string()}});
    ASSERT_EQ(install.exit_status, 0) << install.output << install.errors;
    // The prefix the build was configured with, as the unit names it.
    for (const auto& entry : fs::recursive_directory_iterator(root())) {
      if (entry.path().filename() == "vestogate.service") unit_ = entry.path();
    }
    ASSERT_FALSE(unit_.empty()) << "no unit installed";
    prefix_ = unit_.parent_path().parent_path().parent_path().parent_path();
  }

  fs::path root() const { return folder_.path() / "root"; }
  std::string inRoot(const fs::path& installed) const {
    return "/" + fs::relative(installed, root()).string();
  }

  TemporaryFolder folder_;
  fs::path unit_;
  fs::path prefix_;
};

unsigned modeOf(const fs::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return 0;
  return status.st_mode & 07777;
}

TEST_F(Installation, PutsProgramsManualPagesAndTheUnitInPlaceWithTheirModes) {
  struct Expected {
    const char* path;  // below the prefix
    unsigned mode;
  };
  const Expected files[] = {
      {"sbin/vestogate", 0755},
      {"sbin/vestoadm", 0755},
      {"share/man/man8/vestogate.8", 0644},
      {"share/man/man8/vestoadm.8", 0644},
      {"lib/systemd/system/vestogate.service", 0644},
  };
  for (const Expected& file : files) {
    EXPECT_EQ(modeOf(prefix_ / file.path), file.mode) << file.path;
  }
  const std::string unit = readFile(unit_);
  EXPECT_NE(unit.find("ExecStart=" + inRoot(prefix_ / "sbin/vestogate") + "\n"), std::string::npos)
      << unit;
}

TEST_F(Installation, UnitHoldsTheBootUntilTheGuardEndsAndRestartsOnAnyFailure) {
  const std::string unit = readFile(unit_);
  for (const char* line :
       {"Type=oneshot", "StandardInput=tty-force", "TTYPath=/dev/tty1",
        "Before=getty-pre.target getty@tty1.service display-manager.service",
        "FailureAction=reboot-force", "StateDirectoryMode=0700",
        "Environment=VESTO_DRIVE_C=/var/lib/vesto VESTO_RESTART=reboot"}) {
    EXPECT_NE(unit.find(line), std::string::npos) << "missing: " << line;
  }
  const RunResult verify =
      run("/usr/bin/systemd-analyze", {"verify", "--root=" + root().string(), inRoot(unit_)},
          {{"MANPATH", (prefix_ / "share/man").string()}});
  EXPECT_EQ(verify.exit_status, 0) << verify.output << verify.errors;
}

TEST(DebianPackage, HoldsTheInstalledFilesAndDependsOnWhatTheyLoad) {
  TemporaryFolder folder;
  const RunResult pack = run(CPACK_COMMAND_PATH, {"--config", std::string(VESTO_BUILD_DIR) +
                                                                  "/CPackConfig.cmake",
                                                  "-B", folder.path().string()});
  ASSERT_EQ(pack.exit_status, 0) << pack.output << pack.errors;
  fs::path package;
  for (const auto& entry : fs::directory_iterator(folder.path())) {
    if (entry.path().extension() == ".deb") package = entry.path();
  }
  ASSERT_FALSE(package.empty());
  const RunResult contents = run("/usr/bin/dpkg-deb", {"--contents", package.string()});
  ASSERT_EQ(contents.exit_status, 0) << contents.errors;
  for (const char* name : {"sbin/vestogate", "sbin/vestoadm", "man8/vestogate.8", "man8/vestoadm.8",
                           "lib/systemd/system/vestogate.service"}) {
    EXPECT_NE(contents.output.find(name), std::string::npos) << name << "\n" << contents.output;
  }
  // The libraries the programs link come from their NEEDED entries; SDL, libtermkey and libdrm,
  // which the displays load only when a window opens, a key comes or a card is opened, have none
  // and must be named by hand. A C++ runtime linked into the programs is no dependency.
  const RunResult depends = run("/usr/bin/dpkg-deb", {"--field", package.string(), "Depends"});
  ASSERT_EQ(depends.exit_status, 0) << depends.errors;
  for (const char* library : {"libc6", "libtermkey1", "libsdl2-2.0-0", "libdrm2"}) {
    EXPECT_NE(depends.output.find(library), std::string::npos) << library << ": " << depends.output;
  }
  const bool needs_shared_runtime = depends.output.find("libstdc++6") != std::string::npos;
  EXPECT_EQ(needs_shared_runtime, !CXX_RUNTIME_LINKED_IN) << depends.output;
}

}  // namespace
}  // namespace vesto
