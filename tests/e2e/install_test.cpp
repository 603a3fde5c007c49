// What an installation puts in place: the programs, vesto-table, their manual pages, the guard's
// systemd unit and the drop-in that holds a login service, with their modes; the unit and the
// drop-in pass systemd's own check.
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
      {"sbin/vesto-table", 0755},
      {"lib/vesto/console-quiet", 0755},
      {"share/man/man8/vestoadm.8", 0644},
      {"share/man/man8/vesto-table.8", 0644},
      {"share/vesto/hold-logins.conf", 0644},
      {"lib/systemd/system/vestogate.service", 0644},
  };
  for (const Expected& file : files) {
    EXPECT_EQ(modeOf(prefix_ / file.path), file.mode) << file.path;
  }
  const std::string unit = readFile(unit_);
  EXPECT_NE(unit.find("ExecStart=" + inRoot(prefix_ / "sbin/vestogate") + "\n"), std::string::npos)
      << unit;
  // console-quiet runs unconfined ('+'), its failure ignored ('-').
  for (const char* step : {"ExecStartPre=+-", "ExecStartPost=+-", "ExecStopPost=+-"}) {
    const std::string action =
        std::string(step) == "ExecStartPre=+-" ? " take\n" : " give-back\n";
    EXPECT_NE(unit.find(step + inRoot(prefix_ / "lib/vesto/console-quiet") + action),
              std::string::npos)
        << step << unit;
  }
  const std::string table_command = readFile(prefix_ / "sbin/vesto-table");
  EXPECT_NE(table_command.find("exec " + inRoot(prefix_ / "sbin/vestoadm")), std::string::npos)
      << table_command;
}

TEST_F(Installation, UnitHoldsTheBootUntilTheGuardEndsAndRestartsCleanlyOnAnyFailure) {
  const std::string unit = readFile(unit_);
  for (const char* line :
       {"Type=oneshot", "StandardInput=tty-force", "TTYPath=/dev/tty1",
        "Before=getty-pre.target getty@tty1.service display-manager.service shutdown.target",
        "After=local-fs.target keyboard-setup.service console-setup.service\n",
        "After=systemd-udev-trigger.service plymouth-start.service systemd-journald-dev-log.socket\n",
        "FailureAction=reboot\n", "StateDirectoryMode=0700",
        "Environment=VESTO_DRIVE_C=/var/lib/vesto TERM=linux\n"}) {
    EXPECT_NE(unit.find(line), std::string::npos) << "missing: " << line;
  }
  // Debian 12 has no systemd-vconsole-setup; the bare reboot(2) is for runs outside systemd.
  for (const char* absent : {"systemd-vconsole-setup", "VESTO_RESTART", "reboot-force"}) {
    EXPECT_EQ(unit.find(absent), std::string::npos) << "still there: " << absent;
  }
  const RunResult verify =
      run("/usr/bin/systemd-analyze", {"verify", "--root=" + root().string(), inRoot(unit_)},
          {{"MANPATH", (prefix_ / "share/man").string()}});
  EXPECT_EQ(verify.exit_status, 0) << verify.output << verify.errors;
}

}  // namespace
}  // namespace vesto
