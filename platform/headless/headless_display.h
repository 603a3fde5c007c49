// The headless display of scripted runs and tests: keys are bytes of standard input, each bell is
// a byte 0x07 on standard output, the screen goes to PNG and text files (VESTO_SCREEN) and every
// changed frame to a numbered PNG (VESTO_FRAMES). A poll for keys waits for the next byte, so a
// run gives the same screens whatever the timing of its input. A terminal on standard input is
// read raw, without echo, from the first mode change or wait to the end of the run.
#pragma once

#include <termios.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/display/display.h"

namespace vesto {

class HeadlessDisplay final : public Display {
 public:
  struct Options {
    int input_fd = 0;
    int bell_fd = 1;
    int wake_fd = -1;  // readable when a signal wants serving (InterruptGate::wakeFd)
    std::optional<std::string> screen_base;      // BASE.png and BASE.txt at the end of the run
    std::optional<std::filesystem::path> frames; // DIR/000001.png, ...
  };

  explicit HeadlessDisplay(Options options);
  ~HeadlessDisplay() override;
  HeadlessDisplay(const HeadlessDisplay&) = delete;
  HeadlessDisplay& operator=(const HeadlessDisplay&) = delete;

  // Checks that the screen files and the frame folder can be written; a one-line message if not.
  std::optional<std::string> checkOutputs() const;

  void enterMode(VideoMode mode) override;
  void present(const ScreenView& view) override;
  void bell() override;
  InputEvent nextInput(InputWait wait) override;
  void pause(std::chrono::nanoseconds length) override;
  void endRun(RunEnd how, const ScreenView& last) override;

 private:
  // A terminal as the keyboard: made raw once, given back as it was at the end.
  void takeTerminalKeyboard();
  void giveTerminalKeyboardBack();

  Options options_;
  bool keyboard_looked_at_ = false;
  std::optional<termios> terminal_as_it_was_;
  std::optional<Framebuffer> last_frame_;
  int frames_written_ = 0;
  bool awaiting_scan_code_ = false;  // a 0x00 was read; its scan code is the next byte
};

}  // namespace vesto
