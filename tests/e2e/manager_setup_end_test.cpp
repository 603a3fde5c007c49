// The first-time setup ended by what nobody meant as its end: Ctrl-C, the end of the input,
// SIGTERM, a hang-up, the terminal closed under it. Before a row is finished such an end leaves no
// table (an empty one would refuse every entry at the guard); the rows finished before it stay.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>

#include "tests/e2e/manager_harness.h"
#include "tests/support/live_process.h"

namespace vesto::manager_e2e {
namespace {

using namespace std::chrono_literals;
using testing::LiveProcess;

const std::string kOneRecord = "ABC      ";

class ManagerSetupEnd : public ManagerRun {
 protected:
  // The table as the run left it, or nullopt when there is none.
  std::optional<std::string> tableLeft() const {
    if (!fs::exists(tablePath())) return std::nullopt;
    return table();
  }
  static std::string shown(const std::optional<std::string>& bytes) {
    return bytes ? "\"" + *bytes + "\"" : "no table";
  }

  std::map<std::string, std::string> environment() const {
    return {{"PATH", "/usr/bin:/bin"},
            {"HOME", folder_.path().string()},
            {"VESTO_VIDEO", "headless"},
            {"VESTO_DRIVE_C", driveC().string()},
            {"VESTO_DELAY_NS", "0"},
            {"VESTO_FRAMES", framesDirectory().string()}};
  }

  // Whether the newest frame shows the setup waiting with `rows_done` rows finished: its heading
  // stands, and the label of the next row with nothing typed behind it.
  bool setupWaitsAfter(int rows_done) const {
    if (!fs::exists(framesDirectory())) return false;
    fs::path newest;
    for (const auto& entry : fs::directory_iterator(framesDirectory())) {
      if (entry.path().extension() == ".png" && entry.path() > newest) newest = entry.path();
    }
    if (newest.empty()) return false;
    const auto png = testing::decodePngFile(newest);
    if (!png) return false;
    const TextScreen text(*testing::screenOf(*png));
    const int row = rows_done + 10;
    return text.at(8, 25, 13) == "NEW PASSWORDS" &&
           text.at(row, 25, 8) == std::to_string(rows_done + 1) + ")      ";
  }

  // Starts the manager and types `keys`, then waits until the setup waits for the first key of
  // the row after `rows_done` finished ones.
  std::unique_ptr<LiveProcess> startInSetup(const std::string& keys, int rows_done) {
    auto manager = std::make_unique<LiveProcess>(VESTOADM_PATH, environment(), folder_.path(),
                                                 workDirectory());
    manager->type(keys);
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!setupWaitsAfter(rows_done)) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the setup never came to wait after " << rows_done << " rows";
        break;
      }
      std::this_thread::sleep_for(10ms);
    }
    return manager;
  }
};

struct TypedEnd {
  const char* name;
  std::string keys;
  int end_signal;   // 0: ended by exit status 120, the input used up
  std::optional<std::string> table;
};

void PrintTo(const TypedEnd& end, std::ostream* out) { *out << end.name; }

class ManagerSetupTypedEnd : public ManagerSetupEnd, public ::testing::WithParamInterface<TypedEnd> {};

TEST_P(ManagerSetupTypedEnd, LeavesOnlyTheRowsFinished) {
  const TypedEnd& end = GetParam();
  const RunResult run = this->run(end.keys);
  ASSERT_FALSE(run.timed_out);
  if (end.end_signal != 0) {
    EXPECT_EQ(run.end_signal, end.end_signal) << "status " << run.exit_status << " " << run.errors;
  } else {
    EXPECT_EQ(run.exit_status, kExitInputExhausted) << run.errors;
  }
  EXPECT_EQ(shown(tableLeft()), shown(end.table));
}

INSTANTIATE_TEST_SUITE_P(
    Ends, ManagerSetupTypedEnd,
    ::testing::Values(
        TypedEnd{"CtrlCAtTheFirstKey", "\x03", SIGINT, std::nullopt},
        TypedEnd{"CtrlCWithinTheFirstRow", "ab\x03", SIGINT, std::nullopt},
        TypedEnd{"CtrlCAfterARefusedKey", std::string("\0;\x03", 3), SIGINT, std::nullopt},
        TypedEnd{"CtrlCAfterOneRow", "abc\r\x03", SIGINT, kOneRecord},
        TypedEnd{"CtrlCWithinTheSecondRow", "abc\rde\x03", SIGINT, kOneRecord},
        TypedEnd{"InputEndsBeforeAnyKey", "", 0, std::nullopt},
        TypedEnd{"InputEndsWithinTheFirstRow", "ab", 0, std::nullopt},
        TypedEnd{"InputEndsAfterOneRow", "abc\r", 0, kOneRecord},
        // Enter at the first row ends the setup as asked: the empty table it made is kept, and
        // an end at the menu after it is no end of the setup.
        TypedEnd{"CtrlCAtTheMenuAfterEnterFirst", "\r\x03", SIGINT, ""},
        TypedEnd{"InputEndsAtTheMenuAfterEnterFirst", "\r", 0, ""}),
    [](const ::testing::TestParamInfo<TypedEnd>& item) { return std::string(item.param.name); });

TEST_F(ManagerSetupEnd, AnEndSignalBeforeTheFirstRowIsDoneLeavesNoTable) {
  for (const int signal_number : {SIGTERM, SIGHUP}) {
    for (const std::string& keys : {std::string(), std::string("ab")}) {
      SCOPED_TRACE("signal " + std::to_string(signal_number) + " after \"" + keys + "\"");
      fs::remove_all(framesDirectory());
      fs::remove(tablePath());
      auto manager = startInSetup("", 0);
      if (!keys.empty()) {
        manager->type(keys);
        // The echo of the last key typed: it has been read.
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < deadline) {
          const auto frame_count = frames().size();
          if (frame_count > 0 && TextScreen(frames().back()).at(10, 27, 2) == keys) break;
          std::this_thread::sleep_for(10ms);
        }
      }
      manager->signal(signal_number);
      const LiveProcess::End end = manager->waitForEnd(30s);
      ASSERT_FALSE(end.timed_out);
      EXPECT_EQ(end.end_signal, signal_number) << "status " << end.exit_status;
      EXPECT_EQ(shown(tableLeft()), shown(std::nullopt));
    }
  }
}

TEST_F(ManagerSetupEnd, AnEndSignalAfterARowKeepsItsRecord) {
  for (const int signal_number : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE("signal " + std::to_string(signal_number));
    fs::remove_all(framesDirectory());
    fs::remove(tablePath());
    auto manager = startInSetup("abc\r", 1);
    manager->signal(signal_number);
    const LiveProcess::End end = manager->waitForEnd(30s);
    ASSERT_FALSE(end.timed_out);
    EXPECT_EQ(end.end_signal, signal_number) << "status " << end.exit_status;
    EXPECT_EQ(shown(tableLeft()), shown(kOneRecord));
  }
}

// The manager on a terminal of its own (a pseudo-terminal it has as its controlling one), which
// the test closes under it, as a closed terminal window or a dropped connection would.
class ManagerOnClosedTerminal : public ManagerSetupEnd {
 protected:
  void TearDown() override {
    if (master_ >= 0) ::close(master_);
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  void start() {
    std::vector<std::string> settings = {"PATH=/usr/bin:/bin", "HOME=" + folder_.path().string(),
                                         "TERM=xterm", "VESTO_VIDEO=terminal",
                                         "VESTO_DRIVE_C=" + driveC().string(), "VESTO_DELAY_NS=0"};
    for (const std::string& setting : testing::sanitizerSettings({})) settings.push_back(setting);
    std::vector<char*> environment;
    for (auto& setting : settings) environment.push_back(setting.data());
    environment.push_back(nullptr);
    const std::string program = VESTOADM_PATH;
    const std::string directory = workDirectory().string();
    winsize size{.ws_row = 50, .ws_col = 200, .ws_xpixel = 0, .ws_ypixel = 0};
    pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      if (::chdir(directory.c_str()) != 0) ::_exit(127);
      char* arguments[] = {const_cast<char*>(program.c_str()), nullptr};
      ::execve(program.c_str(), arguments, environment.data());
      ::_exit(127);
    }
  }

  // Reads what the terminal was sent until `done` holds for the text in it (the control
  // sequences taken out, a step of one column over a blank read as the blank); false when 30
  // seconds pass first or the terminal closes.
  template <typename Done>
  bool readUntil(Done done) {
    // NUL, which parts printed symbols, is discarded as the terminal does.
    static const std::regex control(
        "\x1b\\[[0-9;?]*[A-Za-z]|\x1b[()][0-9A-Za-z]|\x1b[=>78]|[\\x00]");
    static const std::regex column_forward("\x1b\\[1?C");
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (done(std::regex_replace(std::regex_replace(received_, column_forward, " "), control, "")))
        return true;
      pollfd readable{.fd = master_, .events = POLLIN, .revents = 0};
      if (::poll(&readable, 1, 100) <= 0) continue;
      char bytes[4096];
      const ssize_t got = ::read(master_, bytes, sizeof bytes);
      if (got <= 0) return false;
      received_.append(bytes, static_cast<std::size_t>(got));
    }
    return false;
  }

  // Closes the terminal and waits for the manager's end.
  int closeAndWait() {
    ::close(master_);
    master_ = -1;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the manager outlived its terminal";
        return -1;
      }
      std::this_thread::sleep_for(10ms);
    }
    pid_ = -1;
    return status;
  }

  int master_ = -1;
  pid_t pid_ = -1;
  std::string received_;
};

TEST_F(ManagerOnClosedTerminal, BeforeTheFirstRowIsDoneLeavesNoTable) {
  start();
  ASSERT_TRUE(readUntil([](const std::string& text) {
    return text.find("NEW PASSWORDS") != std::string::npos;
  })) << "the setup never showed its panel";
  const int status = closeAndWait();
  EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 120))
      << "wait status " << status;
  EXPECT_EQ(shown(tableLeft()), shown(std::nullopt));
}

TEST_F(ManagerOnClosedTerminal, AfterARowKeepsItsRecord) {
  start();
  ASSERT_TRUE(readUntil([](const std::string& text) {
    return text.find("NEW PASSWORDS") != std::string::npos;
  }));
  ASSERT_EQ(::write(master_, "abc\r", 4), 4);
  // The record is flushed as its row ends, before the next row's label is drawn.
  readUntil([this](const std::string&) { return tableLeft() == kOneRecord; });
  ASSERT_EQ(shown(tableLeft()), shown(kOneRecord));
  closeAndWait();
  EXPECT_EQ(shown(tableLeft()), shown(kOneRecord));
}

}  // namespace
}  // namespace vesto::manager_e2e

namespace vesto::manager_e2e {
namespace {

// Where the table cannot be created, the first finished row says so (99) and the run leaves no
// file; a run that ends before has nothing to report.
TEST_F(ManagerSetupEnd, ATableThatCannotBeCreatedIsReportedWithTheFirstRow) {
  std::string cannot;
  if (!runUnprivileged(cannot)) GTEST_SKIP() << cannot;
  fs::permissions(workDirectory(), fs::perms::owner_read | fs::perms::owner_exec);
  const RunResult first_row = this->run("abc\r");
  EXPECT_EQ(first_row.exit_status, 99);
  EXPECT_EQ(first_row.errors, "The 'open' function bombed! : Permission denied\n");
  const RunResult no_row = this->run("ab");
  EXPECT_EQ(no_row.exit_status, kExitInputExhausted) << no_row.errors;
  EXPECT_EQ(no_row.errors, "");
  fs::permissions(workDirectory(), fs::perms::owner_all);
  EXPECT_EQ(shown(tableLeft()), shown(std::nullopt));
}

}  // namespace
}  // namespace vesto::manager_e2e
