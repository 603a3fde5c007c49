// The settings of a run, read from the environment once at start: display, drive C, pause unit,
// restart, and the headless screen and frame files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace vesto {

enum class DisplayChoice { Headless, Terminal };
enum class RestartChoice { ExitStatus, Reboot };

inline constexpr std::int64_t kDefaultDelayNs = 20'000;  // one pause count

struct Settings {
  DisplayChoice display = DisplayChoice::Headless;
  std::filesystem::path drive_c;               // absolute
  bool drive_c_is_default = true;              // the default root is created when missing
  std::int64_t delay_ns = kDefaultDelayNs;
  RestartChoice restart = RestartChoice::ExitStatus;
  std::optional<std::string> screen_base;      // VESTO_SCREEN
  std::optional<std::filesystem::path> frames; // VESTO_FRAMES
};

// Exit statuses of the facility itself.
inline constexpr int kExitRestart = 19;          // a restart without VESTO_RESTART=reboot
inline constexpr int kExitInputExhausted = 120;  // a key wait found no more input
inline constexpr int kExitUnusableSetting = 121; // a setting that cannot be used

// What the run can show a screen on, for the default display when VESTO_VIDEO is unset.
struct DisplayPlaces {
  bool terminal = false;  // standard input and output are both terminals
};
DisplayPlaces displayPlacesOfThisProcess();

// Reads VESTO_VIDEO, VESTO_DRIVE_C, VESTO_DELAY_NS, VESTO_RESTART, VESTO_SCREEN, VESTO_FRAMES
// through `lookup` (getenv). An unusable value gives a one-line message naming the setting.
std::variant<Settings, std::string> readSettings(
    const std::function<const char*(const char*)>& lookup, const DisplayPlaces& places = {});

}  // namespace vesto
