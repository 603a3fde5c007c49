// The terminal display: the screen drawn as 80 x 25 terminal cells (text as text, the rest as
// block symbols) in the middle of the alternate screen, the start mode on the terminal's normal
// screen, keys read raw and decoded into PC keys, and the terminal given back as it was on every
// way out.
#pragma once

#include <termios.h>

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/display/display.h"
#include "platform/keyboard/tty_keys.h"
#include "platform/terminal/cell_screen.h"

namespace vesto {

// The run ends with this status when the terminal stays too small and the user gives up.
inline constexpr int kExitTerminalTooSmall = 122;

class TerminalDisplay final : public Display {
 public:
  struct Options {
    int input_fd = 0;
    int output_fd = 1;
    int error_fd = 2;  // held back while the display owns the terminal, if it is the same one
    TerminalTraits traits;
    std::string term;  // TERM, for the key sequences to expect
    // A terminal that reports a size too small is drawn on all the same, from its top left, as
    // one of unknown size, instead of waited on until it is enlarged: a serial line, whose far end
    // nobody at this end can enlarge and where a wait would hold up every other console.
    bool draws_on_any_size = false;
    // Once raw, the input stays raw to the end of the run, in the start mode too: a terminal
    // waited on together with others (a serial console) must give every key as it is typed, also
    // while the wait is not its own.
    bool stays_raw = false;
  };

  // Nothing of the terminal changes until the first mode change or present. A one-line message
  // when the descriptors are no terminal.
  static std::variant<std::unique_ptr<TerminalDisplay>, std::string> open(Options options);
  ~TerminalDisplay() override;

  void enterMode(VideoMode mode) override;
  void present(const ScreenView& view) override;
  void bell() override;
  InputEvent nextInput(InputWait wait) override;
  InputWaitPoint inputWaitPoint() const override;
  void pause(std::chrono::nanoseconds length) override;
  void endRun(RunEnd how, const ScreenView& last) override;

 private:
  explicit TerminalDisplay(Options options, const termios& as_it_was);

  // A resize since the last look: the size is read again and the screen redrawn whole.
  void serviceResize();
  // The terminal's size, and where the screens stand on it.
  void readSize();
  bool fits() const;
  // Waits on the normal screen until the terminal is large enough; false when a signal asks the
  // run to end meanwhile. Ends the process when the user gives up.
  bool waitUntilLargeEnough();
  [[noreturn]] void giveUp(int status);
  void redrawWhole();

  void takeAlternateScreen();
  void leaveAlternateScreen();
  void setRawInput(bool raw);
  void write(std::string_view bytes);
  // A frame's bytes begin with frameStart(): the synchronized-output mark where the terminal has
  // it, which writeFrame closes; a frame of nothing more is not sent.
  std::string frameStart() const;
  void writeFrame(std::string& bytes);
  void releaseHeldErrors();
  void restoreTerminal();

  // Raw input for the length of a wait in the start mode, whose settings are the terminal's own.
  class WaitInput {
   public:
    explicit WaitInput(TerminalDisplay& display);
    ~WaitInput();
    WaitInput(const WaitInput&) = delete;
    WaitInput& operator=(const WaitInput&) = delete;

   private:
    TerminalDisplay& display_;
    bool switched_;
  };

  Options options_;
  termios as_it_was_;
  termios raw_;
  bool raw_input_ = false;
  VideoMode mode_ = VideoMode::Start;
  bool on_alternate_screen_ = false;
  bool ended_ = false;
  int columns_ = 0, rows_ = 0;  // 0: unknown, taken as large enough
  // Taking the alternate screen waits for the next bytes written (the first frame, as a rule), so
  // that the terminal gets both at once and its program is woken once.
  std::string unsent_;

  CellScreen graphics_screen_;
  // The start mode's cells on the normal screen, made at its first present: a program that
  // starts in graphics (the guard) never pays for them.
  struct StartScreen {
    explicit StartScreen(const TerminalTraits& traits) : screen(traits) {}
    CellScreen screen;
    CellGrid cells{};
    bool taken = false;  // the normal screen shows our start-mode cells
  };
  StartScreen& startScreen();
  bool startScreenTaken() const { return start_ && start_->taken; }
  CellPlacement startPlacement() const;
  std::unique_ptr<StartScreen> start_;

  TtyKeys keys_;

  int held_errors_fd_ = -1;    // the memory file standing in for the error output
  int real_errors_fd_ = -1;    // the error output itself, kept aside
};

}  // namespace vesto
