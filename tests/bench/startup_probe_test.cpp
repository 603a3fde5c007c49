// The start-up probe run as tools/bench runs it, on the floor programs: frames read whole from
// its pseudo-terminal and from the tmux client it attaches, in turns, a window's frame seen on
// an X server, a program that survives SIGTERM killed without holding it up, and a command that
// never starts or that crashes reported as unusable rather than timed.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/process_runner.h"
#include "tests/support/window_session.h"

namespace vesto::bench {
namespace {

using testing::RunResult;
using testing::runProgram;
using testing::TemporaryFolder;
namespace fs = std::filesystem;

// Hands the probe nothing but PATH and an empty input. The limit of 60 seconds turns a probe that
// hangs into a result with `timed_out` set, which the SIGTERM test relies on.
RunResult probe(std::vector<std::string> arguments) {
  return runProgram({.program = STARTUP_PROBE_PATH,
                     .arguments = std::move(arguments),
                     .environment = {{"PATH", "/usr/bin:/bin"}},
                     .input = "",
                     .working_directory = {},
                     .time_limit = std::chrono::seconds(60)});
}

// The value of `"name": ` in the JSON line after its `nth` occurrence (0: the first).
std::string field(const std::string& json, const std::string& name, int nth = 0) {
  std::size_t at = 0;
  // Each round resumes behind the previous match, so `nth` counts occurrences through the whole
  // line: with two commands, 0 reads the first one's figure and 1 the second's. The 4 added to the
  // name's length covers its two quotes, the colon and the space.
  for (int seen = 0; seen <= nth; ++seen) {
    at = json.find("\"" + name + "\": ", at);
    if (at == std::string::npos) return "(missing)";
    at += name.size() + 4;
  }
  // A value ends at the next comma or brace. For a string the search starts at its closing quote,
  // so a comma inside the text does not cut it short. The quotes stay in the result, which is why
  // the tests expect "\"frame\"" and not "frame".
  const std::size_t end = json.find_first_of(",}", json[at] == '"' ? json.find('"', at + 1) : at);
  return json.substr(at, end - at);
}

TEST(StartupProbe, TimesEachCommandToItsWholeFrameInTurns) {
  const RunResult run = probe({"--until=frame", "--terminal=pty", "--runs=4", "--warmup=0", "--", MINIMAL_TERMINAL_PROGRAM_PATH, "--",
                               MINIMAL_TERMINAL_PROGRAM_PATH});
  ASSERT_EQ(run.exit_status, 0) << run.errors;
  const std::string& json = run.output;
  EXPECT_EQ(field(json, "until"), "\"frame\"");
  EXPECT_EQ(field(json, "turns"), "4");
  for (int command = 0; command < 2; ++command) {
    SCOPED_TRACE(command);
    EXPECT_EQ(field(json, "runs", command), "4") << json;
    EXPECT_EQ(field(json, "failed", command), "0");
    EXPECT_EQ(field(json, "bytes", command), "24") << "the whole frame, all 24 bytes";
    EXPECT_EQ(field(json, "killed", command), "0");
  }
  EXPECT_NE(field(json, "ratio"), "(missing)");
  EXPECT_NE(json.find("\"usable\": "), std::string::npos);
}

TEST(StartupProbe, ReadsTheFrameFromTheTmuxClientItAttaches) {
  // The probe in a pane of a tmux server of the test's own, as tools/bench runs it.
  TemporaryFolder folder;
  const fs::path result = folder.path() / "result.json";
  const fs::path script = folder.path() / "run.sh";
  std::ofstream(script) << "#!/bin/sh\n'" << STARTUP_PROBE_PATH << "' --until=frame --terminal=tmux"
                        << " --runs=3 --warmup=0 --output='" << result.string() << "' -- '"
                        << MINIMAL_TERMINAL_PROGRAM_PATH << "' 2> '" << folder.path().string()
                        << "/errors'\nexec sleep 600\n";
  fs::permissions(script, fs::perms::owner_all);
  std::ofstream(folder.path() / "tmux.conf") << "set -g status off\n";
  const auto tmux = [&](std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(),
                     {"-L", "probe-test", "-f", (folder.path() / "tmux.conf").string()});
    return runProgram({.program = "/usr/bin/tmux",
                       .arguments = std::move(arguments),
                       .environment = {{"PATH", "/usr/bin:/bin"},
                                       {"TMUX_TMPDIR", folder.path().string()},
                                       {"HOME", folder.path().string()}},
                       .input = "",
                       .working_directory = {},
                       .time_limit = std::chrono::seconds(20)});
  };
  ASSERT_EQ(tmux({"new-session", "-d", "-s", "bench", "-x", "80", "-y", "25", script.string()})
                .exit_status,
            0);
  for (int look = 0; look < 600 && !fs::exists(result); ++look) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  tmux({"kill-server"});
  ASSERT_TRUE(fs::exists(result)) << testing::readFile(folder.path() / "errors");
  const std::string json = testing::readFile(result);
  EXPECT_EQ(field(json, "terminal"), "\"tmux\"");
  EXPECT_EQ(field(json, "runs"), "3") << json;
  EXPECT_EQ(field(json, "failed"), "0");
  EXPECT_NE(field(json, "bytes"), "0") << "nothing read from the client";
}

#ifdef MINIMAL_WINDOW_PROGRAM_PATH
TEST(StartupProbe, SeesTheFrameDrawnIntoANewWindow) {
  testing::XvfbServer xvfb;
  if (!xvfb.running()) GTEST_SKIP() << "no X server for the window: " << xvfb.failure();
  TemporaryFolder runtime;
  const RunResult run = runProgram({.program = STARTUP_PROBE_PATH,
                                    .arguments = {"--until=window-frame", "--runs=2",
                                                  "--warmup=0", "--", MINIMAL_WINDOW_PROGRAM_PATH},
                                    .environment = {{"PATH", "/usr/bin:/bin"},
                                                    {"DISPLAY", xvfb.display()},
                                                    {"XDG_RUNTIME_DIR", runtime.path().string()}},
                                    .input = "",
                                    .working_directory = {},
                                    .time_limit = std::chrono::seconds(60)});
  ASSERT_EQ(run.exit_status, 0) << run.errors;
  EXPECT_EQ(field(run.output, "until"), "\"window-frame\"");
  EXPECT_EQ(field(run.output, "runs"), "2") << run.output;
  EXPECT_EQ(field(run.output, "failed"), "0");
  EXPECT_EQ(field(run.output, "killed"), "0") << "SDL's program ends on SIGTERM";
  // One present, seen as one drawing or, where the server is slow to merge them, as more: the
  // window's first clear can come as a drawing of its own.
  const std::string drawings = field(run.output, "bytes");
  EXPECT_TRUE(drawings == "1" || drawings == "2") << "drawings seen: " << drawings;
}
#endif

// One run of each command a turn, the order turned round each turn, and the extra time beside
// the ratio; only the turns after the warm-up are counted.
TEST(StartupProbe, RunsTheCommandsInStrictTurnsTurnedRoundEachTurn) {
  TemporaryFolder folder;
  const std::string order = (folder.path() / "order").string();
  const auto writer = [&](const char* name) {
    return std::string("printf '") + name + "' >> '" + order + "'";
  };
  const RunResult run = probe({"--until=exit", "--runs=3", "--warmup=1", "--", "/bin/sh", "-c",
                               writer("A"), "--", "/bin/sh", "-c", writer("B"), "--", "/bin/sh",
                               "-c", writer("C")});
  ASSERT_EQ(run.exit_status, 0) << run.errors;
  EXPECT_EQ(testing::readFile(order), "ABCBCACABABC") << "the warm-up turn, then three counted";
  EXPECT_EQ(field(run.output, "turns"), "3");
  EXPECT_EQ(field(run.output, "runs", 2), "3") << run.output;
  EXPECT_NE(field(run.output, "extra_us"), "(missing)") << run.output;
  EXPECT_NE(field(run.output, "turn_extra_us_median"), "(missing)");
}

// The bytes a program writes, as it writes them: a newline stays a newline (the terminal's output
// processing would make it CR LF), and the frame is the program's all, to its key wait.
TEST(StartupProbe, CapturesAFirstFrameAsItWasWritten) {
  TemporaryFolder folder;
  const fs::path frame = folder.path() / "frame.bin";
  const RunResult run = probe({"--until=frame", "--terminal=pty", "--capture", "--warmup=0",
                               "--output=" + frame.string(), "--", "/bin/sh", "-c",
                               std::string("printf 'a\\nb'; exec ") + MINIMAL_TERMINAL_PROGRAM_PATH});
  ASSERT_EQ(run.exit_status, 0) << run.errors;
  EXPECT_EQ(testing::readFile(frame), "a\nb\x1b[?2026h\x1b[?1049h\x1b[?2026l");
  EXPECT_TRUE(fs::exists(frame.string() + ".end")) << "what it wrote at its end: nothing";
  // Only on a terminal of the probe's own, where the program's own bytes are what is read.
  EXPECT_EQ(probe({"--until=exit", "--capture", "--", MINIMAL_PROGRAM_PATH}).exit_status, 2);
  EXPECT_EQ(probe({"--until=frame", "--terminal=tmux", "--capture", "--", MINIMAL_PROGRAM_PATH})
                .exit_status,
            2);
}

// The headless floor does its work or fails: a floor that gave up at once would be quicker than
// any program measured against it.
TEST(EssentialWorkProgram, ReadsTheTableAndEndsAtTheEndOfItsInput) {
  TemporaryFolder drive;
  fs::create_directories(drive.path() / "memryutl");
  const auto runFloor = [&](const std::string& input) {
    return runProgram({.program = ESSENTIAL_WORK_PROGRAM_PATH,
                       .arguments = {},
                       .environment = {{"VESTO_DRIVE_C", drive.path().string()}},
                       .input = input,
                       .working_directory = {},
                       .time_limit = std::chrono::seconds(10)});
  };
  EXPECT_EQ(runFloor("").exit_status, 1) << "no table: it fails";
  std::ofstream(drive.path() / "memryutl" / "vesto.dat") << "ABC      ";
  EXPECT_EQ(runFloor("").exit_status, 120) << "the end of its input, as the guard's";
  EXPECT_EQ(runFloor("x").exit_status, 0) << "a key";
}

TEST(StartupProbe, KillsAProgramThatSurvivesSigterm) {
  const std::string ignoring = std::string("trap '' TERM; exec ") + MINIMAL_TERMINAL_PROGRAM_PATH;
  const RunResult run = probe({"--until=frame", "--runs=1", "--warmup=0", "--",
                               "/bin/sh", "-c", ignoring});
  ASSERT_FALSE(run.timed_out) << "the probe waited for a program that ignores SIGTERM";
  ASSERT_EQ(run.exit_status, 0) << run.errors;
  EXPECT_EQ(field(run.output, "runs"), "1") << run.output;
  EXPECT_EQ(field(run.output, "killed"), "1");
}

TEST(StartupProbe, ACommandThatNeverStartsIsUnusableNotTimed) {
  const RunResult run = probe({"--until=exit", "--runs=2", "--warmup=0", "--",
                               MINIMAL_PROGRAM_PATH, "--", "/nonexistent/program"});
  ASSERT_EQ(run.exit_status, 0) << run.errors;
  EXPECT_EQ(field(run.output, "runs", 1), "0") << run.output;
  EXPECT_EQ(field(run.output, "failed", 1), "2");
  EXPECT_EQ(field(run.output, "usable", 2), "false");
  EXPECT_EQ(field(run.output, "unusable_because", 1), "\"no run reached its end\"");
}

// A crash is quicker than any start-up: timed, it would make a broken program look fast.
TEST(StartupProbe, ARunThatCrashesIsFailedNotTimed) {
  struct Case {
    const char* until;
    const char* reference;  // a floor that reaches that end
    const char* script;
  };
  const Case cases[] = {
      {"--until=exit", MINIMAL_PROGRAM_PATH, "kill -SEGV $$"},
      {"--until=exit", MINIMAL_PROGRAM_PATH, "kill -TERM $$"},
      {"--until=frame", MINIMAL_TERMINAL_PROGRAM_PATH, "printf 'frame'; kill -SEGV $$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.until) + " " + c.script);
    const RunResult run = probe({c.until, "--runs=2", "--warmup=0", "--", c.reference,
                                 "--", "/bin/sh", "-c", c.script});
    ASSERT_EQ(run.exit_status, 0) << run.errors;
    EXPECT_EQ(field(run.output, "runs", 1), "0") << run.output;
    EXPECT_EQ(field(run.output, "failed", 1), "2");
    EXPECT_EQ(field(run.output, "usable", 2), "false");
  }
}

TEST(StartupProbe, AProgramThatCrashesInSomeRunsIsUnusable) {
  TemporaryFolder folder;
  const std::string marker = (folder.path() / "ran-well").string();
  // Every other run crashes: the first turn's run ends well, the second turn's crashes.
  const std::string script =
      "if [ -e '" + marker + "' ]; then rm '" + marker + "'; kill -SEGV $$; fi; : > '" + marker + "'";
  const RunResult run = probe({"--until=exit", "--runs=2", "--warmup=0", "--",
                               MINIMAL_PROGRAM_PATH, "--", "/bin/sh", "-c", script});
  ASSERT_EQ(run.exit_status, 0) << run.errors;
  EXPECT_EQ(field(run.output, "runs", 1), "1") << run.output;
  EXPECT_EQ(field(run.output, "failed", 1), "1");
  EXPECT_EQ(field(run.output, "crashed", 1), "1");
  EXPECT_EQ(field(run.output, "usable", 1), "false");
  EXPECT_EQ(field(run.output, "unusable_because", 1),
            "\"runs ended on a signal the probe did not send\"");
}

}  // namespace
}  // namespace vesto::bench
