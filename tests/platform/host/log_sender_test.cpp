// The guard's syslog sender: the datagram journald reads, and every journal that cannot take one
// at once (stalled and full, missing, or something else planted at its path) answered with
// "not sent" straight away. Each send runs in a child with an alarm, so a sender that waits is
// reported as hung instead of hanging the test.
#include "platform/host/log_sender.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <string>

#include "tests/support/log_socket_stand_in.h"
#include "tests/support/process_runner.h"

namespace vesto {
namespace {

namespace fs = std::filesystem;
using testing::LogSocketStandIn;

constexpr int kHangSeconds = 5;  // a watchdog only: a send returns at once or it is a fault
constexpr const char* kText = "attempt 1 of 3 refused: no stored password matches";

// How the child that ran `body` ended: its exit status, or "hung" when the alarm ended it.
std::string inWatchedChild(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child < 0) return "fork failed";
  if (child == 0) {
    ::signal(SIGALRM, SIG_DFL);
    ::signal(SIGPIPE, SIG_DFL);
    ::alarm(kHangSeconds);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFSIGNALED(status)) {
    return WTERMSIG(status) == SIGALRM ? "hung" : "ended by signal " + std::to_string(WTERMSIG(status));
  }
  return "exit " + std::to_string(WEXITSTATUS(status));
}

constexpr int kNotSent = 0;
constexpr int kSent = 1;
int deliveryStatus(LogDelivery delivery) { return delivery == LogDelivery::Sent ? kSent : kNotSent; }

TEST(LogDatagram, IsWhatSyslogWritesWithTheDayPaddedByASpace) {
  struct Case {
    int month, day, hour, minute, second, priority;
    pid_t pid;
    const char* expected;
  };
  const Case cases[] = {
      {0, 2, 3, 4, 5, LOG_AUTHPRIV | LOG_WARNING, 42,
       "<84>Jan  2 03:04:05 vestogate[42]: attempt 1 of 3 refused: no stored password matches"},
      {11, 31, 23, 59, 59, LOG_AUTHPRIV | LOG_ALERT, 1,
       "<81>Dec 31 23:59:59 vestogate[1]: attempt 1 of 3 refused: no stored password matches"},
      {8, 10, 0, 0, 0, LOG_AUTHPRIV | LOG_NOTICE, 4194304,
       "<85>Sep 10 00:00:00 vestogate[4194304]: attempt 1 of 3 refused: no stored password matches"},
  };
  for (const Case& c : cases) {
    std::tm when{};
    when.tm_mon = c.month;
    when.tm_mday = c.day;
    when.tm_hour = c.hour;
    when.tm_min = c.minute;
    when.tm_sec = c.second;
    EXPECT_EQ(logDatagram(c.priority, when, "vestogate", c.pid, kText), c.expected);
  }
}

class LogSenderTest : public ::testing::Test {
 protected:
  fs::path at(const char* name) const { return folder_.path() / name; }
  testing::TemporaryFolder folder_;
};

TEST_F(LogSenderTest, AReadJournalGetsOneDatagramPerMessageTaggedWithTheGuardsPid) {
  LogSocketStandIn journal(at("log"));
  ASSERT_TRUE(journal.bound());
  LogSender sender(at("log").string(), "vestogate");
  EXPECT_EQ(sender.send(LOG_AUTHPRIV | LOG_NOTICE, kText), LogDelivery::Sent);
  EXPECT_EQ(sender.send(LOG_AUTHPRIV | LOG_ALERT, "second"), LogDelivery::Sent);
  const auto messages = journal.messages();
  ASSERT_EQ(messages.size(), 2u);
  const std::string pid = std::to_string(::getpid());
  EXPECT_TRUE(std::regex_match(
      messages[0], std::regex("<85>[A-Z][a-z]{2} [ 123][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] "
                              "vestogate\\[" + pid + "\\]: " + kText)))
      << messages[0];
  EXPECT_TRUE(std::regex_search(messages[1], std::regex("^<81>.* vestogate\\[" + pid + "\\]: second$")))
      << messages[1];
}

// What a journal's path may hold when the journal cannot take a message: each made in `folder`
// at "log", with whatever must stay alive meanwhile kept in `kept`.
struct Planted {
  const char* name;
  std::function<void(const fs::path& folder, std::vector<std::shared_ptr<void>>& kept)> make;
};

std::shared_ptr<void> fullJournal(const fs::path& path) {
  auto journal = std::make_shared<LogSocketStandIn>(path);
  EXPECT_TRUE(journal->bound()) << path;
  EXPECT_TRUE(journal->fill()) << "the stand-in's queue never filled";
  return journal;
}

std::shared_ptr<void> listeningStreamSocket(const fs::path& path) {
  const int stream = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  EXPECT_EQ(::bind(stream, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
  EXPECT_EQ(::listen(stream, 1), 0);
  return std::shared_ptr<void>(nullptr, [stream](void*) { ::close(stream); });
}

// A FIFO with a reader that never reads, so that a write would be taken: none must come.
std::shared_ptr<void> heldFifo(const fs::path& path) {
  EXPECT_EQ(::mkfifo(path.c_str(), 0666), 0);
  const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  EXPECT_GE(reader, 0);
  return std::shared_ptr<void>(nullptr, [reader](void*) {
    char byte;
    EXPECT_LT(::read(reader, &byte, 1), 1) << "the sender wrote into the FIFO";
    ::close(reader);
  });
}

const std::vector<Planted>& plantedJournals() {
  static const std::vector<Planted> planted = {
      {"nothing", [](const fs::path&, auto&) {}},
      {"a datagram socket nobody reads, full",
       [](const fs::path& folder, auto& kept) { kept.push_back(fullJournal(folder / "log")); }},
      {"a symlink to a full socket elsewhere",
       [](const fs::path& folder, auto& kept) {
         kept.push_back(fullJournal(folder / "elsewhere"));
         fs::create_symlink(folder / "elsewhere", folder / "log");
       }},
      {"a socket left behind by a journal that has gone",
       [](const fs::path& folder, auto&) { LogSocketStandIn gone(folder / "log"); }},
      {"a listening stream socket nobody accepts on",
       [](const fs::path& folder, auto& kept) {
         kept.push_back(listeningStreamSocket(folder / "log"));
       }},
      {"a FIFO without a reader",
       [](const fs::path& folder, auto&) { EXPECT_EQ(::mkfifo((folder / "log").c_str(), 0666), 0); }},
      {"a FIFO with a reader that never reads",
       [](const fs::path& folder, auto& kept) { kept.push_back(heldFifo(folder / "log")); }},
      {"a symlink to a FIFO",
       [](const fs::path& folder, auto&) {
         EXPECT_EQ(::mkfifo((folder / "fifo").c_str(), 0666), 0);
         fs::create_symlink(folder / "fifo", folder / "log");
       }},
      {"a regular file",
       [](const fs::path& folder, auto&) { std::fclose(std::fopen((folder / "log").c_str(), "w")); }},
      {"a folder", [](const fs::path& folder, auto&) { fs::create_directory(folder / "log"); }},
      {"a dangling symlink",
       [](const fs::path& folder, auto&) { fs::create_symlink(folder / "nowhere", folder / "log"); }},
  };
  return planted;
}

TEST_F(LogSenderTest, AJournalThatCannotTakeTheMessageAtOnceGetsNothingAndHoldsNoOne) {
  for (const Planted& planted : plantedJournals()) {
    SCOPED_TRACE(planted.name);
    const fs::path folder = folder_.path() / std::to_string(&planted - plantedJournals().data());
    fs::create_directory(folder);
    std::vector<std::shared_ptr<void>> kept;
    planted.make(folder, kept);
    const std::string path = (folder / "log").string();
    // Twice: a first message lost leaves nothing in the way of the next.
    EXPECT_EQ(inWatchedChild([&] {
                LogSender sender(path, "vestogate");
                const int first = deliveryStatus(sender.send(LOG_AUTHPRIV | LOG_NOTICE, kText));
                const int second = deliveryStatus(sender.send(LOG_AUTHPRIV | LOG_ALERT, kText));
                return first == kNotSent && second == kNotSent ? 0 : 10 + first * 2 + second;
              }),
              "exit 0");
    if (fs::is_regular_file(folder / "log")) {
      EXPECT_EQ(fs::file_size(folder / "log"), 0u) << "the sender wrote into the file";
    }
  }
}

TEST_F(LogSenderTest, AJournalThatComesBackGetsTheMessagesFromThenOn) {
  struct Case {
    const char* name;
    bool late;  // missing at the first message, bound before the second; full and drained otherwise
  };
  for (const Case& c : {Case{"a journal that comes late", true},
                        Case{"a full journal read again", false}}) {
    SCOPED_TRACE(c.name);
    const fs::path path = at(c.late ? "late" : "full");
    std::unique_ptr<LogSocketStandIn> journal;
    if (!c.late) {
      journal = std::make_unique<LogSocketStandIn>(path);
      ASSERT_TRUE(journal->fill());
    }
    // 0: the first lost and the second received; 2: the first sent; 3: the second lost.
    EXPECT_EQ(inWatchedChild([&] {
                LogSender sender(path.string(), "vestogate");
                if (sender.send(LOG_AUTHPRIV | LOG_WARNING, "first") == LogDelivery::Sent) return 2;
                if (c.late) {
                  journal = std::make_unique<LogSocketStandIn>(path);
                } else {
                  static_cast<void>(journal->messages());  // drained
                }
                if (sender.send(LOG_AUTHPRIV | LOG_NOTICE, "second") != LogDelivery::Sent) return 3;
                const auto messages = journal->messages();
                return messages.size() == 1 && messages[0].ends_with("]: second") ? 0 : 4;
              }),
              "exit 0");
  }
}

}  // namespace
}  // namespace vesto
