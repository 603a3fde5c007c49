// The Debian package as built by tools/build-deb: the installed files, compressed pages and
// stripped programs, the libraries it depends on and recommends, lintian's verdict, and systemd's
// rating of how far the installed unit confines the guard.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "tests/support/process_runner.h"

namespace vesto {
namespace {

using testing::RunRequest;
using testing::RunResult;
using testing::TemporaryFolder;
namespace fs = std::filesystem;

// The environment is spelled out rather than taken from whoever runs the tests. PATH is needed
// because the packaging tools start helpers of their own, as dpkg-deb does with tar.
RunResult run(const std::string& program, std::vector<std::string> arguments) {
  return testing::runProgram(RunRequest{.program = program,
                                        .arguments = std::move(arguments),
                                        .environment = {{"PATH", "/usr/sbin:/usr/bin:/sbin:/bin"},
                                                        {"HOME", "/tmp"}},
                                        .input = {},
                                        .working_directory = {},
                                        .time_limit = std::chrono::seconds(240)});
}

// Gives the first .deb found, or an empty path when there is none. Directory order is unspecified,
// so with several packages in the folder it is not settled which one is tested.
fs::path package() {
  for (const auto& entry : fs::directory_iterator(VESTO_PACKAGE_DIR)) {
    if (entry.path().extension() == ".deb") return entry.path();
  }
  return {};
}

TEST(DebianPackage, HoldsTheProgramsStrippedThePagesCompressedAndTheUnit) {
  ASSERT_FALSE(package().empty()) << "no package in " << VESTO_PACKAGE_DIR;
  const RunResult contents = run("/usr/bin/dpkg-deb", {"--contents", package().string()});
  ASSERT_EQ(contents.exit_status, 0) << contents.errors;
  for (const char* name :
       {"./usr/sbin/vestogate\n", "./usr/sbin/vestoadm\n", "./usr/sbin/vesto-table\n", "./usr/lib/vesto/console-quiet\n",
        "./usr/share/man/man8/vestogate.8.gz\n", "./usr/share/man/man8/vestoadm.8.gz\n",
        "./usr/share/man/man8/vesto-table.8.gz\n", "./usr/share/doc/vesto/copyright\n",
        "./usr/share/doc/vesto/changelog.gz\n", "./usr/share/vesto/hold-logins.conf\n",
        "./lib/systemd/system/vestogate.service\n", "./lib/systemd/system/vestogate-let-in.service\n",
        "./lib/systemd/system/vestogate-quiet.service\n",
        "./usr/lib/vesto/let-in-check\n", "./usr/lib/vesto/load-passwords\n",
        "./lib/systemd/system/getty@.service.d/vestogate.conf\n",
        "./lib/systemd/system/serial-getty@.service.d/vestogate.conf\n",
        "./lib/systemd/system/console-getty.service.d/vestogate.conf\n",
        "./lib/systemd/system/container-getty@.service.d/vestogate.conf\n",
        "./lib/systemd/system/display-manager.service.d/vestogate.conf\n",
        "./usr/lib/modules-load.d/vestogate.conf\n"}) {
    EXPECT_NE(contents.output.find(name), std::string::npos) << name << contents.output;
  }
}

TEST(DebianPackage, DependsOnWhatTheProgramsLoadAndOnlyRecommendsTheWindowsSdl) {
  ASSERT_FALSE(package().empty());
  const RunResult depends = run("/usr/bin/dpkg-deb", {"--field", package().string(), "Depends"});
  ASSERT_EQ(depends.exit_status, 0) << depends.errors;
  // libtermkey and libdrm are loaded at the first key and when the console display opens a card,
  // so no NEEDED entry names them.
  for (const char* library : {"libc6", "libtermkey1 (>= 0.22)", "libdrm2 (>= 2.4.114)"}) {
    EXPECT_NE(depends.output.find(library), std::string::npos) << library << ": " << depends.output;
  }
  EXPECT_EQ(depends.output.find("libsdl2"), std::string::npos) << depends.output;
  // The C++ runtime is linked shared, as Debian links it, so that its security updates reach
  // the programs.
  EXPECT_NE(depends.output.find("libstdc++6"), std::string::npos) << depends.output;
  const RunResult recommends =
      run("/usr/bin/dpkg-deb", {"--field", package().string(), "Recommends"});
  EXPECT_NE(recommends.output.find("libsdl2-2.0-0 (>= 2.0.12)"), std::string::npos)
      << recommends.output;
}

// A stop of the guard while it waits ends it without a let-in, and a stop or restart of the gate
// takes the gettys and held services with it: no maintainer script asks systemd for either.
TEST(DebianPackage, MaintainerScriptsNeverStopStartOrRestartAUnitAndPurgeTakesDriveC) {
  ASSERT_FALSE(package().empty());
  testing::TemporaryFolder folder;
  const RunResult control =
      run("/usr/bin/dpkg-deb", {"--control", package().string(), folder.path().string()});
  ASSERT_EQ(control.exit_status, 0) << control.errors;
  for (const char* script : {"preinst", "postinst", "prerm", "postrm"}) {
    if (!fs::exists(folder.path() / script)) continue;
    const std::string text = testing::readFile(folder.path() / script);
    for (const char* call : {"deb-systemd-invoke", "invoke-rc.d", "systemctl start",
                             "systemctl stop", "systemctl restart", "try-restart"}) {
      EXPECT_EQ(text.find(call), std::string::npos) << script << " calls " << call << ":\n" << text;
    }
  }
  EXPECT_FALSE(fs::exists(folder.path() / "prerm"));
  const std::string postrm = testing::readFile(folder.path() / "postrm");
  for (const char* part : {"drive_c=/var/lib/vesto\n", "rm -rf \"$drive_c\"",
                           "hold_logins=/usr/share/vesto/hold-logins.conf\n",
                           "/etc/systemd/system/*.d/*"}) {
    EXPECT_NE(postrm.find(part), std::string::npos) << part << "\n" << postrm;
  }
}

TEST(DebianPackage, LintianFindsNoErrorAndNoWarning) {
  // Stands before the package is looked for, so a machine without lintian skips the test instead
  // of failing it.
  if (!fs::exists("/usr/bin/lintian")) GTEST_SKIP() << "lintian is not installed";
  ASSERT_FALSE(package().empty());
  // --fail-on makes the exit status tell of warnings as well as errors.
  const RunResult lintian =
      run("/usr/bin/lintian", {"--fail-on", "error,warning", package().string()});
  EXPECT_EQ(lintian.exit_status, 0) << lintian.output << lintian.errors;
  for (const char* level : {"\nE: ", "\nW: "}) {
    // A newline is put in front of the output so that a finding on its very first line is matched
    // too; searching for "E: " alone could hit the middle of a line.
    EXPECT_EQ(("\n" + lintian.output).find(level), std::string::npos) << lintian.output;
  }
}

// systemd-analyze rates what a service may still do, from 0 (confined) to 10 (nothing held back);
// the guard's unit, as installed, must stay at 4.0 or below, its rating "OK". With
// --threshold=40 its exit status says the same.
TEST(DebianPackage, TheInstalledUnitConfinesTheGuardToAnExposureOfAtMostFour) {
  const char* analyze = "/usr/bin/systemd-analyze";
  if (!fs::exists(analyze)) GTEST_SKIP() << "systemd-analyze is not installed";
  const RunResult help = run(analyze, {"--help"});
  if (help.output.find("--offline") == std::string::npos) {
    GTEST_SKIP() << "this systemd-analyze cannot rate a unit file offline (no --offline before "
                    "systemd 250)";
  }
  ASSERT_FALSE(package().empty());
  const TemporaryFolder folder;
  const RunResult unpacked =
      run("/usr/bin/dpkg-deb", {"--extract", package().string(), folder.path().string()});
  ASSERT_EQ(unpacked.exit_status, 0) << unpacked.errors;
  const fs::path unit = folder.path() / "lib/systemd/system/vestogate.service";
  ASSERT_TRUE(fs::exists(unit));

  const RunResult rated =
      run(analyze, {"security", "--offline=yes", "--threshold=40", unit.string()});
  std::smatch overall;
  const std::string text = rated.output + rated.errors;
  const std::regex overall_line(R"(Overall exposure level for vestogate\.service: ([0-9.]+))");
  ASSERT_TRUE(std::regex_search(text, overall, overall_line)) << text;
  EXPECT_LE(std::stod(overall[1].str()), 4.0) << text;
  EXPECT_EQ(rated.exit_status, 0) << text;
}

}  // namespace
}  // namespace vesto
