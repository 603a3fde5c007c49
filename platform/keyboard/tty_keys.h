// Keys from a terminal that a display reads raw (a terminal emulator's, or the virtual terminal
// under the console display): its bytes decoded into PC keys, and waits in ppoll that the signals
// which end a wait (the interrupt, SIGTERM, SIGHUP, and one of the display's own) cannot slip past.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <optional>

#include "platform/display/display.h"
#include "platform/keyboard/terminal_keys.h"

namespace vesto {

class TtyKeys {
 public:
  struct Options {
    int fd = -1;                       // the terminal, in raw mode while keys are read
    const char* term = nullptr;        // names its key sequences (TERM)
    const char* display = "terminal";  // names the display in the report of an unusable decoder
    // A signal of the display's own that also cuts a wait short (0: none), whether it has come,
    // and what serves it before every round of a wait (the terminal's resize, for instance).
    int own_signal = 0;
    std::function<bool()> own_signal_came;
    std::function<void()> before_each_round;
  };

  explicit TtyKeys(Options options);

  // As Display::nextInput; the display's own signal is served and the wait goes on.
  InputEvent next(InputWait wait);
  // As Display::pause: keys typed meanwhile stay queued; the interrupt key is recorded with the
  // interrupt gate at once and ends the pause, so the facility handles it then.
  void pause(std::chrono::nanoseconds length);

  // For a display's own waits. A SIGTERM or SIGHUP cuts one wait short, so the facility can end
  // the run; it is taken once, as a caller that does not end the run must not find every later
  // wait cut short too.
  bool takeEndRequest();
  // Every whole key typed so far, taken out of the queue.
  std::deque<InputEvent> takeDecoded();
  // Waits until input comes, `timeout` passes (none: for ever) or a signal cuts the wait short,
  // and reads what came.
  void waitAndRead(std::optional<std::chrono::nanoseconds> timeout);
  // How long a held Escape may still wait for the rest of its sequence; none when none is held.
  std::optional<std::chrono::nanoseconds> escapeWaitLeft() const;
  bool gone() const { return input_gone_; }

 private:
  enum class Wake { Readable, Timeout, Signal };
  Wake waitForInput(std::optional<std::chrono::nanoseconds> timeout);
  bool endRequestWaiting() const;
  bool readWaiting();  // false when the keyboard is gone
  void decodeWaiting();
  bool ownSignalCame() const { return options_.own_signal_came && options_.own_signal_came(); }
  void beforeRound() const {
    if (options_.before_each_round) options_.before_each_round();
  }

  Options options_;
  TerminalKeyDecoder decoder_;
  std::deque<InputEvent> queued_;
  std::chrono::steady_clock::time_point last_bytes_at_{};
  bool input_gone_ = false;
  bool end_request_taken_ = false;
};

}  // namespace vesto
