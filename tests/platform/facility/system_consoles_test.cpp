// The terminals held for the kernel's consoles and the settings' additions, and the plain traits
// of a serial line.
#include "platform/facility/system_consoles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
  EXPECT_FALSE(traits.colour_erase);
  EXPECT_EQ(traits.repeats, Repeats::None);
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

}  // namespace
}  // namespace vesto
