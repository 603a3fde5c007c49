// The headless display's screen files hold what the screen showed, the manager's password list
// included: the real programs make them readable by their owner only whatever the umask, and
// never write through a symbolic link that another user put where they write.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/support/file_modes.h"
#include "tests/support/live_process.h"
#include "tests/support/process_runner.h"

namespace vesto {
namespace {

using testing::ScopedUmask;
using testing::modeOf;

using namespace std::chrono_literals;
using testing::LiveProcess;
using testing::TemporaryFolder;
namespace fs = std::filesystem;

TEST(ScreenFiles, AreOwnerOnlyAndNeverWrittenThroughAPlantedLink) {
  const ScopedUmask usual_umask(022);
  struct Case {
    const char* program;
    std::string keys;  // ends the run
  };
  const Case cases[] = {{VESTOGATE_PATH, "ABC\r"}, {VESTOADM_PATH, "E"}};
  for (const Case& c : cases) {
    const TemporaryFolder folder;
    const fs::path work = folder.path() / "c" / "memryutl";
    fs::create_directories(work);
    std::ofstream(work / "vesto.dat") << "ABC      ";
    const fs::path base = folder.path() / "shot";
    const fs::path frames = folder.path() / "frames";
    fs::create_directories(folder.path() / "output");
    LiveProcess program(c.program,
                        {{"PATH", "/usr/bin:/bin"},
                         {"HOME", folder.path().string()},
                         {"VESTO_VIDEO", "headless"},
                         {"VESTO_DRIVE_C", (folder.path() / "c").string()},
                         {"VESTO_DELAY_NS", "0"},
                         {"VESTO_SCREEN", base.string()},
                         {"VESTO_FRAMES", frames.string()}},
                        folder.path() / "output", work);
    ASSERT_TRUE(testing::waitForFile(frames / "000001.png", 20s)) << c.program;
    // Links where the files are still to be written, and where their temporary names were
    // (the file's name, a dot and the process's number), each to a file of its own.
    const std::string pid = std::to_string(program.pid());
    std::vector<fs::path> victims;
    const fs::path planted[] = {
        fs::path(base.string() + ".txt"), fs::path(base.string() + ".txt.tmp-" + pid),
        fs::path(base.string() + ".png.tmp-" + pid), frames / "000009.png",
        frames / ("000009.png.tmp-" + pid)};
    for (const fs::path& link : planted) {
      const fs::path victim = folder.path() / ("victim-" + std::to_string(victims.size()));
      std::ofstream(victim) << "untouched";
      fs::create_symlink(victim, link);
      victims.push_back(victim);
    }
    program.type(c.keys);
    const LiveProcess::End end = program.waitForEnd(20s);
    ASSERT_EQ(end.exit_status, 0) << c.program << "\n" << program.errors();
    for (const fs::path& victim : victims) {
      EXPECT_TRUE(testing::readFile(victim) == "untouched") << c.program << " wrote " << victim;
    }
    for (const char* extension : {".png", ".txt"}) {
      const fs::path file(base.string() + extension);
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file))) << c.program << ": " << file;
      EXPECT_EQ(modeOf(file), 0600u) << c.program << ": " << file;
    }
    for (const auto& entry : fs::directory_iterator(frames)) {
      if (fs::is_symlink(entry.symlink_status())) continue;
      EXPECT_EQ(modeOf(entry.path()), 0600u) << c.program << ": " << entry.path();
    }
  }
}

}  // namespace
}  // namespace vesto
