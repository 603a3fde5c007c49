// The bare console's checks against fake device folders: which card and keyboard open, which
// are refused and why, and the one line that tells the user what the machine lacks.
#include "platform/window/bare_console.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string>

namespace vesto {
namespace {

// Device files by path: what opening each one gives. Folders list the names of their paths.
class FakeDevices final : public ConsoleDevices {
 public:
  explicit FakeDevices(std::map<std::string, Opened> devices) : devices_(std::move(devices)) {}

  // The map is sorted by path, so names come in order, card0 before card1. The cases about the
  // first refusal and the first keyboard rely on that.
  std::vector<std::string> names(const std::string& folder) override {
    std::vector<std::string> found;
    for (const auto& [path, opened] : devices_) {
      // Searching backwards from position 0 makes this a test for the prefix. The slash belongs to
      // it, so a folder whose name merely starts the same does not match: /dev/dri/card0 gives
      // card0 for /dev/dri.
      if (path.rfind(folder + "/", 0) == 0) found.push_back(path.substr(folder.size() + 1));
    }
    return found;
  }
  // Each attempt is logged before the lookup, so refused and missing paths are recorded as well. A
  // path not in the map fails with ENOENT, as a missing file would.
  Opened open(const std::string& path, bool read_write) override {
    opened_.push_back(path + (read_write ? " rw" : " r"));
    const auto found = devices_.find(path);
    return found == devices_.end() ? Opened{.error = ENOENT} : found->second;
  }
  const std::vector<std::string>& opened() const { return opened_; }

 private:
  std::map<std::string, Opened> devices_;
  std::vector<std::string> opened_;
};

// Opens, but is not a keyboard: it serves both as a usable card and as an input device such as a
// mouse.
constexpr ConsoleDevices::Opened kOpens{.error = 0, .keyboard = false};
constexpr ConsoleDevices::Opened kKeyboard{.error = 0, .keyboard = true};
// Permission denied is the error that brings the hint about the user's group. Busy, below, is told
// without it.
constexpr ConsoleDevices::Opened kRefused{.error = EACCES, .keyboard = false};
constexpr ConsoleDevices::Opened kBusy{.error = EBUSY, .keyboard = false};

TEST(BareConsoleProblem, NamesWhatTheMachineLacks) {
  struct Case {
    const char* name;
    std::map<std::string, ConsoleDevices::Opened> devices;
    std::string expected;  // "" when the console can be used
  };
  // A refusal counts only when nothing usable is found: card0 refused with card1 opening is no
  // problem. Among input devices a refusal outranks "no keyboard", because the refused device may
  // be the keyboard: event0 opens without letter keys, event1 is refused, and event1 is the one
  // named.
  const Case cases[] = {
      {"a card and a keyboard",
       {{"/dev/dri/card0", kOpens}, {"/dev/input/event0", kKeyboard}}, ""},
      {"the second card and the third input device",
       {{"/dev/dri/card0", kRefused},
        {"/dev/dri/card1", kOpens},
        {"/dev/input/event0", kOpens},
        {"/dev/input/event1", kRefused},
        {"/dev/input/event2", kKeyboard}},
       ""},
      {"render nodes are no cards",
       {{"/dev/dri/renderD128", kOpens}, {"/dev/input/event0", kKeyboard}},
       "no graphics card (DRM device) under /dev/dri"},
      {"no card at all", {{"/dev/input/event0", kKeyboard}},
       "no graphics card (DRM device) under /dev/dri"},
      {"the card refused: the group video",
       {{"/dev/dri/card0", kRefused}, {"/dev/input/event0", kKeyboard}},
       "cannot open /dev/dri/card0: Permission denied (is the user in the group video?)"},
      {"the first refusal is the one told",
       {{"/dev/dri/card0", kRefused}, {"/dev/dri/card1", kBusy}, {"/dev/input/event0", kKeyboard}},
       "cannot open /dev/dri/card0: Permission denied (is the user in the group video?)"},
      {"a card busy elsewhere",
       {{"/dev/dri/card0", kBusy}, {"/dev/input/event0", kKeyboard}},
       "cannot open /dev/dri/card0: Device or resource busy"},
      {"no input devices", {{"/dev/dri/card0", kOpens}},
       "no input devices under /dev/input"},
      {"input devices without letter keys (mice nodes are not event devices)",
       {{"/dev/dri/card0", kOpens}, {"/dev/input/mice", kOpens}, {"/dev/input/event0", kOpens}},
       "no keyboard among the input devices under /dev/input"},
      {"the keyboards refused: the group input",
       {{"/dev/dri/card0", kOpens}, {"/dev/input/event0", kOpens}, {"/dev/input/event1", kRefused}},
       "cannot open /dev/input/event1: Permission denied (is the user in the group input?)"},
  };
  for (const Case& test_case : cases) {
    FakeDevices devices(test_case.devices);
    // No problem becomes the empty string, so one comparison serves both outcomes.
    EXPECT_EQ(bareConsoleProblem(devices).value_or(""), test_case.expected) << test_case.name;
  }
}

TEST(BareConsoleProblem, OpensTheCardForWritingAndInputDevicesForReading) {
  // Two keyboards, so that stopping at the first one shows: event2 must be missing from the log,
  // while event0, which opens but is no keyboard, is passed over.
  FakeDevices devices({{"/dev/dri/card0", kOpens},
                       {"/dev/input/event0", kOpens},
                       {"/dev/input/event1", kKeyboard},
                       {"/dev/input/event2", kKeyboard}});
  EXPECT_FALSE(bareConsoleProblem(devices).has_value());
  // The order is part of the check: the card comes before any input device.
  EXPECT_EQ(devices.opened(), (std::vector<std::string>{"/dev/dri/card0 rw",
                                                        "/dev/input/event0 r",
                                                        "/dev/input/event1 r"}))
      << "it stops at the first keyboard";
}

TEST(BareConsoleAsked, WhenSdlVideoDriverNamesKmsdrmFirst) {
  struct Case {
    const char* value;  // nullptr: unset
    bool asked;
  };
  // Only the first name of the comma-separated list counts, in either case and as a whole word:
  // "x11,kmsdrm" asks for x11 first, and "kmsdrm2" and "kms" are other names.
  const Case cases[] = {
      {nullptr, false},     {"", false},          {"kmsdrm", true},       {"KMSDRM", true},
      {"kmsdrm,x11", true}, {"x11,kmsdrm", false}, {"x11", false},        {"wayland", false},
      {"kmsdrm2", false},   {"kms", false},
  };
  for (const Case& test_case : cases) {
    // Every other variable looks unset, so an answer drawn from a different name would fail the
    // cases that expect true.
    const bool asked = bareConsoleAsked([&test_case](const char* name) -> const char* {
      return std::string(name) == "SDL_VIDEODRIVER" ? test_case.value : nullptr;
    });
    EXPECT_EQ(asked, test_case.asked) << (test_case.value ? test_case.value : "(unset)");
  }
}

}  // namespace
}  // namespace vesto
