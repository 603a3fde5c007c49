// Programs the probe starts and ends: their environment words, a program that cannot start, a
// program that survives SIGTERM, which SIGKILL ends after the time limit, and ends by signals
// the probe sent told apart from crashes.
#include "bench/probe/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>

namespace vesto::bench {
namespace {

using namespace std::chrono_literals;
using Clock = ChildProcess::Clock;

Launch programOf(std::vector<std::string> command) {
  Launch launch;
  launch.command = std::move(command);
  return launch;
}

// What a shell command wrote on its standard output, once it has ended.
std::string outputOf(const std::vector<std::string>& assignments, const std::string& script) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return "no pipe";
  Clock::time_point started;
  Launch launch;
  launch.command = {"/bin/sh", "-c", script};
  launch.assignments = assignments;
  launch.standard_output = pipe_ends[1];
  auto child = ChildProcess::start(launch, started);
  ::close(pipe_ends[1]);
  std::string output;
  char buffer[256];
  for (ssize_t got; (got = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) {
    output.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(pipe_ends[0]);
  if (!child || !child->waitForExit(10s)) return "did not run";
  return output;
}

TEST(ChildProcess, SetsAndUnsetsItsOwnEnvironmentWords) {
  ::setenv("VESTO_PROBE_TEST_KEPT", "kept", 1);
  ::setenv("VESTO_PROBE_TEST_GONE", "here", 1);
  EXPECT_EQ(outputOf({"VESTO_PROBE_TEST_SET=a=b", "VESTO_PROBE_TEST_GONE="},
                     "echo \"$VESTO_PROBE_TEST_SET ${VESTO_PROBE_TEST_GONE-unset} $VESTO_PROBE_TEST_KEPT\""),
            "a=b unset kept\n");
  EXPECT_STREQ(::getenv("VESTO_PROBE_TEST_GONE"), "here") << "the probe's own stay as they were";
}

TEST(ChildProcess, AProgramThatCannotStartIsNoChild) {
  Clock::time_point started;
  EXPECT_FALSE(ChildProcess::start(programOf({"/nonexistent/program"}), started));
}

TEST(ChildProcess, EndsAProgramWithSigtermWhenItListens) {
  Clock::time_point started;
  auto child = ChildProcess::start(programOf({"/bin/sleep", "30"}), started);
  ASSERT_TRUE(child);
  const Ending ending = child->end(5s);
  EXPECT_FALSE(ending.killed);
  EXPECT_TRUE(WIFSIGNALED(ending.status) && WTERMSIG(ending.status) == SIGTERM);
  EXPECT_FALSE(ending.foreign_signal) << "the probe sent that SIGTERM";
}

// Programs that end by themselves, on a signal or not: only a signal the probe never sent is a
// crash, whether or not it is one the probe sends at other times.
TEST(ChildProcess, TellsACrashFromAnEndOfItsOwn) {
  struct Case {
    const char* script;
    bool crash;
  };
  const Case cases[] = {
      {"exit 0", false},
      {"exit 120", false},
      {"kill -SEGV $$", true},
      {"kill -ABRT $$", true},
      {"kill -TERM $$", true},
      {"kill -KILL $$", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    Clock::time_point started;
    auto child = ChildProcess::start(programOf({"/bin/sh", "-c", c.script}), started);
    ASSERT_TRUE(child);
    ASSERT_TRUE(child->waitForExit(10s)) << "it ends by itself, before the probe ends it";
    const Ending ending = child->end(5s);
    EXPECT_EQ(ending.foreign_signal, c.crash);
    EXPECT_FALSE(ending.killed);
  }
}

TEST(ChildProcess, KillsAProgramThatSurvivesSigtermOnceTheLimitIsPast) {
  Clock::time_point started;
  // An ignored signal stays ignored across exec: sleep never hears SIGTERM.
  auto child = ChildProcess::start(
      programOf({"/bin/sh", "-c", "trap '' TERM; exec sleep 30"}), started);
  ASSERT_TRUE(child);
  // Once sleep runs, the trap was set before it.
  const std::string comm = "/proc/" + std::to_string(child->pid()) + "/comm";
  for (int look = 0; look < 1000; ++look) {
    std::string name;
    std::getline(std::ifstream(comm) >> std::ws, name);
    if (name == "sleep") break;
    std::this_thread::sleep_for(10ms);
  }
  const Ending ending = child->end(300ms);
  EXPECT_TRUE(ending.killed);
  EXPECT_FALSE(ending.foreign_signal) << "the probe sent that SIGKILL";
  EXPECT_TRUE(WIFSIGNALED(ending.status) && WTERMSIG(ending.status) == SIGKILL)
      << "sleep 30 would have ended by itself";
  EXPECT_TRUE(child->ended());
}

}  // namespace
}  // namespace vesto::bench
