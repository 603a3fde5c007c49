// The terminal display in a real terminal: the facility probe, or a real program, runs in a
// detached tmux of its own server, keys are typed with send-keys and the screen read back with
// capture-pane, as text with its colours (which capture-pane leaves out for cells that were erased
// rather than written: those read as the pane's own colours). Every way out must leave the
// terminal's settings (stty -g) as they were.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/box_sides.h"
#include "tests/support/live_process.h"
#include "tests/support/model_terminal.h"
#include "tests/support/process_runner.h"

namespace vesto {
namespace {

using testing::RunRequest;
using testing::RunResult;
using testing::TemporaryFolder;
using testing::readFile;
namespace fs = std::filesystem;

constexpr int kDefaultColour = -1;
constexpr int kRgb = 0x1000000;  // a 24-bit colour: kRgb | 0xRRGGBB

// What the palette's index looks like in 16 ANSI colours (blue and red swap places).
int ansi(int ega) { return (ega & 8) | ((ega & 1) << 2) | (ega & 2) | ((ega & 4) >> 2); }

struct Cell {
  std::string character = " ";
  int foreground = kDefaultColour;
  int background = kDefaultColour;
};

// The pane as capture-pane -e gives it: characters with their colours.
class PaneScreen {
 public:
  explicit PaneScreen(const std::string& captured) {
    int foreground = kDefaultColour, background = kDefaultColour;
    rows_.emplace_back();
    for (std::size_t at = 0; at < captured.size();) {
      const char byte = captured[at];
      if (byte == '\n') {
        rows_.emplace_back();
        ++at;
      } else if (byte == '\x1b' && at + 1 < captured.size() && captured[at + 1] == '[') {
        const std::size_t end = captured.find_first_of("@ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                       "abcdefghijklmnopqrstuvwxyz", at + 2);
        if (end == std::string::npos) break;
        if (captured[end] == 'm') {
          applySgr(captured.substr(at + 2, end - at - 2), foreground, background);
        }
        at = end + 1;
      } else {
        std::size_t length = 1;
        const auto lead = static_cast<unsigned char>(byte);
        if (lead >= 0xF0) {
          length = 4;
        } else if (lead >= 0xE0) {
          length = 3;
        } else if (lead >= 0xC0) {
          length = 2;
        }
        rows_.back().push_back({captured.substr(at, length), foreground, background});
        at += length;
      }
    }
  }

  // 1-based, as the programs count.
  Cell at(int row, int column) const {
    const auto r = static_cast<std::size_t>(row - 1), c = static_cast<std::size_t>(column - 1);
    if (r >= rows_.size() || c >= rows_[r].size()) return {};
    return rows_[r][c];
  }
  std::string text(int row, int column, std::size_t length) const {
    std::string result;
    for (std::size_t i = 0; i < length; ++i) {
      result += at(row, column + static_cast<int>(i)).character;
    }
    return result;
  }
  std::string row(int row) const { return text(row, 1, 80); }
  std::size_t rowCount() const { return rows_.size(); }
  std::size_t width(int row) const {
    return static_cast<std::size_t>(row - 1) < rows_.size() ? rows_[static_cast<std::size_t>(row - 1)].size() : 0;
  }

 private:
  static void applySgr(const std::string& parameters, int& foreground, int& background) {
    std::vector<int> numbers;
    std::size_t start = 0;
    for (;;) {
      const std::size_t end = parameters.find(';', start);
      const std::string part = parameters.substr(start, end - start);
      numbers.push_back(part.empty() ? 0 : std::stoi(part));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    for (std::size_t i = 0; i < numbers.size(); ++i) {
      const int n = numbers[i];
      if (n == 0) {
        foreground = background = kDefaultColour;
      } else if (n >= 30 && n <= 37) {
        foreground = n - 30;
      } else if (n >= 90 && n <= 97) {
        foreground = n - 90 + 8;
      } else if (n >= 40 && n <= 47) {
        background = n - 40;
      } else if (n >= 100 && n <= 107) {
        background = n - 100 + 8;
      } else if (n == 39) {
        foreground = kDefaultColour;
      } else if (n == 49) {
        background = kDefaultColour;
      } else if ((n == 38 || n == 48) && i + 1 < numbers.size()) {
        int colour = kDefaultColour;
        if (numbers[i + 1] == 5 && i + 2 < numbers.size()) {
          colour = numbers[i + 2];
          i += 2;
        } else if (numbers[i + 1] == 2 && i + 4 < numbers.size()) {
          colour = kRgb | (numbers[i + 2] << 16) | (numbers[i + 3] << 8) | numbers[i + 4];
          i += 4;
        }
        (n == 38 ? foreground : background) = colour;
      }
    }
  }

  std::vector<std::vector<Cell>> rows_;
};

std::string trimmedRight(std::string text) {
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// A program for the pane: its path and arguments, and what is made in its drive C (the probe's
// folder) before it starts; it runs in drive C's `directory`.
struct PaneProgram {
  std::string path;
  std::string arguments;
  std::string directory;
  std::function<void(const fs::path& drive_c)> prepare;
};

// One tmux server of our own, with one pane that runs a program (the facility probe, unless
// another is named) through a small script: the script notes the terminal's settings before and
// after the program and its exit status.
class TmuxProbe {
 public:
  TmuxProbe(const std::string& scenario, int columns, int rows,
            std::map<std::string, std::string> environment = {})
      : TmuxProbe(PaneProgram{FACILITY_PROBE_PATH, scenario, "", {}}, columns, rows,
                  std::move(environment)) {}
  // `environment` adds to the program's (VESTO_VIDEO is terminal unless it says otherwise; an
  // empty value leaves a variable unset). Without `alternate_screen` the pane is a terminal that
  // has none (as the Linux console). `options` are the server's, name and value in turn.
  TmuxProbe(const PaneProgram& program, int columns, int rows,
            std::map<std::string, std::string> environment = {}, bool alternate_screen = true,
            const std::vector<std::string>& options = {})
      : server_("vesto-test-" + std::to_string(::getpid()) + "-" + std::to_string(++count_)) {
    environment.try_emplace("TERM", "$TERM");
    environment.try_emplace("VESTO_VIDEO", "terminal");
    std::string assignments;
    for (const auto& [name, value] : environment) {
      if (!value.empty()) assignments += " " + name + "=\"" + value + "\"";  // empty: unset
    }
    // A sanitizer build reports as the test run asks (and takes a preloaded library after it).
    for (const std::string& setting : testing::sanitizerSettings(environment)) {
      const std::size_t equals = setting.find('=');
      assignments.append(" ").append(setting, 0, equals).append("=\"");
      assignments.append(setting, equals + 1).append("\"");
    }
    const fs::path script = folder_.path() / "run.sh";
    const std::string dir = folder_.path().string();
    if (program.prepare) program.prepare(folder_.path());
    std::ofstream(script) << "#!/bin/sh\n"
                          << "stty -g > '" << dir << "/before'\n"
                          << "cd '" << (folder_.path() / program.directory).string() << "'\n"
                          << "env -i PATH=/usr/bin:/bin HOME='" << dir << "'"
                          << " VESTO_DRIVE_C='" << dir << "' VESTO_DELAY_NS=0" << assignments
                          << " '" << program.path << "' " << program.arguments << "\n"
                          << "status=$?\n"
                          << "stty -g > '" << dir << "/after'\n"
                          << "echo $status > '" << dir << "/status'\n"
                          << "echo status=$status\n"
                          << "exec sleep 600\n";
    fs::permissions(script, fs::perms::owner_all);
    std::vector<std::string> commands = {"start-server", ";", "set-option", "-g",
                                         "alternate-screen", alternate_screen ? "on" : "off"};
    for (std::size_t at = 0; at + 1 < options.size(); at += 2) {
      commands.insert(commands.end(), {";", "set-option", "-g", options[at], options[at + 1]});
    }
    commands.insert(commands.end(), {";", "new-session", "-d", "-s", "probe", "-x",
                                     std::to_string(columns), "-y", std::to_string(rows),
                                     script.string()});
    const RunResult started = tmux(commands);
    started_ = started.exit_status == 0;
    EXPECT_TRUE(started_) << "tmux new-session: " << started.errors;
  }

  ~TmuxProbe() { tmux({"kill-server"}); }

  RunResult tmux(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), {"-u", "-L", server_, "-f", "/dev/null"});
    return testing::runProgram(RunRequest{
        .program = "/usr/bin/tmux",
        .arguments = std::move(arguments),
        .environment = {{"PATH", "/usr/bin:/bin"},
                        {"HOME", folder_.path().string()},
                        {"TMUX_TMPDIR", folder_.path().string()},
                        {"LC_ALL", "C.UTF-8"}},
        .input = {},
        .working_directory = {},
        .time_limit = std::chrono::seconds(20),
    });
  }

  void keys(std::vector<std::string> names) const {
    names.insert(names.begin(), {"send-keys", "-t", "probe"});
    tmux(std::move(names));
  }
  void resize(int columns, int rows) const {
    tmux({"resize-window", "-t", "probe", "-x", std::to_string(columns), "-y", std::to_string(rows)});
  }

  PaneScreen screen() const {
    return PaneScreen(tmux({"capture-pane", "-p", "-e", "-N", "-t", "probe"}).output);
  }
  // The pane's history and screen as plain lines.
  std::vector<std::string> history() const {
    const std::string text = tmux({"capture-pane", "-p", "-S", "-100", "-t", "probe"}).output;
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
      const std::size_t end = text.find('\n', start);
      lines.push_back(text.substr(start, end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    return lines;
  }

  // Waits (a bounded while) until the screen shows what `shown` looks for.
  PaneScreen waitFor(const std::function<bool(const PaneScreen&)>& shown, const char* what) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    for (;;) {
      PaneScreen pane = screen();
      if (shown(pane)) return pane;
      if (std::chrono::steady_clock::now() > deadline) {
        std::string rows;
        for (int row = 1; row <= 25; ++row) rows += "  |" + pane.row(row) + "|\n";
        ADD_FAILURE() << "the pane never showed " << what << ":\n" << rows;
        return pane;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  // Until the program's graphics screen is up: the alternate screen comes with its first frame.
  void waitForGraphics() const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    auto shown = [this] {
      return tmux({"display-message", "-p", "-t", "probe", "#{alternate_on}"}).output.rfind('1', 0) == 0;
    };
    while (!shown()) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the graphics screen never came";
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  PaneScreen waitForText(int row, int column, const std::string& text) const {
    return waitFor([&](const PaneScreen& pane) { return pane.text(row, column, text.size()) == text; },
                   text.c_str());
  }

  // Waits until the script's line with the status is on the pane, after what the run left.
  PaneScreen waitForStatusLine() const {
    return waitFor(
        [](const PaneScreen& pane) {
          for (int row = 1; row <= 25; ++row) {
            if (pane.row(row).find("status=") != std::string::npos) return true;
          }
          return false;
        },
        "the script's status line");
  }

  // The probe's exit status as the script saw it (128 + n for signal n); -1 if it never ended.
  int status() const {
    const fs::path file = folder_.path() / "status";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!fs::exists(file) || readFile(file).empty()) {
      if (std::chrono::steady_clock::now() > deadline) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::stoi(readFile(file));
  }
  std::string settingsBefore() const { return readFile(folder_.path() / "before"); }
  std::string settingsAfter() const { return readFile(folder_.path() / "after"); }

  // The probe: the one child of the pane's script.
  pid_t probePid() const {
    const std::string pane = trimmedRight(tmux({"display-message", "-p", "-t", "probe", "#{pane_pid}"}).output);
    const std::string shell = pane.substr(0, pane.find('\n'));
    const std::string children =
        readFile("/proc/" + shell + "/task/" + shell + "/children");
    return children.empty() ? -1 : static_cast<pid_t>(std::stol(children));
  }

  bool started() const { return started_; }
  // The program's drive C, the pane's script and its notes.
  const fs::path& driveC() const { return folder_.path(); }
  const std::string& server() const { return server_; }

 private:
  static inline int count_ = 0;
  TemporaryFolder folder_;
  std::string server_;
  bool started_ = false;
};

bool tmuxAvailable() { return fs::exists("/usr/bin/tmux"); }

class TerminalInTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tmuxAvailable()) GTEST_SKIP() << "tmux is not installed (tools/install-deps)";
  }
};

TEST_F(TerminalInTmux, ThePanelsTextsAreTextWithTheirColours) {
  TmuxProbe probe("panel", 80, 25);
  ASSERT_TRUE(probe.started());
  PaneScreen pane = probe.waitForText(14, 38, "PASSWORD");
  EXPECT_EQ(pane.text(12, 37, 10), "Enter Your");
  EXPECT_EQ(pane.at(12, 37).foreground, ansi(14));
  EXPECT_EQ(pane.at(12, 37).background, ansi(0));
  EXPECT_EQ(pane.at(14, 38).foreground, ansi(12));

  probe.keys({"a", "b", "Enter"});
  pane = probe.waitForText(23, 18, "WARNING: INVALID PASSWORD { 2 attempt(s) left }");
  EXPECT_EQ(pane.at(23, 18).foreground, ansi(12));
  EXPECT_EQ(pane.at(23, 44).foreground, ansi(2)) << "the console output in its own colour";

  probe.keys({"C-c"});
  pane = probe.waitForText(4, 25, "YOU MAY NOT ABORT THIS QUERY!");
  EXPECT_EQ(pane.at(4, 25).foreground, ansi(10));
  EXPECT_EQ(pane.text(23, 18, 25), "WARNING: INVALID PASSWORD") << "the refusal drew only its line";

  probe.keys({"q"});
  EXPECT_EQ(probe.status(), 0) << "Ctrl-C did not end the program: it went on to read 'q'";
  EXPECT_EQ(probe.settingsAfter(), probe.settingsBefore());
}

TEST_F(TerminalInTmux, KeysArriveAsTheirPcCodes) {
  TmuxProbe probe("keys", 80, 25);
  ASSERT_TRUE(probe.started());
  probe.waitForGraphics();
  probe.keys({"Up", "Down", "Left", "Right", "Home", "End", "PPage", "NPage", "IC", "DC"});
  probe.keys({"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12"});
  probe.keys({"BSpace", "Tab", "Enter", "C-\\", "C-z", "C-s", "C-q", "a", "Z"});
  probe.keys({"Escape"});
  // Escape is told from a sequence by a short wait; the next key comes after it.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  probe.keys({"C-h", "q"});
  ASSERT_EQ(probe.status(), 0);
  // The probe wrote the codes again in the start mode, on the normal screen.
  const std::vector<std::string> lines = probe.history();
  std::string codes;
  for (const std::string& line : lines) {
    if (line.rfind("0 72", 0) == 0) {
      const std::size_t index = static_cast<std::size_t>(&line - lines.data());
      for (std::size_t i = index; i < lines.size() && lines[i].rfind("status=", 0) != 0; ++i) {
        std::string padded = lines[i];
        padded.resize(80, ' ');
        codes += padded;
      }
      break;
    }
  }
  EXPECT_EQ(trimmedRight(codes),
            "0 72 0 80 0 75 0 77 0 71 0 79 0 73 0 81 0 82 0 83 "
            "0 59 0 60 0 61 0 62 0 63 0 64 0 65 0 66 0 67 0 68 0 133 0 134 "
            "8 9 13 28 26 19 17 97 90 27 8");
  EXPECT_EQ(probe.settingsAfter(), probe.settingsBefore());
}

// libtermkey is loaded at the first bytes typed; where it cannot be, nothing typed can be read and
// the run ends as if its input had ended, the reason after the last frame.
TEST_F(TerminalInTmux, AKeyDecoderThatCannotBeLoadedEndsTheRunAsIfInputHadEnded) {
  const TemporaryFolder libraries;
  std::ofstream{libraries.path() / "libtermkey.so.1"};  // an empty file under its name
  TmuxProbe probe("keys", 80, 25, {{"LD_LIBRARY_PATH", libraries.path().string()}});
  ASSERT_TRUE(probe.started());
  probe.waitForGraphics();
  probe.keys({"a"});
  ASSERT_EQ(probe.status(), 120);
  bool reason_shown = false;
  for (const std::string& line : probe.history()) {
    if (line.find("terminal: cannot load libtermkey.so.1: ") != std::string::npos) reason_shown = true;
  }
  EXPECT_TRUE(reason_shown);
  EXPECT_EQ(probe.settingsAfter(), probe.settingsBefore());
}

TEST_F(TerminalInTmux, EveryWayOutGivesTheTerminalBackAsItWas) {
  struct Case {
    const char* scenario;
    std::vector<std::string> keys;
    int signal_number;
    int status;
    const char* what;
  };
  const Case cases[] = {
      {"panel", {"q"}, 0, 0, "a normal exit in the graphics mode"},
      {"panel", {"!"}, 0, 0, "a normal exit in the start mode"},
      {"perror", {}, 0, 99, "a failure exit that leaves the graphics mode in force"},
      {"restart", {}, 0, 19, "a restart"},
      {"interrupt-default", {"C-c"}, 0, 128 + SIGINT, "the interrupt's default end"},
      {"panel", {}, SIGTERM, 128 + SIGTERM, "SIGTERM"},
      {"panel", {}, SIGHUP, 128 + SIGHUP, "SIGHUP"},
  };
  for (const Case& c : cases) {
    TmuxProbe probe(c.scenario, 80, 25);
    ASSERT_TRUE(probe.started()) << c.what;
    if (!c.keys.empty() || c.signal_number != 0) {
      probe.waitForGraphics();
    }
    if (!c.keys.empty()) probe.keys(c.keys);
    if (c.signal_number != 0) {
      const pid_t pid = probe.probePid();
      ASSERT_GT(pid, 0) << c.what;
      ::kill(pid, c.signal_number);
    }
    EXPECT_EQ(probe.status(), c.status) << c.what;
    EXPECT_EQ(probe.settingsAfter(), probe.settingsBefore()) << c.what;
    EXPECT_FALSE(probe.settingsBefore().empty()) << c.what;
  }
}

TEST_F(TerminalInTmux, AFailureExitTakesItsFrameAwayAndLeavesTheErrorText) {
  TmuxProbe probe("perror", 80, 25);
  ASSERT_TRUE(probe.started());
  ASSERT_EQ(probe.status(), 99);
  probe.waitForText(2, 1, "status=99");
  const std::vector<std::string> lines = probe.history();
  const std::string report = "The 'open' function bombed! : Permission denied";
  std::size_t error_line = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].find(report.substr(0, 35)), lines[i] == report ? 0U : std::string::npos)
        << "the frame, with the report at row 14, column 46, stays at line " << i;
    if (lines[i] == report) error_line = i;
  }
  ASSERT_LT(error_line, lines.size()) << "the error output on the normal screen";
  EXPECT_EQ(lines[error_line + 1], "status=99");
}

TEST_F(TerminalInTmux, TheStartModeWritesTextAtItsRowsAndColumns) {
  TmuxProbe probe("start-mode", 80, 25);
  ASSERT_TRUE(probe.started());
  const PaneScreen pane = probe.waitForText(4, 25, "TEXT");
  EXPECT_EQ(pane.text(1, 1, 6), "Hello ");
  EXPECT_EQ(pane.at(1, 1).foreground, kDefaultColour) << "the usual grey is the terminal's own";
  EXPECT_EQ(pane.at(4, 25).foreground, ansi(10));
  EXPECT_EQ(pane.at(4, 25).background, kDefaultColour) << "on the terminal as it was";
  probe.keys({"x"});
  EXPECT_EQ(probe.status(), 0);
  EXPECT_EQ(probe.settingsAfter(), probe.settingsBefore());
  const PaneScreen after = probe.waitForText(5, 1, "status=0");
  EXPECT_EQ(after.text(4, 25, 4), "TEXT") << "the text stays; the shell goes on below it";
}

TEST_F(TerminalInTmux, ANoticeInTheStartModeRefusesCtrlCAndTheErrorOutputFollowsIt) {
  TmuxProbe probe("notice", 80, 25);
  ASSERT_TRUE(probe.started());
  PaneScreen pane = probe.waitForText(14, 1, "HIT ANY KEY.");
  EXPECT_EQ(pane.text(4, 1, 21), "The table is missing!") << "perror's text at the console cursor";
  EXPECT_EQ(pane.text(6, 1, 27), ": No such file or directory");
  EXPECT_EQ(pane.text(10, 1, 25), "You must set it up first!");
  probe.keys({"C-c"});
  pane = probe.waitForText(4, 25, "YOU MAY NOT ABORT THIS QUERY!");
  EXPECT_EQ(pane.at(4, 25).foreground, ansi(10));
  probe.keys({"Up"});  // 0, then 72: the wait goes on past the 0 and ends on the 72
  EXPECT_EQ(probe.status(), 0);
  EXPECT_EQ(probe.settingsAfter(), probe.settingsBefore());
  // Below the text: the error output, held back while the screen was the program's, then the
  // script's line.
  const std::vector<std::string> lines = probe.history();
  std::size_t error_line = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == ": No such file or directory" && i > 6) error_line = i;
  }
  ASSERT_LT(error_line, lines.size()) << "the report on standard error, after the screen";
  EXPECT_EQ(lines[error_line + 1], "status=0");
}

TEST_F(TerminalInTmux, ATooSmallTerminalIsToldAndTheFrameComesWhenItIsLargeEnough) {
  TmuxProbe probe("draw", 70, 20);
  ASSERT_TRUE(probe.started());
  probe.waitFor(
      [](const PaneScreen& pane) {
        for (int row = 1; row <= 20; ++row) {
          if (pane.row(row).find("the screen needs 80 x 25") != std::string::npos) return true;
        }
        return false;
      },
      "the message about the size");
  probe.resize(80, 25);
  const PaneScreen pane = probe.waitForText(5, 3, "HELLO world1");
  EXPECT_EQ(pane.at(5, 3).foreground, ansi(15));
  probe.keys({"q"});
  EXPECT_EQ(probe.status(), 3);
  EXPECT_EQ(probe.settingsAfter(), probe.settingsBefore());
}

TEST_F(TerminalInTmux, ATooSmallTerminalEndsWithStatus122OnEscape) {
  TmuxProbe probe("draw", 70, 20);
  ASSERT_TRUE(probe.started());
  probe.waitFor(
      [](const PaneScreen& pane) {
        for (int row = 1; row <= 20; ++row) {
          if (pane.row(row).find("press Escape to end") != std::string::npos) return true;
        }
        return false;
      },
      "the message about the size");
  probe.keys({"Escape"});
  EXPECT_EQ(probe.status(), 122);
  EXPECT_EQ(probe.settingsAfter(), probe.settingsBefore());
}

TEST_F(TerminalInTmux, AResizeRedrawsTheWholeFrame) {
  TmuxProbe probe("draw", 80, 25);
  ASSERT_TRUE(probe.started());
  probe.waitForText(5, 3, "HELLO world1");
  probe.resize(50, 12);  // too small: the message, on the normal screen
  probe.waitFor(
      [](const PaneScreen& pane) {
        for (int row = 1; row <= 12; ++row) {
          if (pane.row(row).find("needs 80 x 25") != std::string::npos) return true;
        }
        return false;
      },
      "the message about the size");
  probe.resize(100, 30);
  // The cells stand in the middle of the larger pane: two rows down, ten columns in.
  const PaneScreen pane = probe.waitForText(7, 13, "HELLO world1");
  EXPECT_EQ(pane.at(7, 19).foreground, ansi(12));
  EXPECT_EQ(pane.at(30, 95).background, kDefaultColour) << "outside the 80 x 25 cells: nothing";
  probe.keys({"q"});
  EXPECT_EQ(probe.status(), 3);
}

TEST_F(TerminalInTmux, WithTrueColourThePaletteIsExact) {
  TmuxProbe probe("panel", 80, 25, {{"COLORTERM", "truecolor"}});
  ASSERT_TRUE(probe.started());
  const PaneScreen pane = probe.waitForText(12, 37, "Enter Your");
  EXPECT_EQ(pane.at(12, 37).foreground, kRgb | 0xFFFF55);
  EXPECT_EQ(pane.at(12, 37).background, kRgb | 0x000000);
  bool brown = false;
  for (int column = 36; column <= 46; ++column) {
    const Cell cell = pane.at(16, column);  // the boxes' sides, y 120 - 127
    brown = brown || cell.foreground == (kRgb | 0xAA5500) || cell.background == (kRgb | 0xAA5500);
  }
  EXPECT_TRUE(brown) << "the entry-cell boxes in brown AA5500, not dark yellow";
  probe.keys({"q"});
  EXPECT_EQ(probe.status(), 0);
}

TEST_F(TerminalInTmux, OnTheLinuxConsoleOnlyItsSymbolsAndDarkBackgrounds) {
  TmuxProbe probe("panel", 80, 25, {{"TERM", "linux"}});
  ASSERT_TRUE(probe.started());
  const PaneScreen pane = probe.waitForText(14, 38, "PASSWORD");
  const std::vector<std::string> symbols = {" ", "\u2580", "\u2584", "\u258C", "\u2590",
                                            "\u2588", "\u2591", "\u2592", "\u2593"};
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const Cell cell = pane.at(row, column);
      const bool ascii = cell.character.size() == 1;
      EXPECT_TRUE(ascii || std::find(symbols.begin(), symbols.end(), cell.character) != symbols.end())
          << "row " << row << " column " << column << ": " << cell.character;
      if (cell.character != "\u2588") {
        EXPECT_LT(cell.background, 8) << "row " << row << " column " << column;
      }
    }
  }
  EXPECT_EQ(pane.text(12, 37, 10), "Enter Your");
  probe.keys({"q"});
  EXPECT_EQ(probe.status(), 0);
}

TEST_F(TerminalInTmux, TheTextMatchesWhatTheHeadlessDisplayReadsBack) {
  TemporaryFolder folder;
  fs::create_directories(folder.path() / "c");
  const RunResult headless = testing::runProgram(RunRequest{
      .program = FACILITY_PROBE_PATH,
      .arguments = {"panel"},
      .environment = {{"PATH", "/usr/bin:/bin"},
                      {"HOME", folder.path().string()},
                      {"VESTO_VIDEO", "headless"},
                      {"VESTO_DRIVE_C", (folder.path() / "c").string()},
                      {"VESTO_DELAY_NS", "0"},
                      {"VESTO_SCREEN", (folder.path() / "shot").string()}},
      .input = "ab\r\x03q",
      .working_directory = {},
      .time_limit = std::chrono::seconds(60),
  });
  ASSERT_EQ(headless.exit_status, 0) << headless.errors;
  const PaneScreen expected(readFile(folder.path() / "shot.txt"));

  TmuxProbe probe("panel", 80, 25);
  ASSERT_TRUE(probe.started());
  probe.waitForText(14, 38, "PASSWORD");
  probe.keys({"a", "b", "Enter"});
  probe.waitForText(23, 44, "{ 2 attempt(s) left }");
  probe.keys({"C-c"});
  const PaneScreen pane = probe.waitForText(4, 25, "YOU MAY NOT ABORT THIS QUERY!");
  int characters = 0;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const Cell wanted = expected.at(row, column);
      // A blank, or no character at all; or a block element (U+2580-U+259F, three bytes from
      // E2 96 80), which the terminal may draw as its complement in the colours swapped.
      const std::string_view character(wanted.character);
      const bool block_element = character.size() == 3 && character.substr(0, 2) == "\xE2\x96" &&
                                 static_cast<unsigned char>(character[2]) >= 0x80 &&
                                 static_cast<unsigned char>(character[2]) <= 0x9F;
      if (character == " " || block_element) continue;
      ++characters;
      EXPECT_EQ(pane.at(row, column).character, wanted.character) << "row " << row << " column " << column;
    }
  }
  EXPECT_GT(characters, 60) << "the panel's words, the warning and the refusal";
  probe.keys({"q"});
  EXPECT_EQ(probe.status(), 0);
}

// ---- The real manager in the pane ---------------------------------------------------------

const char* const kStoredPasswords[] = {"ALPHA", "BRAVO", "CHARLIE"};

// vestoadm in c:\memryutl with a table of three passwords; `more` adds to its drive C.
PaneProgram managerWithTable(std::function<void(const fs::path& drive_c)> more = {}) {
  return PaneProgram{VESTOADM_PATH, "", "memryutl", [more](const fs::path& drive_c) {
                       fs::create_directories(drive_c / "memryutl");
                       std::ofstream table(drive_c / "memryutl" / "vesto.dat", std::ios::binary);
                       for (const char* password : kStoredPasswords) {
                         std::string record(password);
                         record.resize(9, ' ');
                         table << record;
                       }
                       table.close();
                       if (more) more(drive_c);
                     }};
}

bool listShown(const PaneScreen& pane) { return pane.text(10, 8, 5) == "ALPHA"; }

// With no pauses the prompt only polls for keys between its steps: an end signal that comes
// meanwhile must still end the run at once, the terminal given back.
TEST_F(TerminalInTmux, TheManagerWithoutPausesEndsByAnEndSignalAtItsPrompt) {
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    TmuxProbe probe(managerWithTable(), 80, 25);
    ASSERT_TRUE(probe.started());
    probe.waitFor(listShown, "the password list");
    const pid_t pid = probe.probePid();
    ASSERT_GT(pid, 0);
    ::kill(pid, signal_number);
    EXPECT_EQ(probe.status(), 128 + signal_number) << "signal " << signal_number;
    EXPECT_EQ(probe.settingsAfter(), probe.settingsBefore()) << "signal " << signal_number;
  }
}

// The manager shows the stored passwords as text; when it ends in its graphics mode (Ctrl-C, a
// failure exit) none of them may stay on the terminal or in its scrollback, while the failure's
// report still reaches the user.
TEST_F(TerminalInTmux, NoStoredPasswordOutlivesTheManagerOnTheTerminal) {
  struct Case {
    const char* what;
    std::vector<std::string> keys;
    std::map<std::string, std::string> environment;
    bool alternate_screen;
    int status;
    std::string report;  // the line the user must still see, or ""
  };
  const std::map<std::string, std::string> failing_write = {
      {"LD_PRELOAD", FILE_FAULT_SHIM_PATH}, {"VESTO_FAULT", "fprintf:vesto.dat"}};
  const std::vector<std::string> add_keys = {"A", "x", "y", "Enter", "y"};
  const std::string not_written = "The RECORD was not written! : Input/output error";
  const Case cases[] = {
      {"Ctrl-C at the prompt", {"C-c"}, {}, true, 128 + SIGINT, ""},
      {"a failure exit: Add's record cannot be written", add_keys, failing_write, true, 12,
       not_written},
      {"Ctrl-C, on a terminal without an alternate screen", {"C-c"}, {}, false, 128 + SIGINT, ""},
      {"a failure exit, on a terminal without an alternate screen", add_keys, failing_write, false,
       12, not_written},
  };
  for (const Case& c : cases) {
    TmuxProbe probe(managerWithTable(), 80, 25, c.environment, c.alternate_screen);
    ASSERT_TRUE(probe.started()) << c.what;
    probe.waitFor(listShown, "the password list");
    probe.keys(c.keys);
    ASSERT_EQ(probe.status(), c.status) << c.what;
    probe.waitForStatusLine();
    const std::vector<std::string> lines = probe.history();
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    for (const char* password : kStoredPasswords) {
      EXPECT_EQ(all.find(password), std::string::npos) << c.what << ": " << password << " stays:\n"
                                                       << all;
    }
    if (!c.report.empty()) {
      std::size_t report_line = lines.size();
      for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == c.report) report_line = i;
      }
      ASSERT_LT(report_line, lines.size()) << c.what << ": no report\n" << all;
      EXPECT_EQ(lines[report_line + 1], "status=" + std::to_string(c.status)) << c.what;
    }
    EXPECT_EQ(probe.settingsAfter(), probe.settingsBefore()) << c.what;
  }
}

// ---- The headless display with a terminal on its standard input --------------------------

// With its output going elsewhere (`vestogate > file`, `| cat`) the guard picks the headless
// display, and the terminal on its standard input is its keyboard: read raw, with no echo of
// the password, Enter as 13, and given back as it was at the end.
TEST_F(TerminalInTmux, TheHeadlessGuardReadsATerminalRawWithoutEcho) {
  struct Case {
    const char* what;
    std::vector<std::string> keys;
    int signal_number;  // sent after the keys, or 0
    int status;
  };
  const Case cases[] = {
      {"the password and Enter", {"A", "B", "C", "Enter"}, 0, 0},
      {"Ctrl-C, refused, then the password", {"C-c", "A", "B", "C", "Enter"}, 0, 0},
      {"three wrong entries", {"X", "Y", "Z", "Enter", "X", "Y", "Z", "Enter", "X", "Y", "Z", "Enter"},
       0, 19},
      {"SIGTERM within an entry", {"A", "B"}, SIGTERM, 128 + SIGTERM},
  };
  for (const Case& c : cases) {
    PaneProgram guard{VESTOGATE_PATH, "> bells", "", [](const fs::path& drive_c) {
                        fs::create_directories(drive_c / "memryutl");
                        std::ofstream(drive_c / "memryutl" / "vesto.dat") << "ABC      ";
                      }};
    TmuxProbe probe(guard, 80, 25, {{"VESTO_VIDEO", ""}, {"VESTO_FRAMES", "$PWD/frames"}});
    ASSERT_TRUE(probe.started()) << c.what;
    // The first frame comes at the first key wait, the keyboard already taken.
    ASSERT_TRUE(testing::waitForFile(probe.driveC() / "frames" / "000001.png",
                                     std::chrono::seconds(15)))
        << c.what;
    probe.keys(c.keys);
    if (c.signal_number != 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the keys are read first
      const pid_t pid = probe.probePid();
      ASSERT_GT(pid, 0) << c.what;
      ::kill(pid, c.signal_number);
    }
    EXPECT_EQ(probe.status(), c.status) << c.what;
    const PaneScreen pane = probe.waitForStatusLine();
    for (int row = 1; row <= 25; ++row) {
      EXPECT_EQ(pane.row(row).find("ABC"), std::string::npos) << c.what << ": echoed at row " << row;
      EXPECT_EQ(pane.row(row).find("XYZ"), std::string::npos) << c.what << ": echoed at row " << row;
    }
    EXPECT_EQ(probe.settingsAfter(), probe.settingsBefore()) << c.what;
  }
}

// ---- The real programs: the picture as a person sees it ------------------------------------

// The guard with a table in c:\memryutl, as it is installed.
PaneProgram guardWithTable() {
  return PaneProgram{VESTOGATE_PATH, "", "", [](const fs::path& drive_c) {
                       fs::create_directories(drive_c / "memryutl");
                       std::ofstream(drive_c / "memryutl" / "vesto.dat", std::ios::binary) << "SESAME   ";
                     }};
}

// The 8 x 8 pixels a pane cell shows, as palette colours: block symbols by their shapes, line
// characters by the font's glyphs (the pane's own colours, which erased cells read as, taken as
// black); anything else is not a block.
std::optional<std::array<int, 64>> blockPixels(const Cell& cell) {
  const std::string& bytes = cell.character;
  const auto lead = static_cast<unsigned char>(bytes[0]);
  char32_t point = bytes.size() == 1 ? lead : lead & (bytes.size() == 2 ? 0x1F : bytes.size() == 3 ? 0x0F : 0x07);
  for (std::size_t next = 1; next < bytes.size(); ++next) {
    point = (point << 6) | (static_cast<unsigned char>(bytes[next]) & 0x3F);
  }
  const auto shape = testing::symbolShape(point);
  if (!shape) return std::nullopt;
  auto palette = [](int colour) { return colour == kDefaultColour ? 0 : ansi(colour); };  // ansi() is its own inverse
  std::array<int, 64> pixels{};
  for (int bit = 0; bit < 64; ++bit) {
    const bool lit = ((*shape >> (63 - bit)) & 1) != 0;
    pixels[static_cast<std::size_t>(bit)] = palette(lit ? cell.foreground : cell.background);
  }
  return pixels;
}

// The colours along pixel row `y` (0-7) of a pane row's cells, one digit a run: "0.6.0".
std::string runsAlong(const PaneScreen& pane, int row, int first_column, int last_column, int y) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string runs;
  for (int column = first_column; column <= last_column; ++column) {
    const auto pixels = blockPixels(pane.at(row, column));
    for (int x = 0; x < 8; ++x) {
      const char colour = pixels ? kDigits[(*pixels)[static_cast<std::size_t>(y * 8 + x)] & 0x0F] : '?';
      if (runs.empty() || runs.back() != colour) runs += runs.empty() ? std::string(1, colour) : std::string(".") + colour;
    }
  }
  return runs;
}

TEST_F(TerminalInTmux, TheGuardsEntryCellsAreEightBoxesLitOneByOne) {
  TmuxProbe probe(guardWithTable(), 80, 25);
  ASSERT_TRUE(probe.started());
  probe.waitForText(14, 38, "PASSWORD");
  // The boxes' row: the panel's black, then nine brown sides with the boxes between them, the
  // last in column 46; each box lit (green) or not, nothing lit beyond them.
  auto boxes = [](int lit) {
    std::string shown;
    for (int box = 1; box <= 8; ++box) shown += box <= lit ? 'a' : '0';
    return shown;
  };
  auto shownBoxes = [](const std::string& runs) {
    const std::vector<std::string> parts = testing::partsBetweenSides(runs, '6');
    if (parts.size() != 10 || parts.front() != "0" ||
        parts.back().find_first_not_of('0') != std::string::npos) {
      return "not boxes: " + runs;
    }
    std::string shown;
    for (std::size_t box = 1; box <= 8; ++box) shown += parts[box].find('a') != std::string::npos ? 'a' : '0';
    return shown;
  };
  PaneScreen pane = probe.screen();
  EXPECT_EQ(shownBoxes(runsAlong(pane, 16, 36, 46, 3)), boxes(0));
  probe.keys({"a", "b", "c"});
  pane = probe.waitFor(
      [&](const PaneScreen& shown) { return shownBoxes(runsAlong(shown, 16, 36, 46, 3)) == boxes(3); },
      "three lit entry cells");
  EXPECT_EQ(shownBoxes(runsAlong(pane, 16, 36, 46, 3)), boxes(3));
  probe.keys({"Enter"});
  probe.keys({"S", "E", "S", "A", "M", "E", "Enter"});
  EXPECT_EQ(probe.status(), 0);
  EXPECT_EQ(probe.settingsAfter(), probe.settingsBefore());
}

TEST_F(TerminalInTmux, TheManagersTitleIsText) {
  TmuxProbe probe(managerWithTable(), 80, 25, {{"VESTO_DELAY_NS", "2000"}});
  ASSERT_TRUE(probe.started());
  const std::string title = " V E S T O   I N S T A L L A T I O N ";
  const PaneScreen pane = probe.waitForText(4, 23, title);
  for (int column = 23; column < 23 + static_cast<int>(title.size()); ++column) {
    if (pane.at(4, column).character == " ") continue;
    EXPECT_EQ(pane.at(4, column).foreground, ansi(15)) << "column " << column;
    EXPECT_EQ(pane.at(4, column).background, ansi(5)) << "column " << column;
  }
  probe.keys({"e"});
  EXPECT_EQ(probe.status(), 0);
  EXPECT_EQ(probe.settingsAfter(), probe.settingsBefore());
}

TEST_F(TerminalInTmux, TheGuardStandsInTheMiddleOfALargerPaneAndAfterAResize) {
  TmuxProbe probe(guardWithTable(), 100, 30);
  ASSERT_TRUE(probe.started());
  // 100 x 30: two rows down, ten columns in.
  PaneScreen pane = probe.waitForText(16, 48, "PASSWORD");
  EXPECT_EQ(pane.text(14, 47, 10), "Enter Your");
  EXPECT_EQ(trimmedRight(pane.text(1, 1, 100)), "") << "nothing above the screen";
  probe.resize(120, 40);
  // 120 x 40: seven rows down, twenty columns in; above it nothing is left of the old frame.
  pane = probe.waitForText(21, 58, "PASSWORD");
  EXPECT_EQ(pane.text(19, 57, 10), "Enter Your");
  for (int row = 1; row <= 7; ++row) EXPECT_EQ(trimmedRight(pane.text(row, 1, 120)), "") << "row " << row;
  probe.resize(100, 30);
  pane = probe.waitForText(16, 48, "PASSWORD");
  probe.keys({"S", "E", "S", "A", "M", "E", "Enter"});
  EXPECT_EQ(probe.status(), 0);
  EXPECT_EQ(probe.settingsAfter(), probe.settingsBefore());
}

// ---- What a person sees through tmux -------------------------------------------------------

// A pane's capture leaves out the cells erased to its line's end, whatever their colour: what tmux
// draws is read from a second server of our own, whose pane is a client attached to the first
// (its TERM tmux-256color, which has no erasing in colour: every cell comes as written).
class TmuxView {
 public:
  explicit TmuxView(const TmuxProbe& shown)
      : viewer_(PaneProgram{"/usr/bin/tmux", "-u -L " + shown.server() + " -f /dev/null attach -t probe",
                            "", {}},
                80, 25, {{"TMUX_TMPDIR", shown.driveC().string()}, {"LC_ALL", "C.UTF-8"}}) {}

  bool started() const { return viewer_.started(); }
  // The guard's first frame as the client shows it, once it is whole and stays.
  PaneScreen firstFrame() const {
    viewer_.waitForText(14, 38, "PASSWORD");
    std::string last;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      const std::string now = viewer_.tmux({"capture-pane", "-p", "-e", "-N", "-t", "probe"}).output;
      if (now == last || std::chrono::steady_clock::now() > deadline) return PaneScreen(now);
      last = now;
    }
  }

 private:
  TmuxProbe viewer_;
};

// What a cell shows: a block symbol (a blank among them) as its 64 pixels' colours, in whichever
// of its look-alike forms; any other character as itself in its two colours.
std::vector<int> lookOf(const Cell& cell) {
  const std::string& bytes = cell.character;
  const auto lead = static_cast<unsigned char>(bytes[0]);
  char32_t point = bytes.size() == 1 ? lead : lead & (bytes.size() == 2 ? 0x1F : bytes.size() == 3 ? 0x0F : 0x07);
  for (std::size_t next = 1; next < bytes.size(); ++next) {
    point = (point << 6) | (static_cast<unsigned char>(bytes[next]) & 0x3F);
  }
  std::optional<std::uint64_t> shape = point == U' ' ? std::optional<std::uint64_t>(0) : testing::blockShape(point);
  if (!shape) return {static_cast<int>(point), cell.foreground, cell.background};
  std::vector<int> pixels(64);
  for (int bit = 0; bit < 64; ++bit) {
    pixels[static_cast<std::size_t>(bit)] = ((*shape >> (63 - bit)) & 1) != 0 ? cell.foreground : cell.background;
  }
  return pixels;
}

std::string describe(const Cell& cell) {
  return "'" + cell.character + "' " + std::to_string(cell.foreground) + "/" +
         std::to_string(cell.background);
}

// tmux plays the sequences that save bytes itself, whatever TERM its panes are given: with
// default-terminal xterm-256color (TMUX set) the guard's first frame looks exactly as the
// plainest stream of the same cells (sent to a TERM nobody knows) draws it.
TEST_F(TerminalInTmux, WithDefaultTerminalXtermTheFirstFrameLooksAsThePlainestStreamDrawsIt) {
  TmuxProbe plainest(guardWithTable(), 80, 25, {{"TERM", "vt220"}}, true, {"status", "off"});
  TmuxProbe xterm_named(guardWithTable(), 80, 25, {{"TMUX", "$TMUX"}}, true,
                        {"status", "off", "default-terminal", "xterm-256color"});
  ASSERT_TRUE(plainest.started());
  ASSERT_TRUE(xterm_named.started());
  const TmuxView plainest_view(plainest), xterm_view(xterm_named);
  ASSERT_TRUE(plainest_view.started());
  ASSERT_TRUE(xterm_view.started());
  const PaneScreen expected = plainest_view.firstFrame();
  const PaneScreen shown = xterm_view.firstFrame();
  EXPECT_EQ(trimmedRight(expected.text(12, 37, 10)), "Enter Your");
  std::string differences;
  int count = 0;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const Cell want = expected.at(row, column), got = shown.at(row, column);
      if (lookOf(want) == lookOf(got)) continue;
      if (++count <= 8) {
        differences += "  row " + std::to_string(row) + " column " + std::to_string(column) +
                       ": " + describe(want) + ", shown " + describe(got) + "\n";
      }
    }
  }
  EXPECT_EQ(count, 0) << "cells that differ:\n" << differences;
}

}  // namespace
}  // namespace vesto
