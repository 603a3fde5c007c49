// The settings of a run, read from the environment once at start: display, drive C, pause unit,
// restart, the headless screen and frame files, the window's scale, and the consoles the guard
// holds besides its own terminal.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vesto {

enum class DisplayChoice { Headless, Terminal, Window, Console };
// How a restart ends the run: with exit status 19 alone, the terminal given back (a run by hand);
// with status 19 while the last picture stands on the console for the start-up unit, which resets
// the machine (VESTO_RESTART=unit); or by reboot(2) itself (VESTO_RESTART=reboot).
enum class RestartChoice { ExitStatus, Unit, Reboot };

inline constexpr std::int64_t kDefaultDelayNs = 20'000;  // one pause count

struct Settings {
  DisplayChoice display = DisplayChoice::Headless;
  bool display_by_name = false;                // VESTO_VIDEO named it; else the default rule picks
  std::filesystem::path drive_c;               // absolute
  bool drive_c_is_default = true;              // the default root is created when missing
  std::int64_t delay_ns = kDefaultDelayNs;
  RestartChoice restart = RestartChoice::ExitStatus;
  std::optional<std::string> screen_base;      // VESTO_SCREEN
  std::optional<std::filesystem::path> frames; // VESTO_FRAMES
  int window_scale = 0;                        // VESTO_SCALE; 0: the largest the window allows
  // VESTO_CONSOLES_SKIPPED: the kernel's consoles (words as in /sys/class/tty/console/active,
  // "ttyS1") that are not held, such as a serial line wired to another machine.
  std::vector<std::string> consoles_skipped;
  // VESTO_CONSOLES_ADDED: terminals held besides those, by absolute path or as a name under /dev;
  // held in every run, on a virtual terminal or not.
  std::vector<std::filesystem::path> consoles_added;
  std::string serial_term = "vt220";           // VESTO_SERIAL_TERM: TERM of a serial console
};

inline constexpr int kMaxWindowScale = 16;

// Exit statuses of the facility itself.
inline constexpr int kExitRestart = 19;          // a restart without VESTO_RESTART=reboot
inline constexpr int kExitInputExhausted = 120;  // a key wait found no more input
inline constexpr int kExitUnusableSetting = 121; // a setting that cannot be used

// Reads VESTO_VIDEO, VESTO_DRIVE_C, VESTO_DELAY_NS, VESTO_RESTART, VESTO_SCREEN, VESTO_FRAMES,
// VESTO_SCALE, VESTO_CONSOLES_SKIPPED, VESTO_CONSOLES_ADDED, VESTO_SERIAL_TERM through `lookup`
// (getenv). An unusable value gives a one-line message naming the setting.
std::variant<Settings, std::string> readSettings(
    const std::function<const char*(const char*)>& lookup);

// The name VESTO_VIDEO gives a display.
const char* displayName(DisplayChoice display);

// What the display is chosen from when VESTO_VIDEO is unset.
struct DisplaySurroundings {
  bool window_possible = false;   // a reachable display server, or SDL's bare console asked for
  bool console_possible = false;  // standard input is a virtual terminal with a display device
  bool terminal = false;          // standard input and output are both terminals
};
DisplaySurroundings displaySurroundingsOfThisProcess(bool window_possible, bool console_possible);

// The display of a run that named none: the window where one can be shown, else the console's
// own display on a virtual terminal with a device to draw on, else the terminal where both
// standard streams are one, else headless.
DisplayChoice defaultDisplay(const DisplaySurroundings& surroundings);

}  // namespace vesto
