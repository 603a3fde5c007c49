// What the guard tells the system log, read from a stand-in for the log socket: the guard runs in
// a user and mount namespace of its own whose /dev is a temporary folder holding the test's socket
// as "log", so syslog(3) writes to the test and never to this machine's journal.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <syslog.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "guard/login.h"
#include "platform/host/settings.h"
#include "tests/e2e/guard_run.h"

namespace vesto::guard_test {
namespace {

constexpr int kNoNamespace = 77;

// A datagram socket bound at `path`, as journald's /dev/log is.
class LogSocketStandIn {
 public:
  explicit LogSocketStandIn(const fs::path& path) {
    socket_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    bound_ = socket_ >= 0 &&
             ::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  }
  ~LogSocketStandIn() {
    if (socket_ >= 0) ::close(socket_);
  }
  LogSocketStandIn(const LogSocketStandIn&) = delete;
  LogSocketStandIn& operator=(const LogSocketStandIn&) = delete;

  bool bound() const { return bound_; }
  // Every message received so far, as sent: "<priority>timestamp vestogate[pid]: text".
  std::vector<std::string> messages() const {
    std::vector<std::string> received;
    char buffer[2048];
    for (;;) {
      const ssize_t size = ::recv(socket_, buffer, sizeof(buffer), MSG_DONTWAIT);
      if (size < 0) break;
      received.emplace_back(buffer, static_cast<std::size_t>(size));
    }
    return received;
  }

 private:
  int socket_ = -1;
  bool bound_ = false;
};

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
  fs::path fakeDev() const { return folder_.path() / "dev"; }

  // The guard's run with keys on standard input, its /dev the stand-in folder.
  RunResult runLogged(const std::string& keys) {
    { std::FILE* null_target = std::fopen((fakeDev() / "null").c_str(), "w");
      if (null_target != nullptr) std::fclose(null_target); }
    RunRequest request = this->request(keys);
    request.arguments = {"--user", "--map-root-user", "--mount", "--", "/bin/sh", "-c",
                         "mount --bind /dev/null \"$FAKE_DEV/null\" && "
                         "mount --rbind \"$FAKE_DEV\" /dev || exit " +
                             std::to_string(kNoNamespace) + "; exec \"$0\"",
                         VESTOGATE_PATH};
    request.program = "/usr/bin/unshare";
    request.environment["FAKE_DEV"] = fakeDev().string();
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
    const fs::path socket_path = fakeDev() / "log";
    fs::remove(socket_path);
    LogSocketStandIn log(socket_path);
    ASSERT_TRUE(log.bound()) << socket_path;
    const RunResult run = runLogged(run_case.keys);
    if (run.exit_status == kNoNamespace) GTEST_SKIP() << "no user and mount namespace here";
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
    const fs::path socket_path = fakeDev() / "log";
    fs::remove(socket_path);
    LogSocketStandIn log(socket_path);
    ASSERT_TRUE(log.bound());
    const RunResult run = runLogged("x");
    if (run.exit_status == kNoNamespace) GTEST_SKIP() << "no user and mount namespace here";
    ASSERT_EQ(run.exit_status, run_case.status) << run.errors;
    const std::vector<std::string> messages = log.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind(priority(run_case.level), 0), 0u) << messages[0];
    EXPECT_EQ(textOf(messages[0]), run_case.text);
  }
}

}  // namespace
}  // namespace vesto::guard_test
