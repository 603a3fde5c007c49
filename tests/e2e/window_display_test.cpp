// The window display on a real X server (an Xvfb of each test's own): keys typed with xdotool,
// the window grabbed and compared pixel for pixel with the headless run of the same keys, the
// interrupt from Ctrl-C, Ctrl-Break and the close request, the bell's sound, and the choice of
// display.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/window/bare_console.h"
#include "tests/support/png_decoder.h"
#include "tests/support/process_runner.h"
#include "tests/support/window_session.h"

namespace vesto {
namespace {

// The window's system libraries (X, D-Bus, the sound and GPU drivers) keep allocations for the
// life of the process, which the leak checker of a sanitizer build would take for the program's.
void withoutLeakCheck(std::map<std::string, std::string>& environment) {
  if (const char* asan = std::getenv("ASAN_OPTIONS")) {
    environment["ASAN_OPTIONS"] = std::string(asan) + ":detect_leaks=0";
  }
}

using namespace std::chrono_literals;
using testing::BackgroundProgram;
using testing::ProgramEnd;
using testing::ProgramWindow;
using testing::RunRequest;
using testing::RunResult;
using testing::runProgram;
using testing::TemporaryFolder;
namespace fs = std::filesystem;
using Environment = std::map<std::string, std::string>;

constexpr auto kWindowWait = 30s;  // generous: a loaded machine draws slowly

// xdotool key names that type `text`, a character at a time.
std::vector<std::string> keysFor(const std::string& text) {
  std::vector<std::string> keys;
  for (const char character : text) {
    if (character == '\r') {
      keys.emplace_back("Return");
    } else if (character >= 'A' && character <= 'Z') {
      keys.push_back("shift+" + std::string(1, static_cast<char>(character - 'A' + 'a')));
    } else {
      keys.emplace_back(1, character);
    }
  }
  return keys;
}

class WindowDisplayRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(xvfb_.running()) << xvfb_.failure();
    fs::create_directories(windowDriveC());
    fs::create_directories(headlessDriveC());
    fs::create_directory(runtimeFolder());
    fs::permissions(runtimeFolder(), fs::perms::owner_all);
  }

  // A session's runtime folder of the test's own: without one the sound library SDL tries makes
  // one under /tmp at every run and leaves it there.
  fs::path runtimeFolder() const { return folder_.path() / "runtime"; }

  fs::path windowDriveC() const { return folder_.path() / "window-c"; }
  fs::path headlessDriveC() const { return folder_.path() / "headless-c"; }

  Environment baseEnvironment(const fs::path& drive_c) const {
    return {{"PATH", "/usr/bin:/bin"},
            {"HOME", folder_.path().string()},
            {"VESTO_DRIVE_C", drive_c.string()},
            {"VESTO_DELAY_NS", "0"}};
  }

  RunRequest windowRequest(const std::string& scenario, const Environment& extra = {}) const {
    Environment environment = baseEnvironment(windowDriveC());
    environment["DISPLAY"] = xvfb_.display();
    environment["XDG_RUNTIME_DIR"] = runtimeFolder().string();
    environment["VESTO_VIDEO"] = "window";
    environment["VESTO_SCALE"] = "2";
    withoutLeakCheck(environment);
    for (const auto& [name, value] : extra) environment[name] = value;
    for (auto it = environment.begin(); it != environment.end();) {
      it = it->second.empty() ? environment.erase(it) : std::next(it);  // "" unsets
    }
    return {.program = FACILITY_PROBE_PATH,
            .arguments = {scenario},
            .environment = environment,
            .input = {},
            .working_directory = windowDriveC(),
            .time_limit = 60s};
  }

  // The screen a headless run of the same keys ends on when its keys run out.
  Framebuffer headlessScreen(const std::string& scenario, const std::string& keys) {
    const fs::path base = folder_.path() / "headless-shot";
    Environment environment = baseEnvironment(headlessDriveC());
    environment["VESTO_VIDEO"] = "headless";
    environment["VESTO_SCREEN"] = base.string();
    const RunResult run = runProgram({.program = FACILITY_PROBE_PATH,
                                      .arguments = {scenario},
                                      .environment = environment,
                                      .input = keys,
                                      .working_directory = headlessDriveC(),
                                      .time_limit = 60s});
    EXPECT_EQ(run.exit_status, 120) << "the headless run should wait for more keys: " << run.errors;
    auto png = testing::readPngFile(base.string() + ".png");
    if (auto* problem = std::get_if<std::string>(&png)) {
      ADD_FAILURE() << "headless screen: " << *problem;
      return {};
    }
    return testing::screenOf(std::get<testing::DecodedPng>(png)).value_or(Framebuffer{});
  }

  TemporaryFolder folder_;
  testing::XvfbServer xvfb_;
};

TEST_F(WindowDisplayRun, ShowsTheHeadlessPixelsAtScaleTwoBeforeAndAfterKeys) {
  BackgroundProgram program(windowRequest("draw"));
  ProgramWindow window(xvfb_, program);
  ASSERT_EQ(window.find(kWindowWait), "");
  EXPECT_EQ(window.waitUntilShows(headlessScreen("draw", ""), 2, 2, kWindowWait), "");
  ASSERT_EQ(window.pressKeys({"a", "Up", "F12"}), "");
  EXPECT_EQ(window.waitUntilShows(headlessScreen("draw", std::string("a\0H\0\x86", 5)), 2, 2,
                                  kWindowWait),
            "");
  ASSERT_EQ(window.pressKeys({"q"}), "");
  const ProgramEnd end = program.waitForEnd(kWindowWait);
  EXPECT_EQ(end.exit_status, 3) << end.errors;
  EXPECT_EQ(end.output, "") << "the window's bell is no byte on standard output";
  EXPECT_EQ(end.errors, "") << "nothing on the standard error output, sound libraries included";
}

TEST_F(WindowDisplayRun, TypesEveryKindOfKeyAsThePcGivesIt) {
  struct Key {
    const char* xdotool;
    std::string headless;  // the same key as the headless display takes it
  };
  const Key keys[] = {
      {"a", "a"},          {"shift+a", "A"},       {"7", "7"},
      {"shift+1", "!"},    {"space", " "},         {"comma", ","},
      {"shift+slash", "?"}, {"bracketleft", "["},  {"Return", "\r"},
      {"KP_Enter", "\r"},  {"BackSpace", "\b"},    {"Tab", "\t"},
      {"shift+Tab", std::string("\0\x0f", 2)},     {"Escape", "\x1b"},
      {"Up", std::string("\0H", 2)},               {"Down", std::string("\0P", 2)},
      {"Left", std::string("\0K", 2)},             {"Right", std::string("\0M", 2)},
      {"Home", std::string("\0G", 2)},             {"End", std::string("\0O", 2)},
      {"Prior", std::string("\0I", 2)},            {"Next", std::string("\0Q", 2)},
      {"Insert", std::string("\0R", 2)},           {"Delete", std::string("\0S", 2)},
      {"F1", std::string("\0;", 2)},               {"F10", std::string("\0D", 2)},
      {"F11", std::string("\0\x85", 2)},           {"F12", std::string("\0\x86", 2)},
      {"ctrl+a", "\x01"},  {"ctrl+z", "\x1a"},     {"ctrl+shift+b", "\x02"},
  };
  std::vector<std::string> typed;
  std::string headless;
  for (const Key& key : keys) {
    typed.emplace_back(key.xdotool);
    headless += key.headless;
  }
  BackgroundProgram program(windowRequest("key-codes"));
  ProgramWindow window(xvfb_, program);
  ASSERT_EQ(window.find(kWindowWait), "");
  ASSERT_EQ(window.pressKeys(typed), "");
  EXPECT_EQ(window.waitUntilShows(headlessScreen("key-codes", headless), 2, 2, kWindowWait), "");
  ASSERT_EQ(window.pressKeys({"q"}), "");
  EXPECT_EQ(program.waitForEnd(kWindowWait).exit_status, 0);
}

TEST_F(WindowDisplayRun, CtrlCCtrlBreakAndClosingTheWindowRaiseTheInterrupt) {
  BackgroundProgram program(windowRequest("interrupt-handler"));
  ProgramWindow window(xvfb_, program);
  ASSERT_EQ(window.find(kWindowWait), "");
  ASSERT_EQ(window.pressKeys({"a", "ctrl+c", "b", "ctrl+Pause"}), "");
  ASSERT_EQ(window.requestClose(), "");
  // Refused three times, and neither key of the interrupt reached the program as a key.
  EXPECT_EQ(window.waitUntilShows(headlessScreen("interrupt-handler", "a\x03" "b\x03\x03"), 2, 2,
                                  kWindowWait),
            "");
  EXPECT_FALSE(program.exited()) << "the close request was refused like Ctrl-C";
  ASSERT_EQ(window.pressKeys({"q"}), "");
  const ProgramEnd end = program.waitForEnd(kWindowWait);
  EXPECT_EQ(end.exit_status, 0) << end.errors;
}

TEST_F(WindowDisplayRun, ASignalFromOutsideIsHandledWhileTheWindowWaitsForAKey) {
  // As from Ctrl-C in the terminal the program was started from: the event wait cannot be woken
  // by the signal, yet the refusal must come without a key.
  BackgroundProgram program(windowRequest("interrupt-handler"));
  ProgramWindow window(xvfb_, program);
  ASSERT_EQ(window.find(kWindowWait), "");
  ASSERT_EQ(window.pressKeys({"a"}), "");
  EXPECT_EQ(window.waitUntilShows(headlessScreen("interrupt-handler", "a"), 2, 2, kWindowWait),
            "");
  ASSERT_EQ(::kill(program.pid(), SIGINT), 0);
  EXPECT_EQ(window.waitUntilShows(headlessScreen("interrupt-handler", "a\x03"), 2, 2,
                                  kWindowWait),
            "");
  ASSERT_EQ(window.pressKeys({"q"}), "");
  EXPECT_EQ(program.waitForEnd(kWindowWait).exit_status, 0);
}

TEST_F(WindowDisplayRun, WithoutAHandlerTheInterruptEndsTheProgram) {
  for (const bool by_closing : {false, true}) {
    SCOPED_TRACE(by_closing ? "closing the window" : "Ctrl-C");
    BackgroundProgram program(windowRequest("interrupt-default"));
    ProgramWindow window(xvfb_, program);
    ASSERT_EQ(window.find(kWindowWait), "");
    EXPECT_EQ(window.waitUntilShows(headlessScreen("interrupt-default", ""), 2, 2, kWindowWait),
              "");
    ASSERT_EQ(by_closing ? window.requestClose() : window.pressKeys({"ctrl+c"}), "");
    const ProgramEnd end = program.waitForEnd(kWindowWait);
    EXPECT_EQ(end.end_signal, SIGINT) << "status " << end.exit_status << ": " << end.errors;
  }
}

// SIGTERM and SIGHUP cannot wake the window's event wait either, yet end the run at the key
// wait, without a key, as on a terminal: the guard's SIGTERM, and the probe's hang-up.
TEST_F(WindowDisplayRun, AnEndSignalEndsTheRunWhileTheWindowWaitsForAKey) {
  fs::create_directories(windowDriveC() / "memryutl");
  std::FILE* table = std::fopen((windowDriveC() / "memryutl" / "vesto.dat").c_str(), "w");
  std::fputs("ABC      ", table);
  std::fclose(table);
  struct Case {
    const char* what;
    const char* program;
    int signal_number;
  };
  const Case cases[] = {{"the guard, SIGTERM", VESTOGATE_PATH, SIGTERM},
                        {"the probe, SIGHUP", FACILITY_PROBE_PATH, SIGHUP}};
  for (const Case& c : cases) {
    RunRequest request = windowRequest("interrupt-default");
    request.program = c.program;
    if (request.program == VESTOGATE_PATH) request.arguments.clear();
    BackgroundProgram program(request);
    ProgramWindow window(xvfb_, program);
    ASSERT_EQ(window.find(kWindowWait), "") << c.what;
    std::this_thread::sleep_for(200ms);  // at its key wait by now, as a rule; any wait will do
    ASSERT_EQ(::kill(program.pid(), c.signal_number), 0) << c.what;
    const ProgramEnd end = program.waitForEnd(kWindowWait);
    EXPECT_FALSE(end.timed_out) << c.what << ": it waited on for a key";
    EXPECT_EQ(end.end_signal, c.signal_number) << c.what << ", status " << end.exit_status;
  }
}

TEST_F(WindowDisplayRun, TheStartModeIsItsCharacterScreenInTheSameWindow) {
  BackgroundProgram program(windowRequest("start-mode"));
  ProgramWindow window(xvfb_, program);
  ASSERT_EQ(window.find(kWindowWait), "");
  EXPECT_EQ(window.waitUntilShows(headlessScreen("start-mode", ""), 2, 2, kWindowWait), "");
  ASSERT_EQ(window.pressKeys({"x"}), "");
  EXPECT_EQ(program.waitForEnd(kWindowWait).exit_status, 0);
}

TEST_F(WindowDisplayRun, APasswordTypedInTheWindowIsAccepted) {
  BackgroundProgram program(windowRequest("password"));
  ProgramWindow window(xvfb_, program);
  ASSERT_EQ(window.find(kWindowWait), "");
  ASSERT_EQ(window.pressKeys(keysFor("SES")), "");
  EXPECT_EQ(window.waitUntilShows(headlessScreen("password", "SES"), 2, 2, kWindowWait), "");
  ASSERT_EQ(window.pressKeys(keysFor("AME\r")), "");
  const ProgramEnd end = program.waitForEnd(kWindowWait);
  EXPECT_EQ(end.exit_status, 0) << end.errors;
}

// The loudest sample of the 16-bit sound that SDL's disk driver wrote to `path` (0 when none).
int loudestSample(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  int loudest = 0;
  for (std::int16_t sample = 0; file.read(reinterpret_cast<char*>(&sample), sizeof sample);) {
    loudest = std::max(loudest, std::abs(static_cast<int>(sample)));
  }
  return loudest;
}

TEST_F(WindowDisplayRun, TheFirstBellOpensTheSoundAndPlaysItsTone) {
  // SDL's disk driver stands for a sound device: it writes what would be heard to a file, which
  // it creates when the sound opens.
  const fs::path sound = folder_.path() / "sound.raw";
  BackgroundProgram program(windowRequest(
      "password", {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", sound.string()}}));
  ProgramWindow window(xvfb_, program);
  ASSERT_EQ(window.find(kWindowWait), "");
  ASSERT_EQ(window.waitUntilShows(headlessScreen("password", ""), 2, 2, kWindowWait), "");
  EXPECT_FALSE(fs::exists(sound)) << "the sound was opened before any bell rang";

  ASSERT_EQ(window.pressKeys({"Return"}), "");  // a wrong entry rings the bell
  EXPECT_EQ(window.waitUntilShows(headlessScreen("password", "\r"), 2, 2, kWindowWait), "");
  // The tone's peak is a quarter of full scale; silence around it is 0.
  const auto give_up = std::chrono::steady_clock::now() + kWindowWait;
  while (loudestSample(sound) < 8000 && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_GE(loudestSample(sound), 8000) << "no tone reached the sound device";
  EXPECT_LE(loudestSample(sound), 8192);

  // With the sound's threads started, a signal from outside is still the facility's.
  ASSERT_EQ(::kill(program.pid(), SIGINT), 0);
  EXPECT_EQ(window.waitUntilShows(headlessScreen("password", "\r\x03"), 2, 2, kWindowWait), "");
  ASSERT_EQ(window.pressKeys(keysFor("SESAME\r")), "");
  const ProgramEnd end = program.waitForEnd(kWindowWait);
  EXPECT_EQ(end.exit_status, 0) << end.errors;
  EXPECT_EQ(end.errors, "");
}

TEST_F(WindowDisplayRun, WhereNoSoundOpensTheBellsGoOnQuietly) {
  // An audio driver that does not exist: SDL's sound cannot start, as on a machine without one.
  BackgroundProgram program(windowRequest("password", {{"SDL_AUDIODRIVER", "none-such"}}));
  ProgramWindow window(xvfb_, program);
  ASSERT_EQ(window.find(kWindowWait), "");
  ASSERT_EQ(window.pressKeys({"Return", "Return"}), "");  // two bells: the first tries the sound
  EXPECT_EQ(window.waitUntilShows(headlessScreen("password", "\r\r"), 2, 2, kWindowWait), "");
  ASSERT_EQ(window.pressKeys(keysFor("SESAME\r")), "");
  const ProgramEnd end = program.waitForEnd(kWindowWait);
  EXPECT_EQ(end.exit_status, 0) << end.errors;
  EXPECT_EQ(end.errors, "") << "a missing sound is no message";
}

TEST_F(WindowDisplayRun, ThreeWrongPasswordsRestartWithTheInterruptRefusedMeanwhile) {
  BackgroundProgram program(windowRequest("password"));
  ProgramWindow window(xvfb_, program);
  ASSERT_EQ(window.find(kWindowWait), "");
  std::vector<std::string> keys = keysFor("ABC\r");
  keys.emplace_back("ctrl+c");
  for (const std::string& key : keysFor("DEF\r")) keys.push_back(key);
  ASSERT_EQ(window.pressKeys(keys), "");
  ASSERT_EQ(window.requestClose(), "");
  ASSERT_EQ(window.pressKeys(keysFor("GHI")), "");
  EXPECT_EQ(window.waitUntilShows(headlessScreen("password", "ABC\r\x03" "DEF\r\x03GHI"), 2, 2,
                                  kWindowWait),
            "");
  ASSERT_EQ(window.pressKeys({"Return"}), "");
  const ProgramEnd end = program.waitForEnd(kWindowWait);
  EXPECT_EQ(end.exit_status, 19) << end.errors;
}

TEST_F(WindowDisplayRun, AnEntryTypedInTheWindowWritesTheSameFileAsHeadless) {
  BackgroundProgram program(windowRequest("entry-file"));
  ProgramWindow window(xvfb_, program);
  ASSERT_EQ(window.find(kWindowWait), "");
  ASSERT_EQ(window.pressKeys(keysFor("Open5\r")), "");
  const ProgramEnd end = program.waitForEnd(kWindowWait);
  ASSERT_EQ(end.exit_status, 0) << end.errors;

  Environment environment = baseEnvironment(headlessDriveC());
  environment["VESTO_VIDEO"] = "headless";
  const RunResult headless = runProgram({.program = FACILITY_PROBE_PATH,
                                         .arguments = {"entry-file"},
                                         .environment = environment,
                                         .input = "Open5\r",
                                         .working_directory = headlessDriveC(),
                                         .time_limit = 60s});
  ASSERT_EQ(headless.exit_status, 0) << headless.errors;
  EXPECT_EQ(testing::readFile(windowDriveC() / "entry.dat"), "Open5    ");
  EXPECT_EQ(testing::readFile(windowDriveC() / "entry.dat"),
            testing::readFile(headlessDriveC() / "entry.dat"));
}

// The real programs in the window: the guard lets the right password in, and refuses the
// interrupt key and a close request while three wrong ones end in the restart status; the
// manager's first-time setup typed in the window writes the file the same keys write headless.
TEST_F(WindowDisplayRun, TheGuardInTheWindowAcceptsItsPasswordAndRefusesTheRest) {
  fs::create_directories(windowDriveC() / "memryutl");
  std::FILE* table = std::fopen((windowDriveC() / "memryutl" / "vesto.dat").c_str(), "w");
  std::fputs("ABC      ", table);
  std::fclose(table);
  {
    RunRequest request = windowRequest("");
    request.program = VESTOGATE_PATH;
    request.arguments.clear();
    BackgroundProgram guard(request);
    ProgramWindow window(xvfb_, guard);
    ASSERT_EQ(window.find(kWindowWait), "");
    // Keys typed while a loaded machine is still giving the new window its focus can be lost;
    // the password is typed again then, which a refused first entry allows.
    for (int tries = 0; tries < 3 && !guard.exited(); ++tries) {
      ASSERT_EQ(window.pressKeys(keysFor("ABC\r")), "");
      for (int wait = 0; wait < 50 && !guard.exited(); ++wait) std::this_thread::sleep_for(100ms);
    }
    const ProgramEnd end = guard.waitForEnd(kWindowWait);
    EXPECT_EQ(end.exit_status, 0) << end.errors;
  }
  {
    RunRequest request = windowRequest("");
    request.program = VESTOGATE_PATH;
    request.arguments.clear();
    BackgroundProgram guard(request);
    ProgramWindow window(xvfb_, guard);
    ASSERT_EQ(window.find(kWindowWait), "");
    std::vector<std::string> keys = keysFor("X\r");
    keys.emplace_back("ctrl+c");
    for (const std::string& key : keysFor("Y\r")) keys.push_back(key);
    ASSERT_EQ(window.pressKeys(keys), "");
    ASSERT_EQ(window.requestClose(), "");
    ASSERT_EQ(window.pressKeys(keysFor("Z\r")), "");
    // As above: should early keys have been lost, further wrong entries bring the third refusal.
    for (int tries = 0; tries < 3 && !guard.exited(); ++tries) {
      for (int wait = 0; wait < 50 && !guard.exited(); ++wait) std::this_thread::sleep_for(100ms);
      if (!guard.exited()) {
        ASSERT_EQ(window.pressKeys(keysFor("Q\r")), "");
      }
    }
    const ProgramEnd end = guard.waitForEnd(kWindowWait);
    EXPECT_EQ(end.exit_status, 19) << "the restart, after both refusals; " << end.errors;
  }
}

TEST_F(WindowDisplayRun, TheManagersSetupTypedInTheWindowWritesWhatHeadlessWrites) {
  const std::string keys = "abc\rDEFGHIJK\r";
  for (const fs::path& drive_c : {windowDriveC(), headlessDriveC()}) {
    fs::create_directories(drive_c / "memryutl");
  }
  RunRequest request = windowRequest("");
  request.program = VESTOADM_PATH;
  request.arguments.clear();
  request.working_directory = windowDriveC() / "memryutl";
  BackgroundProgram manager(request);
  ProgramWindow window(xvfb_, manager);
  ASSERT_EQ(window.find(kWindowWait), "");
  ASSERT_EQ(window.pressKeys(keysFor(keys)), "");
  ASSERT_EQ(window.pressKeys(keysFor("e")), "");
  const ProgramEnd end = manager.waitForEnd(kWindowWait);
  ASSERT_EQ(end.exit_status, 0) << end.errors;

  Environment environment = baseEnvironment(headlessDriveC());
  environment["VESTO_VIDEO"] = "headless";
  const RunResult headless = runProgram({.program = VESTOADM_PATH,
                                         .arguments = {},
                                         .environment = environment,
                                         .input = keys + "e",
                                         .working_directory = headlessDriveC() / "memryutl",
                                         .time_limit = 60s});
  ASSERT_EQ(headless.exit_status, 0) << headless.errors;
  const std::string window_table = testing::readFile(windowDriveC() / "memryutl" / "vesto.dat");
  EXPECT_EQ(window_table, "ABC      DEFGHIJK ");
  EXPECT_EQ(window_table, testing::readFile(headlessDriveC() / "memryutl" / "vesto.dat"));
}

TEST_F(WindowDisplayRun, KeysTypedDuringAPauseWaitForTheReadsAfterIt) {
  // 1000 counts of 3 ms: a three-second pause, slept, with the window's events still handled.
  BackgroundProgram program(windowRequest("pause-keys", {{"VESTO_DELAY_NS", "3000000"}}));
  ProgramWindow window(xvfb_, program);
  ASSERT_EQ(window.find(kWindowWait), "");
  ASSERT_EQ(window.pressKeys({"x", "y"}), "");
  EXPECT_EQ(window.waitUntilShows(headlessScreen("pause-keys", "xy"), 2, 2, kWindowWait), "");
  ASSERT_EQ(window.pressKeys({"q"}), "");
  const ProgramEnd end = program.waitForEnd(kWindowWait);
  EXPECT_EQ(end.exit_status, 0) << end.errors;
  EXPECT_GE(end.wall_time, 3s);
  EXPECT_LT(end.cpu_time * 3, end.wall_time) << "a pause must sleep, not spin";
}

TEST_F(WindowDisplayRun, TheWindowShowsPixelsInWholeBlocksAtEveryScale) {
  struct Case {
    const char* scale;  // "" leaves VESTO_SCALE unset
    int block_width, block_height;
  };
  // Unset, the window opens at 1280 x 1000 on this 1600 x 1200 screen: 2 x 5 blocks, the shape a
  // PC's monitor gave the 640 x 200 picture.
  const Case cases[] = {{"1", 1, 1}, {"2", 2, 2}, {"", 2, 5}};
  const Framebuffer expected = headlessScreen("draw", "");
  for (const Case& test_case : cases) {
    SCOPED_TRACE(std::string("VESTO_SCALE=") + test_case.scale);
    BackgroundProgram program(windowRequest("draw", {{"VESTO_SCALE", test_case.scale}}));
    ProgramWindow window(xvfb_, program);
    ASSERT_EQ(window.find(kWindowWait), "");
    EXPECT_EQ(window.waitUntilShows(expected, test_case.block_width, test_case.block_height,
                                    kWindowWait),
              "");
    ASSERT_EQ(window.pressKeys({"q"}), "");
    EXPECT_EQ(program.waitForEnd(kWindowWait).exit_status, 3);
  }
}

TEST_F(WindowDisplayRun, AResizedWindowShowsThePictureCentredOnBlack) {
  struct Case {
    const char* scale;  // "" leaves VESTO_SCALE unset
    int first_block_width, first_block_height;  // as the window opens
    int width, height;                          // the window's new size
    testing::WindowLayout layout;               // in it
  };
  // Unset, the largest PC-shaped blocks that fit (2 x 5 still, 3 x 7 would not); at scale 2,
  // 2 x 2 blocks where they fit, else the largest whole scale that does.
  const Case cases[] = {
      {"", 2, 5, 1600, 1100, {.block_width = 2, .block_height = 5, .x = 160, .y = 50}},
      {"2", 2, 2, 1600, 1100, {.block_width = 2, .block_height = 2, .x = 160, .y = 350}},
      {"2", 2, 2, 700, 300, {.block_width = 1, .block_height = 1, .x = 30, .y = 50}},
  };
  const Framebuffer expected = headlessScreen("draw", "");
  for (const Case& test_case : cases) {
    SCOPED_TRACE(std::string("VESTO_SCALE=") + test_case.scale + ", " +
                 std::to_string(test_case.width) + " x " + std::to_string(test_case.height));
    BackgroundProgram program(windowRequest("draw", {{"VESTO_SCALE", test_case.scale}}));
    ProgramWindow window(xvfb_, program);
    ASSERT_EQ(window.find(kWindowWait), "");
    ASSERT_EQ(window.waitUntilShows(expected, test_case.first_block_width,
                                    test_case.first_block_height, kWindowWait),
              "");
    ASSERT_EQ(window.resize(test_case.width, test_case.height), "");
    testing::WindowLayout layout = test_case.layout;
    layout.window_width = test_case.width;
    layout.window_height = test_case.height;
    EXPECT_EQ(window.waitUntilShows(expected, layout, kWindowWait), "");
    ASSERT_EQ(window.pressKeys({"q"}), "");
    const ProgramEnd end = program.waitForEnd(kWindowWait);
    EXPECT_EQ(end.exit_status, 3) << end.errors;
  }
}

TEST_F(WindowDisplayRun, UnsetTheWindowIsChosenWhereADisplayServerAnswers) {
  BackgroundProgram program(windowRequest("draw", {{"VESTO_VIDEO", ""}}));
  ProgramWindow window(xvfb_, program);
  ASSERT_EQ(window.find(kWindowWait), "");
  ASSERT_EQ(window.pressKeys({"q"}), "");
  EXPECT_EQ(program.waitForEnd(kWindowWait).exit_status, 3);
}

// The comparison itself, on a made-up grab: it must see one pixel and the window's size.
TEST(WindowDifference, SeesASingleWrongPixelAndAWrongSize) {
  Framebuffer screen;
  screen.set(100, 50, 14);
  testing::DecodedPng grab;
  grab.width = 1280;
  grab.height = 400;
  grab.colour_type = 2;
  for (int y = 0; y < grab.height; ++y) {
    for (int x = 0; x < grab.width; ++x) {
      grab.truecolour.push_back(kEgaPalette[screen.at(x / 2, y / 2)]);
    }
  }
  EXPECT_EQ(testing::windowDifference(screen, 2, 2, grab), "");

  grab.truecolour[101 * 1280 + 201] = Rgb{0xFE, 0xFF, 0x55};  // near yellow is not yellow
  EXPECT_EQ(testing::windowDifference(screen, 2, 2, grab),
            "1 window pixels differ, the first at (201,101), in text row 7 column 13; window row "
            "101 from x=193:\n"
            "  expected 0000000ee0000000000000000000000000000000000000000000000000000000\n"
            "  window   0000000e?0000000000000000000000000000000000000000000000000000000\n"
            "                   ^");
  EXPECT_EQ(testing::windowDifference(screen, 2, 5, grab),
            "the window is 1280 x 400, not 1280 x 1000");
}

// The same in a larger window: the picture where the layout puts it, black around it.
TEST(WindowDifference, SeesThePictureWhereTheLayoutPutsItAndOnlyBlackAroundIt) {
  Framebuffer screen;
  screen.set(0, 0, 14);
  screen.set(639, 199, 9);
  const testing::WindowLayout layout{.block_width = 1,
                                     .block_height = 1,
                                     .x = 10,
                                     .y = 5,
                                     .window_width = 660,
                                     .window_height = 210};
  testing::DecodedPng grab;
  grab.width = 660;
  grab.height = 210;
  grab.colour_type = 2;
  grab.truecolour.assign(660 * 210, kEgaPalette[0]);
  grab.truecolour[5 * 660 + 10] = kEgaPalette[14];
  grab.truecolour[204 * 660 + 649] = kEgaPalette[9];
  EXPECT_EQ(testing::windowDifference(screen, layout, grab), "");
  EXPECT_EQ(testing::windowDifference(screen, 1, 1, grab),
            "the window is 660 x 210, not 640 x 200");

  auto shifted = grab;  // the picture one pixel too far right
  shifted.truecolour[5 * 660 + 10] = kEgaPalette[0];
  shifted.truecolour[5 * 660 + 11] = kEgaPalette[14];
  EXPECT_NE(testing::windowDifference(screen, layout, shifted).find(
                "2 window pixels differ, the first at (10,5), in text row 1 column 1"),
            std::string::npos);

  auto stray = grab;  // a pixel of the picture's colour in the black around it
  stray.truecolour[209 * 660 + 659] = kEgaPalette[15];
  EXPECT_NE(testing::windowDifference(screen, layout, stray).find(
                "1 window pixels differ, the first at (659,209), outside the picture"),
            std::string::npos);
}

// Runs without a window: what the display choice does where none can be shown.
class DisplayChoiceRun : public ::testing::Test {
 protected:
  RunResult run(const Environment& extra) const {
    Environment environment = {{"PATH", "/usr/bin:/bin"},
                               {"HOME", folder_.path().string()},
                               {"VESTO_DRIVE_C", folder_.path().string()},
                               {"VESTO_DELAY_NS", "0"}};
    withoutLeakCheck(environment);
    for (const auto& [name, value] : extra) environment[name] = value;
    return runProgram({.program = FACILITY_PROBE_PATH,
                       .arguments = {"draw"},
                       .environment = environment,
                       .input = "q",
                       .working_directory = folder_.path(),
                       .time_limit = 60s});
  }
  // A DISPLAY that names a socket where nothing listens.
  std::string deadDisplay() const { return (folder_.path() / "no-server").string() + ":0"; }

  TemporaryFolder folder_;
};

TEST_F(DisplayChoiceRun, WithoutADisplayServerTheDefaultIsHeadlessAndTheWindowByNameFails) {
  const RunResult by_default = run({{"DISPLAY", deadDisplay()}});
  EXPECT_EQ(by_default.exit_status, 3) << by_default.errors;
  EXPECT_EQ(by_default.output, "\a") << "the headless display's bell byte";
  EXPECT_EQ(by_default.errors, "");

  const RunResult by_name = run({{"DISPLAY", deadDisplay()}, {"VESTO_VIDEO", "window"}});
  EXPECT_EQ(by_name.exit_status, 121);
  EXPECT_EQ(by_name.errors,
            "facility_probe: VESTO_VIDEO: window: no display server answers (DISPLAY, "
            "WAYLAND_DISPLAY)\n");
}

// An X display of this machine (":N", the abstract socket Xlib tries first; no file is made)
// that takes connections (the kernel queues them) and never answers, as a hung server does:
// each program starts on the next display after a short look, and a window asked for by name
// is refused, never waited for.
TEST_F(DisplayChoiceRun, AServerThatNeverAnswersIsPassedOver) {
  const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(server, 0);
  std::string silent_display;
  for (int number = 700; number < 1000 && silent_display.empty(); ++number) {
    const std::string name = "/tmp/.X11-unix/X" + std::to_string(number);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());  // abstract: a zero byte first
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (!fs::exists(name) &&
        ::bind(server, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
      silent_display = ":" + std::to_string(number);
    }
  }
  ASSERT_FALSE(silent_display.empty()) << "no free display number";
  ASSERT_EQ(::listen(server, 16), 0);
  fs::create_directories(folder_.path() / "memryutl");
  std::FILE* table = std::fopen((folder_.path() / "memryutl" / "vesto.dat").c_str(), "w");
  std::fputs("ABC      ", table);
  std::fclose(table);
  struct Case {
    const char* program;
    const char* keys;
  };
  for (const Case& c : {Case{VESTOGATE_PATH, "ABC\r"}, Case{VESTOADM_PATH, "E"}}) {
    Environment environment = {{"PATH", "/usr/bin:/bin"},
                               {"HOME", folder_.path().string()},
                               {"VESTO_DRIVE_C", folder_.path().string()},
                               {"VESTO_DELAY_NS", "0"},
                               {"DISPLAY", silent_display}};
    withoutLeakCheck(environment);
    const RunResult result = runProgram({.program = c.program,
                                         .arguments = {},
                                         .environment = environment,
                                         .input = c.keys,
                                         .working_directory = folder_.path() / "memryutl",
                                         .time_limit = 20s});
    EXPECT_FALSE(result.timed_out) << c.program << ": held up by the silent server";
    EXPECT_EQ(result.exit_status, 0) << c.program << "\n" << result.errors;
  }
  const RunResult by_name = run({{"DISPLAY", silent_display}, {"VESTO_VIDEO", "window"}});
  EXPECT_EQ(by_name.exit_status, 121);
  EXPECT_EQ(by_name.errors,
            "facility_probe: VESTO_VIDEO: window: no display server answers (DISPLAY, "
            "WAYLAND_DISPLAY)\n");
  ::close(server);
}

TEST_F(DisplayChoiceRun, AnUnusableBareConsoleSaysWhyAndGivesWayUnlessAskedForByName) {
  SystemConsoleDevices devices;
  const auto problem = bareConsoleProblem(devices);
  if (!problem) {
    GTEST_SKIP() << "this machine's graphics card and keyboard can be opened: starting the bare "
                    "console here would take the machine's console (the checks are tested "
                    "with fake devices)";
  }
  const RunResult by_default = run({{"SDL_VIDEODRIVER", "kmsdrm"}});
  EXPECT_EQ(by_default.exit_status, 3) << by_default.errors;
  EXPECT_EQ(by_default.output, "\a");
  EXPECT_EQ(by_default.errors, "facility_probe: the bare console cannot be used: " + *problem +
                                   "; using the headless display\n");

  const RunResult by_name = run({{"SDL_VIDEODRIVER", "kmsdrm"}, {"VESTO_VIDEO", "window"}});
  EXPECT_EQ(by_name.exit_status, 121);
  EXPECT_EQ(by_name.errors,
            "facility_probe: VESTO_VIDEO: window: the bare console cannot be used: " + *problem +
                "\n");
}

}  // namespace
}  // namespace vesto
