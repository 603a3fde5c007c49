// Real windows for end-to-end tests: an Xvfb server of the test's own, a program started on it in
// the background, keys typed with xdotool, a close request as a window manager sends it, and the
// window grabbed with xwd and ImageMagick's convert and compared with a screen pixel for pixel.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "platform/screen/framebuffer.h"
#include "tests/support/png_decoder.h"
#include "tests/support/process_runner.h"

namespace vesto::testing {

// Xvfb on a free display number that it picks itself (-displayfd), stopped with the object; only
// this server is ever stopped.
class XvfbServer {
 public:
  XvfbServer();
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  bool running() const { return !display_.empty(); }
  const std::string& display() const { return display_; }  // ":N"
  const std::string& failure() const { return failure_; }   // why it did not start
  std::string log() const;                                    // what it said, for failures

 private:
  TemporaryFolder folder_;  // its log
  pid_t pid_ = -1;
  std::string display_;
  std::string failure_;
};

// How a background program ended.
struct ProgramEnd {
  int exit_status = -1;
  int end_signal = 0;
  bool timed_out = false;
  std::string output;
  std::string errors;
  std::chrono::microseconds cpu_time{0};
  std::chrono::microseconds wall_time{0};
};

// A program running while the test acts on its window; standard input is empty, its output and
// errors go to files of its own. Killed and reaped with the object if still running.
class BackgroundProgram {
 public:
  explicit BackgroundProgram(const RunRequest& request);
  ~BackgroundProgram();
  BackgroundProgram(const BackgroundProgram&) = delete;
  BackgroundProgram& operator=(const BackgroundProgram&) = delete;

  pid_t pid() const { return pid_; }
  bool exited();  // without waiting
  // Waits for the end, killing the program past `limit`.
  ProgramEnd waitForEnd(std::chrono::seconds limit);

 private:
  TemporaryFolder folder_;
  pid_t pid_ = -1;
  std::chrono::steady_clock::time_point started_;
  bool reaped_ = false;
  int status_ = 0;
  std::chrono::microseconds cpu_time_{0};
};

// Where the screen shows in a window: every screen pixel a block_width x block_height block of
// window pixels, the picture's top-left corner at (x, y) of a window of window_width x
// window_height, black around it (a window size of 0: the picture's own, no black).
struct WindowLayout {
  int block_width = 1, block_height = 1;
  int x = 0, y = 0;
  int window_width = 0, window_height = 0;
};

// The window of a background program on an Xvfb server.
class ProgramWindow {
 public:
  ProgramWindow(const XvfbServer& server, BackgroundProgram& program)
      : server_(server), program_(program) {}

  // Waits until the program shows a window; "" when it does, else why not.
  std::string find(std::chrono::seconds limit);
  // xdotool key names ("a", "Return", "ctrl+c", ...), typed into the window one after another.
  std::string pressKeys(const std::vector<std::string>& keys);
  // WM_DELETE_WINDOW, as a window manager sends it when the user closes the window.
  std::string requestClose();
  // Resizes the window, as a user dragging its edge would, and waits until it has the new size;
  // first moved to the screen's top-left corner, so that all of it stays on the screen, where
  // grabs find it.
  std::string resize(int width, int height);
  // The window's pixels as the X server holds them.
  std::variant<DecodedPng, std::string> grab();
  // Grabs until the window shows `expected` with every screen pixel a block_width x block_height
  // block of window pixels, or until `limit`; "" when it did, else the last difference.
  std::string waitUntilShows(const Framebuffer& expected, int block_width, int block_height,
                             std::chrono::seconds limit);
  // The same for a picture laid out in the window as `layout` says.
  std::string waitUntilShows(const Framebuffer& expected, const WindowLayout& layout,
                             std::chrono::seconds limit);

 private:
  RunResult runTool(const std::string& tool, std::vector<std::string> arguments);

  const XvfbServer& server_;
  BackgroundProgram& program_;
  std::string id_;
  TemporaryFolder grabs_;
};

// "" when the grab shows `expected` in blocks exactly; else its size, or how many pixels differ
// and the first differing row as palette digits (? for a colour outside the palette).
std::string windowDifference(const Framebuffer& expected, int block_width, int block_height,
                             const DecodedPng& grab);
// The same for a picture laid out in the window as `layout` says, black around it.
std::string windowDifference(const Framebuffer& expected, const WindowLayout& layout,
                             const DecodedPng& grab);

}  // namespace vesto::testing
