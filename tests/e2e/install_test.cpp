// What an installation puts in place: the programs, vesto-table, their manual pages, the guard's
// systemd unit, the unit and script that let the logins in after it, and the drop-in that holds a
// login service (in place for the gettys and the display manager), with their modes; the units
// pass systemd's own check.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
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
  // emplace() leaves a PATH given by the caller as it is.
  environment.emplace("PATH", "/usr/sbin:/usr/bin:/sbin:/bin");
  return runProgram(RunRequest{.program = program,
                               .arguments = std::move(arguments),
                               .environment = std::move(environment),
                               .input = {},
                               .working_directory = {},
                               .time_limit = std::chrono::seconds(120)});
}

// Installs the finished build into a temporary root before each test, then works out the
// configured prefix from where the unit landed. The tests read that tree and leave the host's own
// directories alone.
class Installation : public ::testing::Test {
 protected:
  void SetUp() override {
    // DESTDIR is put in front of the install paths without changing the prefix written into the
    // files.
    const RunResult install = run(CMAKE_COMMAND_PATH, {"--install", VESTO_BUILD_DIR},
                                  {{"DESTDIR", root().string()}});
    ASSERT_EQ(install.exit_status, 0) << install.output << install.errors;
    // The prefix the build was configured with, as the unit names it.
    for (const auto& entry : fs::recursive_directory_iterator(root())) {
      if (entry.path().filename() == "vestogate.service") unit_ = entry.path();
    }
    ASSERT_FALSE(unit_.empty()) << "no unit installed";
    // Four steps up from prefix/lib/systemd/system/vestogate.service: system, systemd, lib,
    // prefix.
    prefix_ = unit_.parent_path().parent_path().parent_path().parent_path();
  }

  fs::path root() const { return folder_.path() / "root"; }
  // Turns a path in the temporary root into the one the installed files must name:
  // root/usr/sbin/vestogate becomes /usr/sbin/vestogate.
  std::string inRoot(const fs::path& installed) const {
    return "/" + fs::relative(installed, root()).string();
  }

  TemporaryFolder folder_;
  fs::path unit_;
  fs::path prefix_;
};

// Gives 0 for a file that cannot be examined, which matches none of the expected modes, so a
// missing file fails too. The mask keeps the set-user-ID, set-group-ID and sticky bits: 04755
// would not pass for 0755.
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
      {"lib/vesto/let-in-check", 0755},
      {"lib/vesto/load-passwords", 0755},
      {"lib/systemd/system/vestogate-let-in.service", 0644},
      {"lib/systemd/system/vestogate-quiet.service", 0644},
      {"lib/systemd/system/getty@.service.d/vestogate.conf", 0644},
      {"lib/systemd/system/serial-getty@.service.d/vestogate.conf", 0644},
      {"lib/systemd/system/console-getty.service.d/vestogate.conf", 0644},
      {"lib/systemd/system/container-getty@.service.d/vestogate.conf", 0644},
      {"lib/systemd/system/display-manager.service.d/vestogate.conf", 0644},
  };
  for (const Expected& file : files) {
    EXPECT_EQ(modeOf(prefix_ / file.path), file.mode) << file.path;
  }
  const std::string unit = readFile(unit_);
  EXPECT_NE(unit.find("ExecStart=" + inRoot(prefix_ / "sbin/vestogate") + "\n"), std::string::npos)
      << unit;
  // console-quiet takes tty1 in a unit of its own, and gives it back unconfined ('+') in the
  // guard's; its failure ignored ('-') in both.
  const std::string console_quiet = inRoot(prefix_ / "lib/vesto/console-quiet");
  EXPECT_NE(unit.find("ExecStopPost=+-" + console_quiet + " give-back /dev/tty1\n"), std::string::npos)
      << unit;
  const std::string quiet = readFile(unit_.parent_path() / "vestogate-quiet.service");
  EXPECT_NE(quiet.find("ExecStart=-" + console_quiet + " take /dev/tty1\n"), std::string::npos)
      << quiet;
  const std::string let_in = readFile(unit_.parent_path() / "vestogate-let-in.service");
  EXPECT_NE(let_in.find("ExecStart=" + inRoot(prefix_ / "lib/vesto/let-in-check") + "\n"),
            std::string::npos)
      << let_in;
  const std::string table_command = readFile(prefix_ / "sbin/vesto-table");
  EXPECT_NE(table_command.find("exec " + inRoot(prefix_ / "sbin/vestoadm")), std::string::npos)
      << table_command;
  EXPECT_NE(table_command.find("exec " + inRoot(prefix_ / "lib/vesto/load-passwords") +
                               " \"$list\" \"$state/memryutl\""),
            std::string::npos)
      << table_command;
}

TEST_F(Installation, UnitHoldsTheBootUntilTheGuardEndsAndRestartsCleanlyOnAnyFailure) {
  const std::string unit = readFile(unit_);
  for (const char* line :
       {"Type=oneshot", "StandardInput=tty-force", "TTYPath=/dev/tty1",
        "Wants=getty-pre.target vestogate-let-in.service vestogate-quiet.service\n",
        "Before=getty-pre.target getty@tty1.service display-manager.service shutdown.target",
        "After=local-fs.target keyboard-setup.service console-setup.service\n",
        "After=systemd-udev-trigger.service plymouth-start.service systemd-journald-dev-log.socket\n",
        "After=vestogate-quiet.service\n",
        "ConditionPathExists=!/run/vesto/guard-ran\n",
        "RuntimeDirectory=vesto vesto/guard-ran\nRuntimeDirectoryMode=0700\nRuntimeDirectoryPreserve=yes\n",
        "StateDirectoryMode=0700",
        "Environment=VESTO_DRIVE_C=/var/lib/vesto TERM=linux\n",
        // The denial counts as an end of the guard's meaning: no failure of the unit's own; its
        // picture stays on tty1 for the gate's restart.
        "SuccessExitStatus=19\n", "Environment=VESTO_RESTART=unit\n"}) {
    EXPECT_NE(unit.find(line), std::string::npos) << "missing: " << line;
  }
  // Debian 12 has no systemd-vconsole-setup; the bare reboot(2) is for runs outside systemd. The
  // restart is the gate's, so that it can say why first; no stop step but the give-back at the
  // guard's own end and no RemainAfterExit, so that no stop after the let-in hangs up tty1; no
  // reset of tty1 by systemd, which would show the old boot lines in place of the denial's picture.
  for (const char* absent : {"systemd-vconsole-setup", "VESTO_RESTART=reboot", "reboot-force",
                             "FailureAction", "ExecStop=", "RemainAfterExit=", "TTYReset="}) {
    EXPECT_EQ(unit.find(absent), std::string::npos) << "still there: " << absent;
  }
  const std::string let_in = readFile(unit_.parent_path() / "vestogate-let-in.service");
  for (const char* line : {"After=vestogate.service\n", "Before=getty-pre.target shutdown.target\n",
                           "FailureAction=reboot\n", "RemainAfterExit=yes\n",
                           "RefuseManualStop=yes\n", "DefaultDependencies=no\n"}) {
    EXPECT_NE(let_in.find(line), std::string::npos) << "missing: " << line;
  }
  // Nothing but ordering ties the gate to the guard: a stop of the guard reaches no login.
  for (const char* absent : {"Requires=", "BindsTo=", "Requisite=", "PartOf="}) {
    EXPECT_EQ(let_in.find(absent), std::string::npos) << "still there: " << absent;
  }
  const std::string hold = readFile(prefix_ / "share/vesto/hold-logins.conf");
  for (const char* held : {"getty@.service.d", "serial-getty@.service.d", "console-getty.service.d",
                           "container-getty@.service.d", "display-manager.service.d"}) {
    EXPECT_EQ(readFile(unit_.parent_path() / held / "vestogate.conf"), hold) << held;
  }
  EXPECT_NE(hold.find("Requires=vestogate-let-in.service\nAfter=vestogate-let-in.service\n"),
            std::string::npos)
      << hold;
  EXPECT_EQ(hold.find("vestogate.service"), std::string::npos) << hold;
  for (const fs::path& checked : {unit_, unit_.parent_path() / "vestogate-let-in.service",
                                  unit_.parent_path() / "vestogate-quiet.service"}) {
    const RunResult verify =
        run("/usr/bin/systemd-analyze", {"verify", "--root=" + root().string(), inRoot(checked)},
            {{"MANPATH", (prefix_ / "share/man").string()}});
    EXPECT_EQ(verify.exit_status, 0) << checked << verify.output << verify.errors;
  }
}

void writeFile(const fs::path& path, const std::string& text) {
  std::ofstream(path) << text;
}

// The installed check run against a systemctl that answers as systemd would about the guard's
// unit: whether the logins may start, what it logs (standard output goes to the journal) and what
// it shows on the console.
TEST_F(Installation, LetInCheckPassesOnlyAGuardThatEndedWithZeroOrIsNotInUse) {
  struct Case {
    const char* name;
    const char* show;    // systemctl show's answer; empty: no answer
    const char* active;  // the units systemctl is-active finds up, one a line
    int exit_status;
    const char* logged;   // in what it logs; empty: logs nothing
    const char* console;  // on the console; empty: shows nothing
    const char* asked = "";        // what it asks systemd to do, one request a line
    bool restart_refused = false;  // systemd refuses the restart it asks for
  };
  const std::string loaded = "LoadState=loaded\nUnitFileState=enabled\nRequires=-.mount var-lib-vesto.mount\n";
  const std::string ran = loaded + "InactiveExitTimestampMonotonic=9000000\nResult=";
  const std::string masked = "LoadState=masked\nUnitFileState=masked\nInactiveExitTimestampMonotonic=0\n";
  const std::string disabled = "LoadState=loaded\nUnitFileState=disabled\nInactiveExitTimestampMonotonic=0\n";
  const std::string never = loaded + "InactiveExitTimestampMonotonic=0\nResult=success\n";
  const std::string let_in = ran + "success\nExecMainCode=1\nExecMainStatus=0\n";
  // The unit counts the denial as an expected end (no failure of its own on the console).
  const std::string denied = ran + "success\nExecMainCode=1\nExecMainStatus=19\n";
  const std::string denied_as_failure = ran + "exit-code\nExecMainCode=1\nExecMainStatus=19\n";
  const std::string no_program = ran + "exit-code\nExecMainCode=1\nExecMainStatus=203\n";
  const std::string killed = ran + "signal\nExecMainCode=2\nExecMainStatus=9\n";
  const std::string stopped = ran + "success\nExecMainCode=2\nExecMainStatus=15\n";
  const std::string running = ran + "success\nExecMainCode=0\nExecMainStatus=0\n";
  const std::string not_found = "LoadState=not-found\nInactiveExitTimestampMonotonic=0\n";
  const Case cases[] = {
      {"masked", masked.c_str(), "", 0, "logins are not held: the guard is masked", ""},
      {"not enabled", disabled.c_str(), "", 0, "logins are not held: the guard is not enabled", ""},
      {"ended with 0", let_in.c_str(), "", 0, "", ""},
      {"never ran, its mount down", never.c_str(), "-.mount\n", 1,
       "<3>logins stay closed: the guard never ran: a dependency failed (var-lib-vesto.mount not up) "
       "or it was stopped before it ran; restarting",
       "vesto: logins stay closed: the guard never ran: a dependency failed (var-lib-vesto.mount not "
       "up)"},
      {"never ran, its requirements up", never.c_str(), "-.mount\nvar-lib-vesto.mount\n", 1,
       "the guard never ran: a dependency failed or it was stopped", "the guard never ran"},
      {"denied: the picture stays, the restart asked for", denied.c_str(), "", 1,
       "<3>logins stay closed: the guard denied access (status 19); restarting", "",
       "--no-block --job-mode=replace-irreversibly start reboot.target\n"},
      {"denied, counted as a failure", denied_as_failure.c_str(), "", 1,
       "the guard denied access (status 19); restarting", "",
       "--no-block --job-mode=replace-irreversibly start reboot.target\n"},
      {"denied, the restart refused: the unit's failure restarts", denied.c_str(), "", 1,
       "the guard denied access (status 19); restarting", "",
       "--no-block --job-mode=replace-irreversibly start reboot.target\n", true},
      {"no program", no_program.c_str(), "", 1,
       "the guard ended with result exit-code, status 203; restarting",
       "vesto: logins stay closed: the guard ended with result exit-code, status 203; restarting\n"},
      {"killed", killed.c_str(), "", 1, "the guard ended with result signal, signal KILL",
       "signal KILL"},
      {"stopped while it waited", stopped.c_str(), "", 1, "result success, signal TERM",
       "signal TERM"},
      {"still running", running.c_str(), "", 1, "no exit status: it did not end", "did not end"},
      {"unit file gone", not_found.c_str(), "", 1, "cannot be loaded (not-found)", "not-found"},
      {"no answer from systemd", "", "", 1, "cannot be loaded (no answer from systemd)",
       "no answer from systemd"},
  };
  const fs::path check = prefix_ / "lib/vesto/let-in-check";
  for (const Case& c : cases) {
    TemporaryFolder folder;
    const fs::path bin = folder.path() / "bin";
    fs::create_directories(bin);
    writeFile(bin / "systemctl",
              "#!/bin/sh\n"
              "here=$(dirname \"$0\")\n"
              "case \"$1\" in\n"
              "  show) exec cat \"$here/show\" ;;\n"
              "  --quiet) exec grep -qxF -- \"$4\" \"$here/active\" ;;\n"
              "  --no-block) echo \"$*\" >>\"$here/asked\"; [ ! -e \"$here/refused\" ]; exit ;;\n"
              "esac\n"
              "exit 1\n");
    fs::permissions(bin / "systemctl", fs::perms::owner_all);
    if (*c.show) writeFile(bin / "show", c.show);
    writeFile(bin / "active", c.active);
    if (c.restart_refused) writeFile(bin / "refused", "");
    const fs::path console = folder.path() / "console";
    const RunResult result =
        run(check, {}, {{"PATH", bin.string() + ":/usr/bin:/bin"},
                        {"VESTO_LET_IN_CONSOLE", console.string()},
                        {"VESTO_LET_IN_PAUSE", "0"},
                        {"VESTO_LET_IN_RESTART_WAIT", "0"}});
    EXPECT_EQ(fs::exists(bin / "asked") ? readFile(bin / "asked") : "", c.asked) << c.name;
    EXPECT_EQ(result.exit_status, c.exit_status) << c.name << result.output << result.errors;
    if (*c.logged) {
      EXPECT_NE(result.output.find(c.logged), std::string::npos) << c.name << ": " << result.output;
    } else {
      EXPECT_EQ(result.output, "") << c.name;
    }
    const std::string shown = fs::exists(console) ? readFile(console) : "";
    if (*c.console) {
      EXPECT_NE(shown.find(c.console), std::string::npos) << c.name << ": " << shown;
      EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 2) << c.name << ": one line\n" << shown;
    } else {
      EXPECT_EQ(shown, "") << c.name;
    }
  }
}

}  // namespace
}  // namespace vesto
