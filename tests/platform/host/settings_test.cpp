// The VESTO_* settings as tables from environments to the settings they give or the one-line
// message that refuses them. Relative drive C paths are resolved in a temporary folder made the
// current directory for the test.
#include "platform/host/settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace vesto {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using Environment = std::map<std::string, std::string>;

// Runs readSettings on a map in place of the process environment, so each test states the
// variables it supplies. A name the map lacks gives a null pointer, as getenv does, while an entry
// holding "" gives a pointer to an empty string. The tables need that difference to try unset and
// empty settings separately.
std::variant<Settings, std::string> readFrom(const Environment& environment) {
  return readSettings([&environment](const char* name) -> const char* {
    const auto found = environment.find(name);
    // The pointer goes into the map's own string, with no copy made. It stays valid because the
    // map is const here and outlives the call to readSettings.
    return found == environment.end() ? nullptr : found->second.c_str();
  });
}

// The settings, or a test failure that shows the message instead.
Settings settingsOrFail(const Environment& environment) {
  // ADD_FAILURE is used because gtest's fatal forms return without a value and so cannot stand in
  // a function that returns one. The test is marked failed but goes on with default Settings, so
  // the checks after this one may fail too; the "refused" line is the one that gives the cause.
  auto result = readFrom(environment);
  if (auto* message = std::get_if<std::string>(&result)) {
    ADD_FAILURE() << "refused: " << *message;
    return {};
  }
  // Moving the variant lets std::get move the Settings out instead of copying them; result is not
  // used again.
  return std::get<Settings>(std::move(result));
}

// The counterpart of settingsOrFail for environments that must be refused. Accepted settings are
// recorded as a failure without ending the test, so a table goes on to its remaining rows.
std::string messageOrFail(const Environment& environment) {
  auto result = readFrom(environment);
  if (!std::holds_alternative<std::string>(result)) {
    ADD_FAILURE() << "accepted, but a message was expected";
    return "";
  }
  return std::get<std::string>(result);
}

// HOME is still given because the default drive C is built from it; with an empty environment
// readSettings refuses, as the table of refusals below checks.
TEST(ReadSettings, NothingSetGivesTheDefaults) {
  const Settings settings = settingsOrFail({{"HOME", "/home/ada"}});
  EXPECT_EQ(settings.display, DisplayChoice::Headless);
  EXPECT_EQ(settings.drive_c, "/home/ada/.local/share/vesto/drive-c");
  EXPECT_TRUE(settings.drive_c_is_default);
  // Written as a number on purpose of the check: the table of accepted values compares with
  // kDefaultDelayNs and would follow a change of that constant, while this line would fail.
  EXPECT_EQ(settings.delay_ns, 20'000);
  EXPECT_EQ(settings.restart, RestartChoice::ExitStatus);
  EXPECT_FALSE(settings.screen_base.has_value());
  EXPECT_FALSE(settings.frames.has_value());
}

// No HOME is given, since an absolute VESTO_DRIVE_C does not need the default folder. The scale,
// console and serial TERM settings are not part of this environment; they have tables of their own
// below.
TEST(ReadSettings, EverythingSet) {
  const Settings settings = settingsOrFail({{"VESTO_VIDEO", "headless"},
                                            {"VESTO_DRIVE_C", "/srv/drive-c"},
                                            {"VESTO_DELAY_NS", "1500"},
                                            {"VESTO_RESTART", "reboot"},
                                            {"VESTO_SCREEN", "out/final"},
                                            {"VESTO_FRAMES", "out/frames"}});
  EXPECT_EQ(settings.display, DisplayChoice::Headless);
  EXPECT_EQ(settings.drive_c, "/srv/drive-c");
  EXPECT_FALSE(settings.drive_c_is_default);
  EXPECT_EQ(settings.delay_ns, 1500);
  EXPECT_EQ(settings.restart, RestartChoice::Reboot);
  EXPECT_EQ(settings.screen_base, "out/final");  // used as given, like any path of the run
  // An empty optional never equals a value, so this comparison also checks that the setting is
  // present.
  EXPECT_EQ(settings.frames, fs::path("out/frames"));
}

// The default rule: a window where one can be shown, else the terminal where both standard
// streams are one, else headless.
TEST(DefaultDisplay, WindowThenConsoleThenTerminalThenHeadless) {
  // The rows fix the order of preference. A possible window wins whatever the terminal flag says,
  // and a possible console comes next, also when terminal is false. The terminal flag decides only
  // when neither of those is possible.
  struct Case {
    DisplaySurroundings surroundings;
    DisplayChoice display;
  };
  // Rows that omit console_possible leave it at the default DisplaySurroundings gives it. The last
  // two rows can hold only if that default is false, because a possible console would win over
  // both Terminal and Headless.
  const Case cases[] = {
      {{.window_possible = true, .console_possible = true, .terminal = true}, DisplayChoice::Window},
      {{.window_possible = true, .terminal = true}, DisplayChoice::Window},
      {{.window_possible = true, .terminal = false}, DisplayChoice::Window},
      {{.window_possible = false, .console_possible = true, .terminal = true},
       DisplayChoice::Console},
      {{.window_possible = false, .console_possible = true, .terminal = false},
       DisplayChoice::Console},
      {{.window_possible = false, .terminal = true}, DisplayChoice::Terminal},
      {{.window_possible = false, .terminal = false}, DisplayChoice::Headless},
  };
  for (const Case& c : cases) {
    // The rows have no names, so a failure prints the three inputs to show which row it was.
    EXPECT_EQ(defaultDisplay(c.surroundings), c.display)
        << "window " << c.surroundings.window_possible << ", console "
        << c.surroundings.console_possible << ", terminal " << c.surroundings.terminal;
  }
}

// Relative drive C paths depend on the current directory, which the whole process shares. The
// fixture therefore moves into a fresh folder for each test and moves back afterwards, and tests
// using it must not run at the same time as others in one process.
class DriveCSetting : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* base = std::getenv("TMPDIR");
    // mkdtemp replaces the six X characters in place, so the pattern has to be a writable string
    // and holds the real folder name afterwards. An unset or empty TMPDIR falls back to /tmp,
    // giving for example /tmp/vesto-settings- and six characters.
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                          "/vesto-settings-XXXXXX";
    // A failure here ends SetUp and gtest skips the test body, but TearDown still runs, with
    // folder_ and previous_directory_ both empty.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    // The current directory as getcwd reports it, symbolic links resolved.
    folder_ = fs::canonical(pattern).string();
    // The test stands one level below folder_, so a path that goes up with ".." still resolves to
    // somewhere inside the temporary folder.
    fs::create_directory(folder_ + "/work");
    // Must be read before the change of directory on the next line, or TearDown would have nowhere
    // else to return to.
    previous_directory_ = fs::current_path();
    fs::current_path(folder_ + "/work");
  }
  // Leaves the folder before removing it, so that later tests are not left in a current directory
  // that no longer exists. The error_code overloads report file system errors there instead of
  // throwing, so a failed cleanup does not fail the test.
  void TearDown() override {
    std::error_code ignored;
    fs::current_path(previous_directory_, ignored);
    fs::remove_all(folder_, ignored);
  }

  std::string folder_;
  fs::path previous_directory_;
};

TEST_F(DriveCSetting, IsMadeAbsoluteOrDefaultsUnderTheDataFolder) {
  struct Case {
    const char* name;
    Environment environment;
    // A std::string rather than a pointer, because some rows join folder_ or work with a suffix; a
    // pointer into such a temporary would dangle once the table is built.
    std::string drive_c;
    bool is_default;
  };
  const std::string work = folder_ + "/work";
  // The relative rows start from folder_/work: "c-root" becomes folder_/work/c-root, and
  // "../up/./c" climbs to folder_ and ends as folder_/up/c. The test creates neither of these, so
  // a drive C need not exist to be resolved. For the default, an absolute XDG_DATA_HOME comes
  // before HOME, and a relative or empty one is passed over without a message.
  const Case cases[] = {
      {"default under HOME", {{"HOME", "/home/ada"}}, "/home/ada/.local/share/vesto/drive-c", true},
      {"default under XDG_DATA_HOME",
       {{"HOME", "/home/ada"}, {"XDG_DATA_HOME", "/data"}},
       "/data/vesto/drive-c",
       true},
      {"XDG_DATA_HOME alone is enough", {{"XDG_DATA_HOME", "/data/"}}, "/data/vesto/drive-c", true},
      {"a relative XDG_DATA_HOME is ignored",
       {{"HOME", "/home/ada"}, {"XDG_DATA_HOME", "data"}},
       "/home/ada/.local/share/vesto/drive-c",
       true},
      {"an empty XDG_DATA_HOME is ignored",
       {{"HOME", "/home/ada"}, {"XDG_DATA_HOME", ""}},
       "/home/ada/.local/share/vesto/drive-c",
       true},
      {"the default is normalised",
       {{"HOME", "/home//ada/./"}},
       "/home/ada/.local/share/vesto/drive-c",
       true},
      {"empty means the default",
       {{"HOME", "/home/ada"}, {"VESTO_DRIVE_C", ""}},
       "/home/ada/.local/share/vesto/drive-c",
       true},
      {"absolute, needing no HOME", {{"VESTO_DRIVE_C", "/srv/c"}}, "/srv/c", false},
      {"absolute, normalised", {{"VESTO_DRIVE_C", "/srv/./old/../c/"}}, "/srv/c", false},
      {"relative to the current directory", {{"VESTO_DRIVE_C", "c-root"}}, work + "/c-root", false},
      {"relative, going up", {{"VESTO_DRIVE_C", "../up/./c"}}, folder_ + "/up/c", false},
      {"the current directory itself", {{"VESTO_DRIVE_C", "."}}, work, false},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    const Settings settings = settingsOrFail(test_case.environment);
    // Compared as text because path equality goes element by element and would take "/home//ada"
    // and "/home/ada" as equal, hiding a path that was not normalised.
    EXPECT_EQ(settings.drive_c.string(), test_case.drive_c);
    EXPECT_EQ(settings.drive_c_is_default, test_case.is_default);
  }
}

// The messages are compared whole, so their wording is part of what is tested: a changed range, a
// renamed setting or a new display in the list has to be changed here too.
TEST(ReadSettings, RefusesUnusableValuesWithOneLineNamingTheSetting) {
  struct Case {
    const char* name;
    Environment environment;
    std::string message;
  };
  const std::string no_default_drive_c =
      "VESTO_DRIVE_C: not set, and neither XDG_DATA_HOME nor HOME is an absolute path to keep "
      "the default drive C under";
  // The limits are tried from both sides. A delay of 1000000001 is refused here and 1000000000 is
  // accepted in the next table; scales 0 and 17 are refused here, and 1 and 16 are accepted in the
  // display table.
  const std::string bad_delay = " is not a number of nanoseconds from 0 to 1000000000";
  const std::string bad_scale = " is not a whole-number scale from 1 to 16";
  const Environment home = {{"HOME", "/home/ada"}};
  // Adds one setting to a fresh copy of home, so that a missing HOME cannot be the reason for the
  // refusal. For example, with("VESTO_DELAY_NS", "-1") gives HOME and that delay, and the expected
  // message is "VESTO_DELAY_NS: '-1'" followed by bad_delay.
  auto with = [&home](const char* name, std::string value) {
    Environment environment = home;
    environment[name] = std::move(value);
    return environment;
  };
  // In the line end row the doubled backslash makes the expected message hold the four visible
  // characters \x0A, not the byte itself. The rows with very long numbers exceed 64 bits and must
  // be refused rather than wrap into range. The last row has a bad display, a bad delay and no
  // folder for the default drive C, and only the display is reported.
  const Case cases[] = {
      {"unknown display", with("VESTO_VIDEO", "x11"),
       "VESTO_VIDEO: unknown display 'x11' (this build has: headless, terminal, window, console)"},
      {"display names are exact", with("VESTO_VIDEO", "Headless"),
       "VESTO_VIDEO: unknown display 'Headless' (this build has: headless, terminal, window, console)"},
      {"a line end in a value is shown escaped", with("VESTO_VIDEO", "a\nb"),
       "VESTO_VIDEO: unknown display 'a\\x0Ab' (this build has: headless, terminal, window, console)"},
      {"no HOME for the default drive C", {}, no_default_drive_c},
      {"a relative HOME", {{"HOME", "home/ada"}}, no_default_drive_c},
      {"relative HOME and XDG_DATA_HOME",
       {{"HOME", "h"}, {"XDG_DATA_HOME", "d"}},
       no_default_drive_c},
      {"delay past a second", with("VESTO_DELAY_NS", "1000000001"),
       "VESTO_DELAY_NS: '1000000001'" + bad_delay},
      {"negative delay", with("VESTO_DELAY_NS", "-1"), "VESTO_DELAY_NS: '-1'" + bad_delay},
      {"delay with a sign", with("VESTO_DELAY_NS", "+5"), "VESTO_DELAY_NS: '+5'" + bad_delay},
      {"delay with blanks", with("VESTO_DELAY_NS", " 5"), "VESTO_DELAY_NS: ' 5'" + bad_delay},
      {"delay with a unit", with("VESTO_DELAY_NS", "5ms"), "VESTO_DELAY_NS: '5ms'" + bad_delay},
      {"delay in hexadecimal", with("VESTO_DELAY_NS", "0x10"),
       "VESTO_DELAY_NS: '0x10'" + bad_delay},
      {"delay beyond 64 bits", with("VESTO_DELAY_NS", "99999999999999999999999"),
       "VESTO_DELAY_NS: '99999999999999999999999'" + bad_delay},
      {"unknown restart", with("VESTO_RESTART", "yes"),
       "VESTO_RESTART: unknown choice 'yes' (use reboot or unit, or leave it unset to end with exit "
       "status 19)"},
      {"scale zero", with("VESTO_SCALE", "0"), "VESTO_SCALE: '0'" + bad_scale},
      {"scale past the largest", with("VESTO_SCALE", "17"), "VESTO_SCALE: '17'" + bad_scale},
      {"scale far past the largest", with("VESTO_SCALE", "99999999999999999999"),
       "VESTO_SCALE: '99999999999999999999'" + bad_scale},
      {"scale not whole", with("VESTO_SCALE", "1.5"), "VESTO_SCALE: '1.5'" + bad_scale},
      {"scale with a sign", with("VESTO_SCALE", "+2"), "VESTO_SCALE: '+2'" + bad_scale},
      {"scale with a unit", with("VESTO_SCALE", "2x"), "VESTO_SCALE: '2x'" + bad_scale},
      {"an added console that climbs out of /dev", with("VESTO_CONSOLES_ADDED", "../tmp/x"),
       "VESTO_CONSOLES_ADDED: '../tmp/x' is neither an absolute path nor a name under /dev"},
      {"an added console path that climbs", with("VESTO_CONSOLES_ADDED", "/dev/pts/../../x"),
       "VESTO_CONSOLES_ADDED: '/dev/pts/../../x' is neither an absolute path nor a name under "
       "/dev"},
      {"a serial TERM naming a file", with("VESTO_SERIAL_TERM", "../../tmp/t"),
       "VESTO_SERIAL_TERM: '../../tmp/t' is not a terminal's name"},
      {"a serial TERM with a blank", with("VESTO_SERIAL_TERM", "vt 220"),
       "VESTO_SERIAL_TERM: 'vt 220' is not a terminal's name"},
      {"the first unusable setting is the one named",
       {{"VESTO_VIDEO", "sdl"}, {"VESTO_DELAY_NS", "x"}},
       "VESTO_VIDEO: unknown display 'sdl' (this build has: headless, terminal, window, console)"},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    const std::string message = messageOrFail(test_case.environment);
    EXPECT_EQ(message, test_case.message);
    // Equality alone would let a line break through if the expected text held one too; this check
    // also keeps the table itself to one-line messages.
    EXPECT_EQ(message.find('\n'), std::string::npos);
  }
}

TEST(ReadSettings, AcceptedValues) {
  struct Case {
    const char* name;
    Environment environment;
    std::int64_t delay_ns;
    RestartChoice restart;
  };
  // Every row sets HOME, since the default drive C is needed throughout. The row of leading zeros
  // shows that the value is limited and not the number of digits: a long run of zeros before a 7
  // is still 7, while the long run of nines above is refused.
  const Case cases[] = {
      {"empty settings are unset",
       {{"HOME", "/h"}, {"VESTO_VIDEO", ""}, {"VESTO_DELAY_NS", ""}, {"VESTO_RESTART", ""}},
       kDefaultDelayNs, RestartChoice::ExitStatus},
      {"no delay", {{"HOME", "/h"}, {"VESTO_DELAY_NS", "0"}}, 0, RestartChoice::ExitStatus},
      {"a whole second", {{"HOME", "/h"}, {"VESTO_DELAY_NS", "1000000000"}}, 1'000'000'000,
       RestartChoice::ExitStatus},
      {"leading zeros", {{"HOME", "/h"}, {"VESTO_DELAY_NS", "0000000000000000000000007"}}, 7,
       RestartChoice::ExitStatus},
      {"reboot", {{"HOME", "/h"}, {"VESTO_RESTART", "reboot"}}, kDefaultDelayNs,
       RestartChoice::Reboot},
      {"the unit resets", {{"HOME", "/h"}, {"VESTO_RESTART", "unit"}}, kDefaultDelayNs,
       RestartChoice::Unit},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    const Settings settings = settingsOrFail(test_case.environment);
    EXPECT_EQ(settings.delay_ns, test_case.delay_ns);
    EXPECT_EQ(settings.restart, test_case.restart);
    // No row names a display, and setting a delay or a restart choice must not alter the one
    // reported.
    EXPECT_EQ(settings.display, DisplayChoice::Headless);
  }
}

// The skipped consoles stay as the words given, while the added ones become paths. Both lists are
// compared as vectors, so the order in which they were written counts as well.
TEST(ReadSettings, ConsolesSkippedAddedAndTheSerialTerm) {
  using Paths = std::vector<fs::path>;
  using Words = std::vector<std::string>;
  struct Case {
    const char* name;
    Environment environment;
    Words skipped;
    Paths added;
    std::string serial_term;
  };
  // Blanks and commas both separate words and empty words are dropped, so "ttyS1, ttyS2 ,,hvc0"
  // gives three words and not four. Among the added consoles an absolute path is kept, and a name
  // gets /dev/ in front: "pts/4" becomes /dev/pts/4.
  const Case cases[] = {
      {"none by default", {{"HOME", "/h"}}, {}, {}, "vt220"},
      {"empty is unset",
       {{"HOME", "/h"},
        {"VESTO_CONSOLES_SKIPPED", ""},
        {"VESTO_CONSOLES_ADDED", ""},
        {"VESTO_SERIAL_TERM", ""}},
       {},
       {},
       "vt220"},
      {"words split at commas and blanks",
       {{"HOME", "/h"}, {"VESTO_CONSOLES_SKIPPED", "ttyS1, ttyS2 ,,hvc0"}},
       {"ttyS1", "ttyS2", "hvc0"},
       {},
       "vt220"},
      {"added by path or by name under /dev",
       {{"HOME", "/h"}, {"VESTO_CONSOLES_ADDED", "/dev/pts/3 ttyS1,pts/4"}},
       {},
       {"/dev/pts/3", "/dev/ttyS1", "/dev/pts/4"},
       "vt220"},
      {"the serial TERM given", {{"HOME", "/h"}, {"VESTO_SERIAL_TERM", "linux"}}, {}, {}, "linux"},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    const Settings settings = settingsOrFail(test_case.environment);
    EXPECT_EQ(settings.consoles_skipped, test_case.skipped);
    EXPECT_EQ(settings.consoles_added, test_case.added);
    EXPECT_EQ(settings.serial_term, test_case.serial_term);
  }
}

TEST(ReadSettings, TheDisplayIsNamedOrLeftToTheDefaultRule) {
  struct Case {
    const char* name;
    Environment environment;
    DisplayChoice display;
    // Tells a display the user named from one left open. Unset and "headless" both give Headless,
    // so the display alone cannot show whether the default rule may still choose.
    bool by_name;
    // 0 stands for no fixed scale. It cannot be confused with a scale the user gave, because "0"
    // itself is refused.
    int window_scale;
  };
  // The scale is read whichever display is chosen, so the rows without VESTO_VIDEO report it
  // together with Headless. "016" gives 16: the digits are decimal, where reading the leading zero
  // as octal would give 14.
  const Case cases[] = {
      {"unset", {{"HOME", "/h"}}, DisplayChoice::Headless, false, 0},
      {"empty is unset", {{"HOME", "/h"}, {"VESTO_VIDEO", ""}}, DisplayChoice::Headless, false, 0},
      {"headless by name", {{"HOME", "/h"}, {"VESTO_VIDEO", "headless"}}, DisplayChoice::Headless,
       true, 0},
      {"window by name", {{"HOME", "/h"}, {"VESTO_VIDEO", "window"}}, DisplayChoice::Window, true,
       0},
      {"terminal by name", {{"HOME", "/h"}, {"VESTO_VIDEO", "terminal"}}, DisplayChoice::Terminal,
       true, 0},
      {"console by name", {{"HOME", "/h"}, {"VESTO_VIDEO", "console"}}, DisplayChoice::Console,
       true, 0},
      {"a fixed scale", {{"HOME", "/h"}, {"VESTO_VIDEO", "window"}, {"VESTO_SCALE", "2"}},
       DisplayChoice::Window, true, 2},
      {"the smallest scale", {{"HOME", "/h"}, {"VESTO_SCALE", "1"}}, DisplayChoice::Headless,
       false, 1},
      {"the largest scale, with a leading zero", {{"HOME", "/h"}, {"VESTO_SCALE", "016"}},
       DisplayChoice::Headless, false, 16},
      {"an empty scale fits the window", {{"HOME", "/h"}, {"VESTO_SCALE", ""}},
       DisplayChoice::Headless, false, 0},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    const Settings settings = settingsOrFail(test_case.environment);
    EXPECT_EQ(settings.display, test_case.display);
    EXPECT_EQ(settings.display_by_name, test_case.by_name);
    EXPECT_EQ(settings.window_scale, test_case.window_scale);
  }
}

// A round trip: the name displayName gives is fed back through VESTO_VIDEO and must select the
// same display. The list is written by hand, so a display is tried here only once it has been
// added.
TEST(DisplayName, IsTheNameVestoVideoTakes) {
  for (const DisplayChoice display :
       {DisplayChoice::Headless, DisplayChoice::Terminal, DisplayChoice::Window}) {
    const Settings settings =
        settingsOrFail({{"HOME", "/h"}, {"VESTO_VIDEO", displayName(display)}});
    EXPECT_EQ(settings.display, display) << displayName(display);
  }
}

// An empty value must leave the optional empty rather than holding an empty path, or code that
// tests has_value would take it for a place to write to.
TEST(ReadSettings, EmptyScreenAndFramesMeanNoFiles) {
  const Settings settings =
      settingsOrFail({{"HOME", "/h"}, {"VESTO_SCREEN", ""}, {"VESTO_FRAMES", ""}});
  EXPECT_FALSE(settings.screen_base.has_value());
  EXPECT_FALSE(settings.frames.has_value());
}

}  // namespace
}  // namespace vesto
