// The guard held on two terminals at once, as on a machine with a serial console: its own
// terminal (a pty as standard input) and a second pty named by VESTO_CONSOLES_ADDED. Both show
// the panel and every change of it, keys typed on either count, and the three attempts are one
// count across both. A denial ends with status 19 (VESTO_RESTART unset: nothing restarts).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/facility/system_consoles.h"
#include "platform/terminal/terminal_traits.h"
#include "tests/e2e/guard_run.h"
#include "tests/support/model_terminal.h"

namespace vesto::guard_test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// One pty: its master end read into a model terminal of 80 x 25 cells.
struct Pty {
  Pty(const TerminalTraits& traits, bool sized) : model(80, 25, traits) {
    winsize size{};
    if (sized) size = {.ws_row = 25, .ws_col = 80, .ws_xpixel = 0, .ws_ypixel = 0};
    EXPECT_EQ(::openpty(&master, &slave, nullptr, nullptr, &size), 0);
    path = ::ttyname(slave);
  }
  ~Pty() {
    if (master >= 0) ::close(master);
    if (slave >= 0) ::close(slave);
  }
  void type(const std::string& keys) const {
    ASSERT_EQ(::write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  // The text of `count` cells of row `row`, column `column` (1-based).
  std::string textAt(int row, int column, int count) const {
    std::string text;
    for (int index = 0; index < count; ++index) {
      const char32_t symbol = model.at(row - 1, column - 1 + index).symbol;
      text += symbol < 0x80 ? static_cast<char>(symbol) : '#';
    }
    return text;
  }
  int cellsDrawn() const {
    int drawn = 0;
    for (int row = 0; row < 25; ++row) {
      for (int column = 0; column < 80; ++column) {
        if (!(model.at(row, column) == TermCell{})) ++drawn;
      }
    }
    return drawn;
  }
  std::vector<TermCell> cells() const {
    std::vector<TermCell> all;
    for (int row = 0; row < 25; ++row) {
      for (int column = 0; column < 80; ++column) all.push_back(model.at(row, column));
    }
    return all;
  }

  int master = -1, slave = -1;
  std::string path;
  testing::ModelTerminal model;
  Clock::time_point last_bytes_at = Clock::now();
};

const TerminalTraits kXtermTraits =
    traitsFromEnvironment([](const char* name) -> const char* {
      return std::string_view(name) == "TERM" ? "xterm" : nullptr;
    });

class GuardConsoles : public GuardRun {
 protected:
  GuardConsoles() : own_(kXtermTraits, true), serial_(serialLineTraits(), false) {}
  ~GuardConsoles() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  void start() {
    std::vector<std::string> environment = {
        "PATH=/usr/bin:/bin", "HOME=" + folder_.path().string(), "TERM=xterm",
        "VESTO_VIDEO=terminal", "VESTO_DRIVE_C=" + driveC().string(), "VESTO_DELAY_NS=0",
        "VESTO_CONSOLES_ADDED=" + serial_.path, "VESTO_SERIAL_TERM=vt220"};
    std::vector<char*> pointers;
    for (std::string& entry : environment) pointers.push_back(entry.data());
    pointers.push_back(nullptr);
    const std::string start_directory = startDirectory().string();
    pid_ = ::fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      ::setsid();
      ::ioctl(own_.slave, TIOCSCTTY, 0);
      for (int fd = 0; fd <= 2; ++fd) ::dup2(own_.slave, fd);
      // The guard opens the second terminal itself, and holds no master: a closed master is a
      // hang-up.
      for (int fd : {own_.slave, own_.master, serial_.master, serial_.slave}) ::close(fd);
      if (::chdir(start_directory.c_str()) != 0) ::_exit(126);
      char* arguments[] = {const_cast<char*>(VESTOGATE_PATH), nullptr};
      ::execve(VESTOGATE_PATH, arguments, pointers.data());
      ::_exit(127);
    }
  }

  // Reads both ptys until `done` holds or the guard ends; false on its end or after a minute.
  bool pumpUntil(const std::function<bool()>& done) {
    const auto deadline = Clock::now() + 60s;
    while (Clock::now() < deadline) {
      if (done()) return true;
      if (ended_) return false;
      // A closed master (-1) is not watched.
      pollfd fds[] = {{own_.master, POLLIN, 0}, {serial_.master, POLLIN, 0}};
      ::poll(fds, 2, 20);
      Pty* ptys[] = {&own_, &serial_};
      for (int index = 0; index < 2; ++index) {
        if ((fds[index].revents & POLLIN) == 0) continue;
        char buffer[8192];
        const ssize_t got = ::read(ptys[index]->master, buffer, sizeof buffer);
        if (got > 0) {
          ptys[index]->model.play(std::string_view(buffer, static_cast<std::size_t>(got)));
          ptys[index]->last_bytes_at = Clock::now();
        }
      }
      int status = 0;
      if (!ended_ && ::waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = true;
        status_ = status;
        pid_ = -1;
      }
    }
    return false;
  }
  bool quietFor(std::chrono::milliseconds length) const {
    const auto now = Clock::now();
    return now - own_.last_bytes_at > length && now - serial_.last_bytes_at > length;
  }
  // Both ptys show the panel, drawn whole.
  void waitForThePanel() {
    ASSERT_TRUE(pumpUntil([this] {
      return own_.cellsDrawn() > 200 && serial_.cellsDrawn() > 200 && quietFor(300ms);
    })) << "the panel never came on both terminals";
  }
  void waitForWarning(int attempts_left) {
    const std::string warning =
        "WARNING: INVALID PASSWORD { " + std::to_string(attempts_left) + " attempt(s) left }";
    ASSERT_TRUE(pumpUntil([&] {
      return own_.textAt(23, 18, 47) == warning && serial_.textAt(23, 18, 47) == warning;
    })) << "both terminals should show \"" << warning << "\"; own: \"" << own_.textAt(23, 18, 47)
        << "\", serial: \"" << serial_.textAt(23, 18, 47) << "\"";
  }
  int exitStatus() {
    pumpUntil([] { return false; });
    EXPECT_TRUE(ended_) << "the guard did not end";
    return ended_ && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }

  Pty own_;
  Pty serial_;
  pid_t pid_ = -1;
  bool ended_ = false;
  int status_ = 0;
};

TEST_F(GuardConsoles, APasswordTypedPartlyOnEachTerminalLetsInAndBothAreGivenBack) {
  writeTable(record("ABC"));
  start();
  waitForThePanel();
  const std::vector<TermCell> before = serial_.cells();
  own_.type("AB");
  // The second terminal shows the two entry cells lit on the first.
  ASSERT_TRUE(pumpUntil([&] { return serial_.cells() != before && quietFor(300ms); }))
      << "the second terminal never showed the keys typed on the first";
  serial_.type("C\r");
  EXPECT_EQ(exitStatus(), 0);
  EXPECT_EQ(serial_.model.problems(), std::vector<std::string>{})
      << "the second terminal gets only what a plain terminal knows";
  termios settings{};
  ASSERT_EQ(::tcgetattr(serial_.slave, &settings), 0);
  EXPECT_NE(settings.c_lflag & ICANON, 0u) << "the second terminal is given back as it was";
  EXPECT_NE(settings.c_lflag & ECHO, 0u);
}

TEST_F(GuardConsoles, TheThreeAttemptsAreOneCountAcrossBothTerminals) {
  writeTable(record("ABC"));
  start();
  waitForThePanel();
  own_.type("X\r");
  waitForWarning(2);
  own_.type("Y\r");
  waitForWarning(1);
  serial_.type("Z\r");
  EXPECT_EQ(exitStatus(), 19) << "the denial, without a restart";
}

TEST_F(GuardConsoles, ASecondTerminalThatHangsUpIsLeftOutAndTheFirstGoesOn) {
  writeTable(record("ABC"));
  start();
  waitForThePanel();
  ::close(serial_.master);  // the line's far end is gone: its reads end, its writes fail
  serial_.master = -1;
  ::close(serial_.slave);
  serial_.slave = -1;
  // Nothing typed meanwhile: the guard's wait wakes on the hang-up alone and finds it.
  const auto hung_up_at = Clock::now();
  pumpUntil([&] { return Clock::now() - hung_up_at > 500ms; });
  own_.type("X\r");
  ASSERT_TRUE(pumpUntil([this] {
    return own_.textAt(23, 18, 26) == "WARNING: INVALID PASSWORD ";
  })) << "the guard should go on on its own terminal";
  own_.type("ABC\r");
  EXPECT_EQ(exitStatus(), 0);
}

TEST_F(GuardConsoles, AConsoleThatCannotBeHeldIsPassedOverWithOneLine) {
  writeTable(record("ABC"));
  RunRequest asked = request("ABC\r");
  asked.environment["VESTO_CONSOLES_ADDED"] = "/nonexistent/ttyS9";
  const RunResult result = runProgram(asked);
  EXPECT_EQ(result.exit_status, 0) << result.errors;
  EXPECT_NE(result.errors.find("vestogate: console /nonexistent/ttyS9 passed over: cannot open "
                               "/nonexistent/ttyS9: No such file or directory\n"),
            std::string::npos)
      << result.errors;
}

}  // namespace
}  // namespace vesto::guard_test
