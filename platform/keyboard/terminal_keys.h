// Keys from a terminal as PC keys: libtermkey (loaded at the first bytes) decodes the bytes (escape sequences of the terminal
// named by TERM, UTF-8), and pcKeyFor maps each decoded key to the PC's character and scan code.
// No I/O here: the display pushes the bytes it read and asks for keys.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/display/display.h"

extern "C" {
struct TermKey;
}

namespace vesto {

struct TermkeyLibrary;

// How long a lone Escape byte waits for the rest of a sequence before it counts as the Escape
// key. A terminal sends a key's sequence in one piece, over SSH too, while nobody types Escape
// and another key within a tenth of a second.
inline constexpr std::chrono::milliseconds kEscapeWait{100};

class TerminalKeyDecoder {
 public:
  // `term` names the terminal whose key sequences are expected (TERM); null or unknown still
  // decodes the common ANSI sequences. The sequences are read from the terminal's description
  // when the first bytes come, not before the first screen.
  explicit TerminalKeyDecoder(const char* term);
  ~TerminalKeyDecoder();
  TerminalKeyDecoder(const TerminalKeyDecoder&) = delete;
  TerminalKeyDecoder& operator=(const TerminalKeyDecoder&) = delete;

  // False once the decoder could not be started: nothing typed can be read, and failure() says
  // why in one line.
  bool usable() const { return !started_ || keys_ != nullptr; }
  const std::string& failure() const { return failure_; }
  // Room for more bytes; push no more than this. Starts the decoder.
  std::size_t room();
  void push(std::string_view bytes);
  // The next whole key as a PC key, or Interrupt for Ctrl-C; what has no PC key (mouse reports,
  // unknown sequences, characters outside the PC character set) is skipped. When the bytes end in what may be the start of a sequence (a lone
  // Escape), nothing is given until more bytes come or `force` says the wait is over.
  std::optional<InputEvent> next(bool force = false);
  // The bytes held end in an unfinished sequence.
  bool holdsPrefix() const { return holds_prefix_; }

 private:
  TermKey* start();

  std::string term_;
  bool started_ = false;
  const TermkeyLibrary* library_ = nullptr;
  TermKey* keys_ = nullptr;
  std::string failure_;
  bool holds_prefix_ = false;
};

}  // namespace vesto
