// What the guard tells the system log, read from a stand-in for the log socket: the guard runs in
// a user and mount namespace of its own whose /dev is a temporary folder holding the test's socket
// as "log", so the guard writes to the test and never to this machine's journal. A stand-in left
// full and unread is a stalled journal, which must hold up neither the let-in nor an end signal.
#include <gtest/gtest.h>
#include <signal.h>
#include <syslog.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "guard/login.h"
#include "platform/host/settings.h"
#include "tests/e2e/guard_run.h"
#include "tests/support/log_socket_stand_in.h"
#include "tests/support/live_process.h"

namespace vesto::guard_test {
namespace {

constexpr int kNoNamespace = 77;
using testing::LogSocketStandIn;

// authpriv (10) times 8, plus the level.
std::string priority(int level) { return "<" + std::to_string(80 + level) + ">"; }

// The text after "vestogate[pid]: ", or the whole message when it has no such tag.
std::string textOf(const std::string& message) {
  const auto tag = message.find("vestogate[");
  if (tag == std::string::npos) return message;
  const auto colon = message.find("]: ", tag);
  return colon == std::string::npos ? message : message.substr(colon + 3);
}

class GuardJournal : public GuardRun {
 protected:
  GuardJournal() { fs::create_directories(fakeDev()); }
  void SetUp() override {
    const std::string why = namespaceRefusedBecause();
    if (!why.empty()) GTEST_SKIP() << "no user and mount namespace here: " << why;
  }

  fs::path fakeDev() const { return folder_.path() / "dev"; }
  fs::path socketPath() const { return fakeDev() / "log"; }

  // unshare's arguments that run `program` in a user and mount namespace whose /dev is the
  // stand-in folder (with /dev/null bound in), or end with kNoNamespace when it cannot be mounted.
  std::vector<std::string> inFakeDev(const std::string& program) const {
    return {"--user", "--map-root-user", "--mount", "--", "/bin/sh", "-c",
            "mount --bind /dev/null \"$FAKE_DEV/null\" && "
            "mount --rbind \"$FAKE_DEV\" /dev || exit " +
                std::to_string(kNoNamespace) + "; exec \"$0\"",
            program};
  }

  // Empty when a program can run with the stand-in /dev, or why it cannot (unshare refused, as
  // where unprivileged user namespaces are off, or the mounts refused).
  std::string namespaceRefusedBecause() {
    makeNullTarget();
    const RunResult probe = runProgram(RunRequest{
        .program = "/usr/bin/unshare",
        .arguments = inFakeDev("/bin/true"),
        .environment = {{"PATH", "/usr/bin:/bin"}, {"FAKE_DEV", fakeDev().string()}},
        .input = {},
        .working_directory = {},
        .time_limit = std::chrono::seconds(20),
    });
    if (probe.exit_status == 0) return "";
    std::string errors = probe.errors;
    while (!errors.empty() && errors.back() == '\n') errors.pop_back();
    return "status " + std::to_string(probe.exit_status) + ": " + errors;
  }

  void makeNullTarget() const {
    std::FILE* null_target = std::fopen((fakeDev() / "null").c_str(), "w");
    if (null_target != nullptr) std::fclose(null_target);
  }

  // The guard's run with keys on standard input, its /dev the stand-in folder.
  RunResult runLogged(const std::string& keys) {
    makeNullTarget();
    RunRequest request = this->request(keys);
    request.arguments = inFakeDev(VESTOGATE_PATH);
    request.program = "/usr/bin/unshare";
    request.environment["FAKE_DEV"] = fakeDev().string();
    request.time_limit = std::chrono::seconds(20);
    return runProgram(request);
  }
};

TEST_F(GuardJournal, EachAttemptIsLoggedByItsNumberAndNeverByWhatWasTyped) {
  writeTable(record("ABC") + record("SECRET8X"));
  struct Case {
    const char* name;
    std::string keys;
    int status;
    std::vector<std::pair<int, std::string>> logged;  // level, text
  };
  const std::vector<Case> cases = {
      {"let in at once", "ABC\r", 0, {{LOG_NOTICE, "attempt 1 of 3 accepted: the user is let in"}}},
      {"let in at the third attempt", "QWERTY\rabc\rSECRET8X", 0,
       {{LOG_WARNING, "attempt 1 of 3 refused: no stored password matches"},
        {LOG_WARNING, "attempt 2 of 3 refused: no stored password matches"},
        {LOG_NOTICE, "attempt 3 of 3 accepted: the user is let in"}}},
      {"denied", "QWERTY\rSECRET8\rABCD\r", kExitRestart,
       {{LOG_WARNING, "attempt 1 of 3 refused: no stored password matches"},
        {LOG_WARNING, "attempt 2 of 3 refused: no stored password matches"},
        {LOG_WARNING, "attempt 3 of 3 refused: no stored password matches"},
        {LOG_ALERT, "access denied after 3 refused entries: the machine restarts"}}},
  };
  for (const Case& run_case : cases) {
    SCOPED_TRACE(run_case.name);
    fs::remove(socketPath());
    LogSocketStandIn log(socketPath());
    ASSERT_TRUE(log.bound()) << socketPath();
    const RunResult run = runLogged(run_case.keys);
    ASSERT_EQ(run.exit_status, run_case.status) << run.errors;

    const std::vector<std::string> messages = log.messages();
    ASSERT_EQ(messages.size(), run_case.logged.size());
    for (std::size_t index = 0; index < messages.size(); ++index) {
      EXPECT_EQ(messages[index].rfind(priority(run_case.logged[index].first), 0), 0u)
          << messages[index];
      EXPECT_NE(messages[index].find(" vestogate["), std::string::npos) << messages[index];
      EXPECT_EQ(textOf(messages[index]), run_case.logged[index].second);
    }
    // Neither a typed entry nor a stored password, in any case of letters.
    for (const std::string& message : messages) {
      std::string upper = message;
      for (char& letter : upper) letter = static_cast<char>(std::toupper(letter));
      for (const char* secret : {"QWERTY", "ABC", "SECRET", "ABCD"}) {
        EXPECT_EQ(upper.find(secret), std::string::npos) << secret << " in: " << message;
      }
    }
  }
}

TEST_F(GuardJournal, TheEndsWithoutAPasswordCheckAreLoggedToo) {
  struct Case {
    const char* name;
    bool table_is_a_folder;  // no table at all otherwise
    int status;
    int level;
    std::string text;
  };
  const Case cases[] = {
      {"no table", false, 0, LOG_WARNING,
       "no password table found: the user is let in without a password"},
      {"a table that cannot be opened", true, kExitTableNotOpened, LOG_ERR,
       "the password table cannot be opened for update: the guard ends with 99"},
  };
  for (const Case& run_case : cases) {
    SCOPED_TRACE(run_case.name);
    fs::remove_all(tablePath());
    if (run_case.table_is_a_folder) fs::create_directories(tablePath());
    fs::remove(socketPath());
    LogSocketStandIn log(socketPath());
    ASSERT_TRUE(log.bound());
    const RunResult run = runLogged("x");
    ASSERT_EQ(run.exit_status, run_case.status) << run.errors;
    const std::vector<std::string> messages = log.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind(priority(run_case.level), 0), 0u) << messages[0];
    EXPECT_EQ(textOf(messages[0]), run_case.text);
  }
}

// A stalled journal: its socket is there but full and never read. Each end comes as it would
// with a journal that reads, the messages lost.
TEST_F(GuardJournal, AFullJournalThatIsNeverReadHoldsUpNoEnd) {
  writeTable(record("ABC"));
  struct Case {
    const char* name;
    std::string keys;
    int status;
  };
  const Case cases[] = {
      {"let in at once", "ABC\r", 0},
      {"let in after a refusal", "QWERTY\rABC\r", 0},
      {"denied, and the restart asked for", "QWERTY\rSECRET8\rABCD\r", kExitRestart},
  };
  for (const Case& run_case : cases) {
    SCOPED_TRACE(run_case.name);
    fs::remove(socketPath());
    LogSocketStandIn log(socketPath());
    ASSERT_TRUE(log.bound());
    ASSERT_TRUE(log.fill());
    const RunResult run = runLogged(run_case.keys);
    EXPECT_FALSE(run.timed_out) << "the guard waited for the journal";
    EXPECT_EQ(run.exit_status, run_case.status) << run.errors;
  }
}

TEST_F(GuardJournal, AFullJournalThatIsNeverReadHoldsUpNoEndSignal) {
  writeTable(record("ABC"));
  LogSocketStandIn log(socketPath());
  ASSERT_TRUE(log.bound());
  ASSERT_TRUE(log.fill());
  makeNullTarget();
  // LiveProcess starts a program without arguments: a script of the test's brings the namespace.
  const fs::path start = folder_.path() / "start-in-namespace";
  std::string script = "#!/bin/sh\nexec /usr/bin/unshare";
  for (const std::string& argument : inFakeDev(VESTOGATE_PATH)) script += " '" + argument + "'";
  writeFile(start, script + "\n");
  fs::permissions(start, fs::perms::owner_all);
  RunRequest request = this->request("");
  request.environment["FAKE_DEV"] = fakeDev().string();
  const fs::path output = folder_.path() / "output";
  fs::create_directories(output);
  testing::LiveProcess guard(start, request.environment, output, request.working_directory);

  // A refusal is logged before its bell: the bell shows the guard went past the full journal.
  guard.type("QWERTY\r");
  bool rang = false;
  for (int tries = 0; tries < 200 && !rang; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    rang = guard.output().find('\a') != std::string::npos;
  }
  EXPECT_TRUE(rang) << "no bell after the refusal: " << guard.errors();
  guard.signal(SIGTERM);
  const testing::LiveProcess::End end = guard.waitForEnd(std::chrono::seconds(10));
  EXPECT_FALSE(end.timed_out) << "SIGTERM waited behind the journal";
  EXPECT_EQ(end.end_signal, SIGTERM) << "status " << end.exit_status << ": " << guard.errors();
}

}  // namespace
}  // namespace vesto::guard_test
