// The window on the bare console (SDL's kmsdrm driver on a virtual terminal): whether it was
// asked for, and the checks made before SDL starts on it, since SDL takes the console and then
// reads no keys, silently, when it may open the graphics card but not the keyboards.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vesto {

// SDL_VIDEODRIVER names kmsdrm first (it may list several drivers, separated by commas).
bool bareConsoleAsked(const std::function<const char*(const char*)>& lookup);

// The device files the checks look at; the system's, or a test's fake.
class ConsoleDevices {
 public:
  struct Opened {
    int error = 0;          // errno of the failed open; 0 when it opened
    bool keyboard = false;  // an input device that has letter keys and Enter
  };
  virtual ~ConsoleDevices() = default;
  // The names in `folder` (e.g. "card0"), sorted; none when it cannot be read.
  virtual std::vector<std::string> names(const std::string& folder) = 0;
  // Opens `path` as SDL would (the card for reading and writing, input devices for reading),
  // looks at it and closes it again.
  virtual Opened open(const std::string& path, bool read_write) = 0;
};

class SystemConsoleDevices final : public ConsoleDevices {
 public:
  std::vector<std::string> names(const std::string& folder) override;
  Opened open(const std::string& path, bool read_write) override;
};

// What keeps the bare console from working, in one line naming the device and what the user
// lacks; none when a graphics card and a keyboard can both be opened.
std::optional<std::string> bareConsoleProblem(ConsoleDevices& devices);

}  // namespace vesto
