// Keys from the virtual terminal the console display runs on: its bytes, read raw, decoded into
// PC keys by the same decoder as a terminal's (TERM=linux sequences), and waits that a signal
// asking the run to end, or the interrupt key, cut short.
#pragma once

#include <chrono>
#include <deque>
#include <optional>

#include "platform/display/display.h"
#include "platform/keyboard/terminal_keys.h"

namespace vesto {

class ConsoleKeys {
 public:
  // `fd` is the terminal, already in raw mode; `term` names its key sequences.
  ConsoleKeys(int fd, const char* term);

  // As Display::nextInput.
  InputEvent next(InputWait wait);
  // As Display::pause: keys typed meanwhile stay queued; the interrupt key is recorded with the
  // interrupt gate at once and ends the pause, so the facility handles it then.
  void pause(std::chrono::nanoseconds length);

 private:
  enum class Wake { Readable, Timeout, Signal };
  Wake waitForInput(std::optional<std::chrono::nanoseconds> timeout);
  bool endRequestWaiting() const;
  bool takeEndRequest();
  bool readWaiting();
  void decodeWaiting();
  // How long a held Escape may still wait for the rest of its sequence; none when none is held.
  std::optional<std::chrono::nanoseconds> escapeWaitLeft() const;

  int fd_;
  TerminalKeyDecoder decoder_;
  std::deque<InputEvent> queued_;
  std::chrono::steady_clock::time_point last_bytes_at_{};
  bool input_gone_ = false;
  bool end_request_taken_ = false;
};

}  // namespace vesto
