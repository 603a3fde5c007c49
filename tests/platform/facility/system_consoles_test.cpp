// The terminals held for the kernel's consoles and the settings' additions, and the plain traits
// of a serial line.
#include "platform/facility/system_consoles.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/screen/framebuffer.h"
#include "platform/screen/text_screen.h"

namespace vesto {
namespace {

using Paths = std::vector<std::filesystem::path>;
using Words = std::vector<std::string>;

TEST(ConsoleTerminals, TheKernelsConsolesLessVirtualTerminalsAndSkippedOnesThenTheAdded) {
  struct Case {
    const char* name;
    std::string active;
    Words skipped;
    Paths added;
    Paths held;
  };
  const Case cases[] = {
      {"a serial-only machine", "ttyS0\n", {}, {}, {"/dev/ttyS0"}},
      {"the virtual terminal is held by the guard's own display", "ttyS0 tty0\n", {}, {},
       {"/dev/ttyS0"}},
      {"a numbered virtual terminal too", "tty1 ttyS0", {}, {}, {"/dev/ttyS0"}},
      {"only virtual terminals", "tty0\n", {}, {}, {}},
      {"nothing active", "", {}, {}, {}},
      {"several serial lines and a hypervisor console", "ttyS0 ttyS1 hvc0\n", {}, {},
       {"/dev/ttyS0", "/dev/ttyS1", "/dev/hvc0"}},
      {"a skipped line", "ttyS0 ttyS1 tty0\n", {"ttyS1"}, {}, {"/dev/ttyS0"}},
      {"every line skipped", "ttyS0\n", {"ttyS0"}, {}, {}},
      {"a word that is no device name is ignored", "../etc/x ttyS0", {}, {}, {"/dev/ttyS0"}},
      {"ttyS is no virtual terminal", "ttyS tty", {}, {}, {"/dev/ttyS", "/dev/tty"}},
      {"each once", "ttyS0 ttyS0", {}, {"/dev/ttyS0"}, {"/dev/ttyS0"}},
      {"added after the kernel's", "ttyS0", {}, {"/dev/pts/7"}, {"/dev/ttyS0", "/dev/pts/7"}},
      {"added and skipped by the name under /dev", "", {"pts/7"}, {"/dev/pts/7", "/dev/pts/8"},
       {"/dev/pts/8"}},
      {"added and skipped by path", "", {"/srv/line"}, {"/srv/line"}, {}},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    EXPECT_EQ(consoleTerminals(test_case.active, test_case.skipped, test_case.added),
              test_case.held);
  }
}

TEST(SerialLineTraits, AreThePlainestATerminalShows) {
  const TerminalTraits traits = serialLineTraits();
  EXPECT_EQ(traits.colours, ColourDepth::Ansi16);
  EXPECT_FALSE(traits.sextants);
  EXPECT_FALSE(traits.quadrants);
  EXPECT_FALSE(traits.linux_console);
  EXPECT_EQ(traits.sequences, TerminalSequences{}) << "none of the sequences that save bytes";
}

TEST(OpenConsoleTerminal, ATerminalThatCannotBeHeldIsOneLine) {
  struct Case {
    const char* path;
    std::string problem;
  };
  const Case cases[] = {
      {"/nonexistent/ttyS9", "cannot open /nonexistent/ttyS9: No such file or directory"},
      {"/dev/null", "/dev/null is not a terminal"},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.path);
    auto opened = openConsoleTerminal(test_case.path, "vt220");
    ASSERT_TRUE(std::holds_alternative<std::string>(opened));
    EXPECT_EQ(std::get<std::string>(opened), test_case.problem);
  }
}

// A serial line set to a size too small for the screen (stty rows 24) is drawn on from its top
// left, never waited on: a wait there would hold the guard up on every other console too. The
// display runs in a child, so that a wait ends in a kill instead of a hung test.
TEST(OpenConsoleTerminal, ALineTooSmallIsDrawnOnNotWaitedFor) {
  int master = -1, slave = -1;
  winsize small{.ws_row = 24, .ws_col = 80, .ws_xpixel = 0, .ws_ypixel = 0};
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, &small), 0);
  const std::string path = ::ttyname(slave);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(master);
    auto opened = openConsoleTerminal(path, "vt220");
    if (!std::holds_alternative<std::unique_ptr<Display>>(opened)) ::_exit(3);
    Display& display = *std::get<std::unique_ptr<Display>>(opened);
    Framebuffer graphics;
    graphics.fill(1);
    TextScreen text;
    display.enterMode(VideoMode::Graphics);
    display.present(ScreenView{VideoMode::Graphics, graphics, text});
    ::_exit(0);
  }
  ::close(slave);
  std::string received;
  int status = -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd readable{.fd = master, .events = POLLIN, .revents = 0};
    if (::poll(&readable, 1, 50) > 0) {
      char buffer[8192];
      const ssize_t got = ::read(master, buffer, sizeof buffer);
      if (got > 0) received.append(buffer, static_cast<std::size_t>(got));
    }
    if (::waitpid(child, &status, WNOHANG) == child) break;
  }
  if (::waitpid(child, &status, WNOHANG) == 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    ADD_FAILURE() << "the display waited on the small line";
  }
  ::close(master);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(received.find("Enlarge the terminal"), std::string::npos) << received;
  EXPECT_NE(received.find("\x1b[2J"), std::string::npos) << "no frame was drawn";
}

// In the start mode (the guard's notice when there is no table: "HIT ANY KEY") the line stays raw
// between waits, so a key typed there wakes a wait on all consoles at once, without Enter; the
// end gives the settings back.
TEST(OpenConsoleTerminal, TheLineStaysRawInTheStartModeUntilTheEnd) {
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  auto opened = openConsoleTerminal(::ttyname(slave), "vt220");
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<Display>>(opened));
  Display& display = *std::get<std::unique_ptr<Display>>(opened);
  auto canonical = [slave] {
    termios settings{};
    EXPECT_EQ(::tcgetattr(slave, &settings), 0);
    return (settings.c_lflag & ICANON) != 0;
  };
  Framebuffer graphics;
  TextScreen text;
  const ScreenView view{VideoMode::Start, graphics, text};
  EXPECT_TRUE(canonical()) << "nothing changes before the first wait";
  EXPECT_EQ(display.nextInput(InputWait::Poll).kind, InputKind::None);
  EXPECT_FALSE(canonical()) << "raw after a wait in the start mode";
  ASSERT_EQ(::write(master, "k", 1), 1);
  pollfd readable{.fd = display.inputWaitPoint().fd, .events = POLLIN, .revents = 0};
  EXPECT_EQ(::poll(&readable, 1, 5000), 1) << "a key without Enter is readable";
  const InputEvent key = display.nextInput(InputWait::Poll);
  EXPECT_EQ(key.kind, InputKind::Key);
  EXPECT_EQ(key.key.character, 'k');
  display.endRun(RunEnd::Exit, view);
  EXPECT_TRUE(canonical()) << "given back as it was";
  ::close(master);
  ::close(slave);
}

}  // namespace
}  // namespace vesto
