// One terminal emulator on an Xvfb server of its own, with a home and XDG folders of its own
// holding its fixed configuration, running a driver script that shows files and runs programs
// under script(1) on the test's request; its window grabbed through Xlib, keys typed with xdotool.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/process_runner.h"
#include "tests/support/window_session.h"

namespace vesto::emulators {

// How to start one emulator: `command` with "{driver}" standing for the driver script's path;
// `files` written below its home first (its configuration); `environment` added to its own.
struct EmulatorLaunch {
  std::vector<std::string> command;
  std::map<std::string, std::string> files;
  std::map<std::string, std::string> environment;
  // Run before the emulator is stopped, for what outlives its window (a multiplexer's server).
  std::vector<std::string> stop;
};

// The window's pixels as 0xRRGGBB, top row first.
struct Grab {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
  bool empty() const { return pixels.empty(); }
  bool operator==(const Grab&) const = default;
};

// A PPM file of the grab, for people to look at.
void writePpm(const Grab& grab, const std::filesystem::path& path);

class EmulatorSession {
 public:
  explicit EmulatorSession(const EmulatorLaunch& launch);
  ~EmulatorSession();
  EmulatorSession(const EmulatorSession&) = delete;
  EmulatorSession& operator=(const EmulatorSession&) = delete;

  // "" once the window is there and the driver waits for requests, else why the emulator
  // could not start here.
  const std::string& notStarted() const { return not_started_; }
  const std::filesystem::path& folder() const { return folder_.path(); }

  // The top-level window as it is now; an empty grab when it cannot be read.
  Grab grab();
  // Grabs until two in a row, `interval` apart, are alike and hold pixels; an empty grab at
  // `limit`.
  Grab steadyGrab(std::chrono::milliseconds interval, std::chrono::seconds limit);

  // Waits until the terminal has its size (an emulator may open at another and grow); "" or
  // the size it stayed at.
  std::string waitForSize(int columns, int rows, std::chrono::seconds limit);
  // Writes `bytes` to the terminal and waits until the driver has written them all.
  std::string show(const std::string& bytes, std::chrono::seconds limit);
  // Runs the shell script `script` as `name` (its output kept as bytes(name)) without waiting.
  void run(const std::string& name, const std::string& script);
  // What the program run as `name` has written so far (script(1)'s header line left out).
  std::string bytes(const std::string& name) const;
  // Whether the run `name` has ended, and its status then.
  bool ended(const std::string& name, int* status = nullptr) const;
  bool waitForEnd(const std::string& name, std::chrono::seconds limit, int* status = nullptr) const;

  // xdotool key names, typed into the window one after another; "" or what went wrong.
  std::string keys(const std::vector<std::string>& names);
  // What the emulator said on standard error, for messages.
  std::string emulatorLog() const;

 private:
  void request(const std::string& line);
  bool findWindow(std::chrono::seconds limit);

  testing::TemporaryFolder folder_;
  testing::XvfbServer server_;
  std::unique_ptr<testing::BackgroundProgram> emulator_;
  int requests_fd_ = -1;
  int shows_ = 0;
  unsigned long window_ = 0;
  void* display_ = nullptr;  // the Xlib connection
  std::vector<std::string> stop_;
  std::map<std::string, std::string> stop_environment_;
  std::string not_started_;
};

}  // namespace vesto::emulators
