// SDL is loaded only when a window opens, and libtermkey only when a terminal's first key comes:
// headless runs of the real programs, at their first key wait, hold neither SDL nor the libraries
// it brings nor libtermkey; a window run holds SDL; and where SDL cannot be loaded the window says
// so, naming the library, and gives way or ends the run as it always did.
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/syscall.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "platform/window/sdl_library.h"
#include "tests/support/live_process.h"
#include "tests/support/process_runner.h"
#include "tests/support/window_session.h"

namespace vesto {
namespace {

using namespace std::chrono_literals;
using Environment = std::map<std::string, std::string>;
namespace fs = std::filesystem;

// SDL and some of the libraries it needs, as their names show in /proc/PID/maps.
constexpr const char* kWindowLibraries[] = {"libSDL2", "libpulse", "libX11", "libwayland-client"};
// libtermkey and the terminfo reader it needs.
constexpr const char* kKeyDecoderLibraries[] = {"libtermkey", "libunibilium"};

std::string mappedFiles(pid_t pid) {
  return testing::readFile(fs::path("/proc") / std::to_string(pid) / "maps");
}

// The programs are not dumpable, so only a process with CAP_SYS_PTRACE (root, as a rule) may read
// their /proc/PID/maps and syscall.
bool mayReadTheProgramsProcFiles() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("CapEff:", 0) != 0) continue;
    const unsigned long long effective = std::stoull(line.substr(7), nullptr, 16);
    return (effective >> CAP_SYS_PTRACE & 1U) != 0;
  }
  return false;
}

// Waits until `pid` blocks in poll() or ppoll(), the headless display's key wait (the first field
// of /proc/PID/syscall is the call's number); false past `limit`.
bool waitForKeyWait(pid_t pid, std::chrono::milliseconds limit) {
  const fs::path syscall_file = fs::path("/proc") / std::to_string(pid) / "syscall";
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(syscall_file);
    long number = -1;
    if (in >> number && (number == SYS_poll || number == SYS_ppoll)) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

// The window's system libraries keep allocations for the life of the process, which the leak
// checker of a sanitizer build would take for the program's.
void withoutLeakCheck(Environment& environment) {
  const char* asan = std::getenv("ASAN_OPTIONS");
  environment["ASAN_OPTIONS"] = (asan != nullptr ? std::string(asan) + ":" : "") + "detect_leaks=0";
}

class SdlLoading : public ::testing::Test {
 protected:
  SdlLoading() {
    fs::create_directories(tableFolder());
    std::ofstream(tableFolder() / "vesto.dat") << "ABC      ";
    fs::create_directory(runtimeFolder());
    fs::permissions(runtimeFolder(), fs::perms::owner_all);
  }

  fs::path driveC() const { return folder_.path() / "c"; }
  fs::path tableFolder() const { return driveC() / "memryutl"; }
  // A session's runtime folder of the test's own, for the sound library SDL starts.
  fs::path runtimeFolder() const { return folder_.path() / "runtime"; }

  Environment environment(const Environment& extra) const {
    Environment environment = {{"PATH", "/usr/bin:/bin"},
                               {"HOME", folder_.path().string()},
                               {"VESTO_DRIVE_C", driveC().string()},
                               {"VESTO_DELAY_NS", "0"}};
    for (const auto& [name, value] : extra) environment[name] = value;
    return environment;
  }

  testing::TemporaryFolder folder_;
};

TEST_F(SdlLoading, HeadlessRunsOfBothProgramsLoadNeitherSdlNorTheKeyDecoder) {
  if (!mayReadTheProgramsProcFiles()) GTEST_SKIP() << "reading a program's maps needs CAP_SYS_PTRACE";
  struct Case {
    const char* program;
    fs::path working_directory;  // the manager keeps the table of its current directory
  };
  const Case cases[] = {{VESTOGATE_PATH, folder_.path()}, {VESTOADM_PATH, tableFolder()}};
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.program);
    const fs::path output = folder_.path() / fs::path(test_case.program).filename();
    fs::create_directory(output);
    testing::LiveProcess program(test_case.program, environment({{"VESTO_VIDEO", "headless"}}),
                                 output, test_case.working_directory);
    ASSERT_TRUE(waitForKeyWait(program.pid(), 20s))
        << "it never came to its first key wait: " << program.errors();
    const std::string maps = mappedFiles(program.pid());
    ASSERT_NE(maps.find("libc.so"), std::string::npos) << "its maps were read: " << maps;
    for (const char* library : kWindowLibraries) {
      EXPECT_EQ(maps.find(library), std::string::npos) << library << " is loaded:\n" << maps;
    }
    for (const char* library : kKeyDecoderLibraries) {
      EXPECT_EQ(maps.find(library), std::string::npos) << library << " is loaded:\n" << maps;
    }
  }
}

TEST_F(SdlLoading, AWindowRunLoadsItWhenTheWindowOpens) {
  if (!mayReadTheProgramsProcFiles()) GTEST_SKIP() << "reading a program's maps needs CAP_SYS_PTRACE";
  testing::XvfbServer xvfb;
  ASSERT_TRUE(xvfb.running()) << xvfb.failure();
  Environment settings = environment({{"VESTO_VIDEO", "window"},
                                      {"DISPLAY", xvfb.display()},
                                      {"XDG_RUNTIME_DIR", runtimeFolder().string()}});
  withoutLeakCheck(settings);
  testing::BackgroundProgram guard({.program = VESTOGATE_PATH,
                                    .arguments = {},
                                    .environment = settings,
                                    .input = {},
                                    .working_directory = folder_.path(),
                                    .time_limit = 60s});
  testing::ProgramWindow window(xvfb, guard);
  ASSERT_EQ(window.find(30s), "");
  EXPECT_NE(mappedFiles(guard.pid()).find(kSdlLibraryName), std::string::npos);
  ASSERT_EQ(window.pressKeys({"shift+a", "shift+b", "shift+c", "Return"}), "");
  const testing::ProgramEnd end = guard.waitForEnd(30s);
  EXPECT_EQ(end.exit_status, 0) << end.errors;
}

TEST_F(SdlLoading, AnSdlThatCannotBeLoadedIsSaidAndTheWindowGivesWayUnlessAskedForByName) {
  testing::XvfbServer xvfb;  // a display server that answers: the window is chosen by default
  ASSERT_TRUE(xvfb.running()) << xvfb.failure();
  // The stand-in comes first in the dynamic linker's search, as a broken or wrong SDL would.
  const fs::path empty_folder = folder_.path() / "empty-library";
  fs::create_directory(empty_folder);
  std::ofstream{empty_folder / "libSDL2-2.0.so.0"};
  struct Case {
    const char* what;
    fs::path library_folder;
    std::string reason;  // words of dlerror's text
  };
  const Case cases[] = {
      {"a library without SDL's functions", fs::path(SDL_STAND_IN_PATH).parent_path(),
       ": undefined symbol: SDL_"},
      {"an empty file", empty_folder, ": file too short"},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.what);
    const std::string library = (test_case.library_folder / kSdlLibraryName).string();
    const std::string problem = std::string("cannot open a window: cannot load ") +
                                kSdlLibraryName + ": " + library + test_case.reason;
    auto run = [&](const Environment& extra) {
      Environment settings = environment({{"DISPLAY", xvfb.display()},
                                          {"XDG_RUNTIME_DIR", runtimeFolder().string()},
                                          {"LD_LIBRARY_PATH", test_case.library_folder.string()}});
      for (const auto& [name, value] : extra) settings[name] = value;
      return testing::runProgram({.program = VESTOGATE_PATH,
                                  .arguments = {},
                                  .environment = settings,
                                  .input = "ABC\r",
                                  .working_directory = folder_.path(),
                                  .time_limit = 60s});
    };

    const testing::RunResult by_default = run({});
    EXPECT_EQ(by_default.exit_status, 0) << "the headless guard took the password: "
                                         << by_default.errors;
    EXPECT_EQ(by_default.errors.rfind("vestogate: " + problem, 0), 0u) << by_default.errors;
    EXPECT_TRUE(by_default.errors.ends_with("; using the headless display\n")) << by_default.errors;
    EXPECT_EQ(std::count(by_default.errors.begin(), by_default.errors.end(), '\n'), 1)
        << by_default.errors;

    const testing::RunResult by_name = run({{"VESTO_VIDEO", "window"}});
    EXPECT_EQ(by_name.exit_status, 121);
    EXPECT_EQ(by_name.errors.rfind("vestogate: VESTO_VIDEO: window: " + problem, 0), 0u)
        << by_name.errors;
    EXPECT_EQ(std::count(by_name.errors.begin(), by_name.errors.end(), '\n'), 1)
        << by_name.errors;
  }
}

}  // namespace
}  // namespace vesto
