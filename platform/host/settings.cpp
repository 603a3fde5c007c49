// Reading the VESTO_* settings from the environment: each one is checked here once, so the rest
// of the platform only sees usable values, and an unusable one is reported in a single line that
// names it.
#include "platform/host/settings.h"

#include <unistd.h>

#include <cstdio>
#include <string_view>
#include <system_error>
#include <utility>

namespace vesto {
namespace {

// Reads the run's settings through a lookup function and turns them into one Settings or one
// message. readSettings takes the variables in a fixed order and stops at the first unusable one;
// what was filled in before that is dropped with its local Settings. The display, scale and
// console readers return nullopt for success and a message for failure, while valueOf and
// parseDelayNs return nullopt for no value. The default display is not applied here: readSettings
// only leaves display_by_name false, and defaultDisplay chooses separately from the surroundings.
constexpr std::int64_t kMaxDelayNs = 1'000'000'000;

// A value as it appears in a message, in quotes; control bytes are escaped so that the message
// stays on one line whatever the environment holds.
std::string inQuotes(std::string_view value) {
  std::string text = "'";
  for (char character : value) {
    // Where char is signed, bytes from 0x80 up would be negative and count as below 0x20; through
    // unsigned char, UTF-8 text passes unescaped.
    const auto byte = static_cast<unsigned char>(character);
    if (byte < 0x20 || byte == 0x7F) {
      // Room for four characters and the terminating null: a newline becomes \x0A.
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      text += escape;
    } else {
      text += character;
    }
  }
  return text + "'";
}

// A set, non-empty value; unset and empty both mean "use the default".
std::optional<std::string> valueOf(const std::function<const char*(const char*)>& lookup,
                                   const char* name) {
  const char* value = lookup(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  // Copied, so the result does not depend on how long the storage behind the lookup's pointer
  // stays unchanged.
  return std::string(value);
}

// Without the trailing separator of "dir/" (which lexically_normal keeps), except for "/".
std::filesystem::path normalised(const std::filesystem::path& path) {
  // Works on the text alone: nothing has to exist and no symbolic link is followed. "/srv/c/" has
  // an empty filename, so the next line cuts it to "/srv/c"; "/" has no relative part and stays.
  std::filesystem::path result = path.lexically_normal();
  if (!result.has_filename() && result.has_relative_path()) result = result.parent_path();
  return result;
}

// A relative base is passed over, not reported: XDG_DATA_HOME "data" with HOME "/home/u" gives
// "/home/u/.local/share/vesto/drive-c". The message comes only when neither variable holds an
// absolute path.
std::variant<std::filesystem::path, std::string> defaultDriveC(
    const std::function<const char*(const char*)>& lookup) {
  const std::filesystem::path relative = "vesto/drive-c";
  if (auto data_home = valueOf(lookup, "XDG_DATA_HOME")) {
    const std::filesystem::path base = *data_home;
    if (base.is_absolute()) return normalised(base / relative);
  }
  if (auto home = valueOf(lookup, "HOME")) {
    const std::filesystem::path base = *home;
    if (base.is_absolute()) return normalised(base / ".local/share" / relative);
  }
  // The explicit std::string selects the message alternative; a bare literal would convert to a
  // path just as well.
  return std::string(
      "VESTO_DRIVE_C: not set, and neither XDG_DATA_HOME nor HOME is an absolute path to keep "
      "the default drive C under");
}

std::variant<std::filesystem::path, std::string> givenDriveC(const std::string& value) {
  std::error_code error;
  // A relative value is taken from the working directory at this moment, so a later change of
  // directory does not move drive C. With the error_code, a failure becomes a message instead of
  // an exception.
  const std::filesystem::path absolute = std::filesystem::absolute(value, error);
  if (error) {
    return "VESTO_DRIVE_C: cannot make " + inQuotes(value) + " absolute: " + error.message();
  }
  return normalised(absolute);
}

// Digits only: no sign, no blanks, no base prefix; the range check happens digit by digit so no
// value can overflow.
std::optional<std::int64_t> parseDelayNs(const std::string& value) {
  std::int64_t delay_ns = 0;
  for (char character : value) {
    if (character < '0' || character > '9') return std::nullopt;
    delay_ns = delay_ns * 10 + (character - '0');
    // The value is at most 1000000000 before each step, so the product stays near ten thousand
    // million, well inside 64 bits. "1000000000" passes and "1000000001" does not.
    if (delay_ns > kMaxDelayNs) return std::nullopt;
  }
  return delay_ns;
}

struct NamedDisplay {
  const char* name;
  DisplayChoice display;
};

// Serves both directions, name to display and display to name, and its order is the order of names
// in the error message. A display without a row here cannot be chosen by name, and displayName
// gives "?" for it.
constexpr NamedDisplay kDisplays[] = {
    {"headless", DisplayChoice::Headless},
    {"terminal", DisplayChoice::Terminal},
    {"window", DisplayChoice::Window},
    {"console", DisplayChoice::Console},
};

// VESTO_VIDEO: a display by name, or none for the default rule.
std::optional<std::string> readDisplay(const std::function<const char*(const char*)>& lookup,
                                       Settings& settings) {
  const auto video = valueOf(lookup, "VESTO_VIDEO");
  if (!video) return std::nullopt;
  for (const NamedDisplay& known : kDisplays) {
    // An exact comparison, so "Window" is refused.
    if (*video == known.name) {
      settings.display = known.display;
      settings.display_by_name = true;
      return std::nullopt;
    }
  }
  std::string names;
  for (const NamedDisplay& known : kDisplays) {
    if (!names.empty()) names += ", ";
    names += known.name;
  }
  return "VESTO_VIDEO: unknown display " + inQuotes(*video) + " (this build has: " + names + ")";
}

// VESTO_SCALE: a whole number of screen pixels for each pixel of the picture, either way.
std::optional<std::string> readWindowScale(const std::function<const char*(const char*)>& lookup,
                                           Settings& settings) {
  const auto scale = valueOf(lookup, "VESTO_SCALE");
  if (!scale) return std::nullopt;
  int value = 0;
  for (char character : *scale) {
    // Testing the bound before multiplying keeps the value at 169 or less however many digits
    // follow. "170" stops at its third digit, "17" ends the loop and fails the range check below.
    if (character < '0' || character > '9' || value > kMaxWindowScale) {
      // Zero is outside the range, so "4x" is refused rather than read as 4.
      value = 0;
      break;
    }
    value = value * 10 + (character - '0');
  }
  if (value < 1 || value > kMaxWindowScale) {
    return "VESTO_SCALE: " + inQuotes(*scale) + " is not a whole-number scale from 1 to " +
           std::to_string(kMaxWindowScale);
  }
  settings.window_scale = value;
  return std::nullopt;
}

}  // namespace

DisplaySurroundings displaySurroundingsOfThisProcess(bool window_possible, bool console_possible) {
  return {.window_possible = window_possible,
          .console_possible = console_possible,
          .terminal = ::isatty(STDIN_FILENO) != 0 && ::isatty(STDOUT_FILENO) != 0};
}

const char* displayName(DisplayChoice display) {
  for (const NamedDisplay& known : kDisplays) {
    if (known.display == display) return known.name;
  }
  return "?";
}

namespace {

// The words of a list, separated by commas or white space.
std::vector<std::string> wordsOf(std::string_view list) {
  std::vector<std::string> words;
  std::string word;
  for (char character : list) {
    if (character == ',' || character == ' ' || character == '\t' || character == '\n') {
      // Runs of separators yield no empty words: "ttyS1, ttyS2" gives two. The exchange also
      // empties the word for the next one.
      if (!word.empty()) words.push_back(std::exchange(word, {}));
    } else {
      word += character;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

bool hasControlBytes(std::string_view text) {
  for (char character : text) {
    const auto byte = static_cast<unsigned char>(character);
    if (byte < 0x20 || byte == 0x7F) return true;
  }
  return false;
}

// VESTO_CONSOLES_SKIPPED, VESTO_CONSOLES_ADDED and VESTO_SERIAL_TERM.
std::optional<std::string> readConsoles(const std::function<const char*(const char*)>& lookup,
                                        Settings& settings) {
  if (auto skipped = valueOf(lookup, "VESTO_CONSOLES_SKIPPED")) {
    settings.consoles_skipped = wordsOf(*skipped);
  }
  if (auto added = valueOf(lookup, "VESTO_CONSOLES_ADDED")) {
    for (const std::string& word : wordsOf(*added)) {
      // front() needs a non-empty word, which wordsOf guarantees. "ttyS1" becomes "/dev/ttyS1".
      std::filesystem::path path = word.front() == '/' ? std::filesystem::path(word)
                                                       : std::filesystem::path("/dev") / word;
      bool climbs = false;
      // Looked for before lexically_normal, which would fold the ".." away: "../etc/x" would end
      // as "/etc/x". Whole components are compared, so a name such as "a..b" passes.
      for (const auto& part : path) climbs = climbs || part == "..";
      if (climbs || hasControlBytes(word)) {
        return "VESTO_CONSOLES_ADDED: " + inQuotes(word) +
               " is neither an absolute path nor a name under /dev";
      }
      settings.consoles_added.push_back(path.lexically_normal());
    }
  }
  if (auto term = valueOf(lookup, "VESTO_SERIAL_TERM")) {
    if (term->find('/') != std::string::npos || hasControlBytes(*term) ||
        term->find(' ') != std::string::npos) {
      return "VESTO_SERIAL_TERM: " + inQuotes(*term) + " is not a terminal's name";
    }
    settings.serial_term = *term;
  }
  return std::nullopt;
}

}  // namespace

// The first fact that holds wins, so the order is the preference: a terminal with a window also
// possible gives Window.
DisplayChoice defaultDisplay(const DisplaySurroundings& surroundings) {
  if (surroundings.window_possible) return DisplayChoice::Window;
  if (surroundings.console_possible) return DisplayChoice::Console;
  if (surroundings.terminal) return DisplayChoice::Terminal;
  return DisplayChoice::Headless;
}

std::variant<Settings, std::string> readSettings(
    const std::function<const char*(const char*)>& lookup) {
  Settings settings;

  if (auto message = readDisplay(lookup, settings)) return std::move(*message);

  const auto given_drive_c = valueOf(lookup, "VESTO_DRIVE_C");
  // The default is worked out only when no drive was given, so a missing HOME does no harm to a
  // run that names its own.
  auto drive_c = given_drive_c ? givenDriveC(*given_drive_c) : defaultDriveC(lookup);
  // Must come before std::get, which throws when the variant holds the message.
  if (auto* message = std::get_if<std::string>(&drive_c)) return std::move(*message);
  settings.drive_c = std::get<std::filesystem::path>(std::move(drive_c));
  settings.drive_c_is_default = !given_drive_c.has_value();

  if (auto delay = valueOf(lookup, "VESTO_DELAY_NS")) {
    const auto delay_ns = parseDelayNs(*delay);
    // Tests whether there is a number, not its value: "0" is accepted as a delay of zero.
    if (!delay_ns) {
      return "VESTO_DELAY_NS: " + inQuotes(*delay) +
             " is not a number of nanoseconds from 0 to 1000000000";
    }
    settings.delay_ns = *delay_ns;
  }

  if (auto restart = valueOf(lookup, "VESTO_RESTART")) {
    if (*restart == "reboot") {
      settings.restart = RestartChoice::Reboot;
    } else if (*restart == "unit") {
      settings.restart = RestartChoice::Unit;
    } else {
      return "VESTO_RESTART: unknown choice " + inQuotes(*restart) +
             " (use reboot or unit, or leave it unset to end with exit status " +
             std::to_string(kExitRestart) + ")";
    }
  }

  // Taken as given, with no check; unset or empty leaves it without a value.
  settings.screen_base = valueOf(lookup, "VESTO_SCREEN");
  if (auto frames = valueOf(lookup, "VESTO_FRAMES")) {
    settings.frames = std::filesystem::path(*frames);
  }
  if (auto message = readWindowScale(lookup, settings)) return std::move(*message);
  if (auto message = readConsoles(lookup, settings)) return std::move(*message);
  return settings;
}

}  // namespace vesto
