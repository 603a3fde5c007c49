// Both programs hold passwords in memory, so a crash must not write them out: with core dumps
// allowed (ulimit -c unlimited), a program ended by SIGSEGV while it holds the table writes no
// core, where a plain process on the same machine does.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "tests/support/live_process.h"
#include "tests/support/process_runner.h"

namespace vesto {
namespace {

using namespace std::chrono_literals;
using testing::LiveProcess;
using testing::TemporaryFolder;
namespace fs = std::filesystem;

// Core files wherever the kernel's pattern puts them are looked for in `folder` and below.
bool holdsACoreFile(const fs::path& folder) {
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && name.rfind("core", 0) == 0) return true;
  }
  return false;
}

// Whether a process of ours that crashes in `folder` gets a core dump here at all: the
// machine's core pattern, a sanitizer or a container may take them away from everyone.
bool thisMachineDumpsCores(const fs::path& folder) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::chdir(folder.c_str()) != 0) ::_exit(1);
    std::signal(SIGSEGV, SIG_DFL);
    std::raise(SIGSEGV);
    ::_exit(1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFSIGNALED(status) && WCOREDUMP(status);
}

TEST(NoCoreDump, ACrashOfEitherProgramHoldingTheTableWritesNoCore) {
  const rlimit unlimited{.rlim_cur = RLIM_INFINITY, .rlim_max = RLIM_INFINITY};
  if (::setrlimit(RLIMIT_CORE, &unlimited) != 0) GTEST_SKIP() << "core dumps cannot be allowed here";
  {
    const TemporaryFolder control;
    if (!thisMachineDumpsCores(control.path())) {
      GTEST_SKIP() << "no process dumps core on this machine, so the test would show nothing";
    }
  }
  struct Case {
    const char* program;
    std::string keys;  // typed before the crash, each answered with a bell once the table is read
  };
  // The guard refuses an entry with a bell, the manager an illegal choice; both then wait for
  // the next key with the table (and the guard's last entry) in memory.
  const Case cases[] = {{VESTOGATE_PATH, "WRONG\r"}, {VESTOADM_PATH, "S"}};
  for (const Case& c : cases) {
    const TemporaryFolder folder;
    const fs::path work = folder.path() / "c" / "memryutl";
    fs::create_directories(work);
    std::ofstream(work / "vesto.dat") << "SECRET1  SECRET2  ";
    fs::create_directories(folder.path() / "output");
    LiveProcess program(c.program,
                        {{"PATH", "/usr/bin:/bin"},
                         {"HOME", folder.path().string()},
                         {"VESTO_VIDEO", "headless"},
                         {"VESTO_DRIVE_C", (folder.path() / "c").string()},
                         {"VESTO_DELAY_NS", "0"}},
                        folder.path() / "output", work);
    program.type(c.keys);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (program.output().find('\a') == std::string::npos) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline)
          << c.program << " never answered the keys\n" << program.errors();
      std::this_thread::sleep_for(5ms);
    }
    program.signal(SIGSEGV);
    const auto end = program.waitForEnd(20s);
    ASSERT_FALSE(end.timed_out) << c.program;
    EXPECT_FALSE(end.core_dumped) << c.program << " dumped core";
    EXPECT_FALSE(holdsACoreFile(folder.path())) << c.program << " left a core file";
  }
}

}  // namespace
}  // namespace vesto
