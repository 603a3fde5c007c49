// Frames drawn into windows on an X server, seen through its DAMAGE extension: every top-level
// window made on the screen is watched from its creation, and every drawing into one is a frame.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "bench/probe/terminal_output.h"

namespace vesto::bench {

class WindowFrames {
 public:
  // Connects to the X server of DISPLAY; nullopt (the reason in `problem`) without one, or
  // without the DAMAGE extension.
  static std::unique_ptr<WindowFrames> connect(std::string& problem);
  ~WindowFrames();
  WindowFrames(const WindowFrames&) = delete;
  WindowFrames& operator=(const WindowFrames&) = delete;

  // Waits for drawings into the windows made since the last call until none has come for
  // `quiet` and `settled()` agrees, or until `limit`. The burst's bytes count the drawings.
  Burst readFrames(std::chrono::milliseconds quiet, std::chrono::milliseconds limit,
                   const std::function<bool()>& settled);
  // Forgets the windows watched so far (their program has ended).
  void forgetWindows();

 private:
  struct Connection;
  explicit WindowFrames(std::unique_ptr<Connection> connection);
  std::unique_ptr<Connection> connection_;
};

}  // namespace vesto::bench
