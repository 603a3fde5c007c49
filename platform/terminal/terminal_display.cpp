// The terminal display's I/O: taking and giving back the alternate screen and the terminal's
// settings, presents as one write of the changed cells (synchronized where the terminal has
// that), waits that read keys and notice resizes and end requests, the too-small screen, and the
// error output held back while the screen is ours.
//
// The start mode writes its character screen as cells at their rows and columns of the normal
// screen, as the PC's text screen shows them; it takes the normal screen (scrolling what was
// there into the scrollback) only once the program writes something there.
#include "platform/terminal/terminal_display.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "platform/host/end_signals.h"
#include "platform/host/interrupt_gate.h"
#include "platform/keyboard/pc_keys.h"
#include "platform/keyboard/raw_keyboard.h"

namespace vesto {
namespace {

constexpr std::string_view kBeginSynchronized = "\x1b[?2026h";
constexpr std::string_view kEndSynchronized = "\x1b[?2026l";
// Alternate screen (with the cursor saved), cursor hidden, no automatic wrap: a cell written at
// the last column must never scroll the screen.
constexpr std::string_view kTakeAlternateScreen = "\x1b[?1049h\x1b[?25l\x1b[?7l";
constexpr std::string_view kLeaveAlternateScreen = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";

std::atomic<bool> g_resized{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void noteResize(int) { g_resized.store(true, std::memory_order_relaxed); }

void installResizeHandler() {
  struct sigaction action {};
  action.sa_handler = noteResize;
  sigemptyset(&action.sa_mask);
  // Waits are woken all the same (poll is never restarted); other reads of the program are not.
  action.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &action, nullptr);
}

bool sameTerminal(int a, int b) {
  struct stat first {}, second {};
  if (::fstat(a, &first) != 0 || ::fstat(b, &second) != 0) return false;
  return S_ISCHR(first.st_mode) && S_ISCHR(second.st_mode) && first.st_rdev == second.st_rdev;
}

bool allBlank(const CellGrid& cells) {
  return std::all_of(cells.begin(), cells.end(), [](const TermCell& cell) { return cell == TermCell{}; });
}

std::string cursorTo(int row, int column) {  // 1-based
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

}  // namespace

std::variant<std::unique_ptr<TerminalDisplay>, std::string> TerminalDisplay::open(Options options) {
  if (::isatty(options.input_fd) == 0 || ::isatty(options.output_fd) == 0) {
    return std::string("VESTO_VIDEO: terminal: standard input and output must be a terminal");
  }
  termios as_it_was{};
  if (::tcgetattr(options.input_fd, &as_it_was) != 0) {
    return std::string("VESTO_VIDEO: terminal: cannot read the terminal's settings");
  }
  return std::unique_ptr<TerminalDisplay>(new TerminalDisplay(std::move(options), as_it_was));
}

TerminalDisplay::TerminalDisplay(Options options, const termios& as_it_was)
    : options_(std::move(options)),
      as_it_was_(as_it_was),
      raw_(rawKeyboardSettings(as_it_was)),
      graphics_screen_(options_.traits),
      keys_({.fd = options_.input_fd,
             .term = options_.term.c_str(),
             .display = "terminal",
             .own_signal = SIGWINCH,
             .own_signal_came = [] { return g_resized.load(std::memory_order_relaxed); },
             .before_each_round = [this] { serviceResize(); }}) {
  installResizeHandler();
  g_resized.store(true, std::memory_order_relaxed);  // the first look reads the size
  serviceResize();

  // Diagnostics written while the screen is ours would land on it, or on the alternate screen
  // and vanish with it; they are kept in a memory file and written after the last screen.
  if (::isatty(options_.error_fd) != 0 && sameTerminal(options_.error_fd, options_.output_fd)) {
    const int held = ::memfd_create("vesto-error-output", MFD_CLOEXEC);
    const int real = held >= 0 ? ::fcntl(options_.error_fd, F_DUPFD_CLOEXEC, 3) : -1;
    if (held >= 0 && real >= 0 && ::dup2(held, options_.error_fd) >= 0) {
      held_errors_fd_ = held;
      real_errors_fd_ = real;
    } else {
      if (held >= 0) ::close(held);
      if (real >= 0) ::close(real);
    }
  }
}

TerminalDisplay::~TerminalDisplay() {
  if (!ended_) {
    restoreTerminal();
    releaseHeldErrors();
  }
  std::signal(SIGWINCH, SIG_DFL);
}

// ---- Output ----------------------------------------------------------------------------------

void TerminalDisplay::write(std::string_view bytes) {
  std::string joined;
  if (!unsent_.empty()) {
    joined.swap(unsent_);
    joined += bytes;
    bytes = joined;
  }
  while (!bytes.empty()) {
    const ssize_t written = ::write(options_.output_fd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && errno == EAGAIN) {
      pollfd writable{.fd = options_.output_fd, .events = POLLOUT, .revents = 0};
      ::poll(&writable, 1, -1);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else {
      return;  // the terminal is gone (hang-up): nothing more can be shown
    }
  }
}

std::string TerminalDisplay::frameStart() const {
  return options_.traits.sequences.synchronized_output ? std::string(kBeginSynchronized)
                                                       : std::string();
}

void TerminalDisplay::writeFrame(std::string& bytes) {
  if (bytes.size() == frameStart().size()) return;  // nothing changed: nothing is sent
  if (options_.traits.sequences.synchronized_output) bytes += kEndSynchronized;
  write(bytes);
}

void TerminalDisplay::takeAlternateScreen() {
  unsent_ += kTakeAlternateScreen;
  on_alternate_screen_ = true;
  graphics_screen_.invalidate();
}

void TerminalDisplay::leaveAlternateScreen() {
  // The frame may show what must not outlive the graphics mode (the manager lists the stored
  // passwords), and a terminal without an alternate screen (the Linux console) would keep it on
  // its only screen: its rows are erased first, line by line, where it was drawn (in the middle
  // of a larger terminal), which scrolls nothing into the scrollback as clearing the whole screen
  // may.
  std::string bytes = "\x1b[0m";
  const int top = graphics_screen_.shownPlacement().top;
  for (int row = top + 1; row <= top + kTextRows; ++row) bytes += cursorTo(row, 1) + "\x1b[2K";
  bytes += "\x1b[H";
  bytes += kLeaveAlternateScreen;
  write(bytes);
  on_alternate_screen_ = false;
  if (start_) start_->screen.forgetTerminalState();
}

void TerminalDisplay::setRawInput(bool raw) {
  if (!raw && raw_input_ && options_.stays_raw) return;
  ::tcsetattr(options_.input_fd, TCSANOW, raw ? &raw_ : &as_it_was_);
  raw_input_ = raw;
}

void TerminalDisplay::restoreTerminal() {
  if (on_alternate_screen_) leaveAlternateScreen();
  // Drained first, so the settings change after the last byte shown.
  ::tcsetattr(options_.input_fd, TCSADRAIN, &as_it_was_);
  raw_input_ = false;
}

void TerminalDisplay::releaseHeldErrors() {
  if (held_errors_fd_ < 0) return;
  ::dup2(real_errors_fd_, options_.error_fd);
  ::close(real_errors_fd_);
  char buffer[4096];
  off_t offset = 0;
  for (;;) {
    const ssize_t got = ::pread(held_errors_fd_, buffer, sizeof buffer, offset);
    if (got <= 0) break;
    offset += got;
    std::string_view rest(buffer, static_cast<std::size_t>(got));
    while (!rest.empty()) {
      const ssize_t written = ::write(options_.error_fd, rest.data(), rest.size());
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) break;
      rest.remove_prefix(static_cast<std::size_t>(written));
    }
  }
  ::close(held_errors_fd_);
  held_errors_fd_ = real_errors_fd_ = -1;
}

// ---- Modes and presents ----------------------------------------------------------------------

void TerminalDisplay::enterMode(VideoMode mode) {
  if (ended_ || mode == mode_) return;
  if (mode == VideoMode::Graphics) {
    setRawInput(true);
    takeAlternateScreen();
  } else {
    leaveAlternateScreen();
    setRawInput(false);
  }
  mode_ = mode;
}

void TerminalDisplay::present(const ScreenView& view) {
  if (ended_) return;
  serviceResize();
  std::string bytes = frameStart();
  if (view.mode == VideoMode::Graphics) {
    if (!fits() && !waitUntilLargeEnough()) return;
    graphics_screen_.update(view.graphics, bytes);
  } else {
    StartScreen& start = startScreen();
    start.cells = textScreenCells(view.text);
    if (!start.taken && allBlank(start.cells)) return;
    if (!fits() && !waitUntilLargeEnough()) return;
    if (!start.taken) {
      // Line feeds at the bottom move what the terminal showed into its scrollback instead of
      // erasing it.
      const int rows = rows_ > 0 ? rows_ : kTextRows;
      bytes += "\x1b[0m" + cursorTo(rows, 1) + std::string(static_cast<std::size_t>(rows), '\n');
      bytes += "\x1b[H";
      start.screen.assumeBlank();
      start.taken = true;
    }
    start.screen.update(start.cells, bytes);
  }
  writeFrame(bytes);
}

void TerminalDisplay::redrawWhole() {
  if (!fits() && !waitUntilLargeEnough()) return;
  std::string bytes = frameStart();
  if (mode_ == VideoMode::Graphics) {
    const CellGrid cells = graphics_screen_.shown();
    graphics_screen_.invalidate();
    graphics_screen_.update(cells, bytes);
  } else if (startScreenTaken()) {
    start_->screen.invalidate();
    start_->screen.update(start_->cells, bytes);
  }
  writeFrame(bytes);
}

void TerminalDisplay::bell() { write("\a"); }

void TerminalDisplay::endRun(RunEnd, const ScreenView&) {
  if (ended_) return;
  ended_ = true;
  if (on_alternate_screen_) {
    // The graphics mode is still in force (a failure exit, an interrupt): its frame goes with
    // it, and the error output follows on the normal screen as the terminal showed it.
    leaveAlternateScreen();
  } else if (startScreenTaken()) {
    const CellGrid& shown = start_->screen.shown();
    int last_row = 0;
    for (int row = 0; row < kTextRows; ++row) {
      for (int column = 0; column < kTextColumns; ++column) {
        if (!(shown[cellIndexOf(row, column)] == TermCell{})) last_row = row + 1;
      }
    }
    // The shell goes on below the text.
    write("\x1b[0m" + (last_row == 0 ? std::string("\x1b[H") : cursorTo(last_row, 1) + "\r\n"));
  }
  restoreTerminal();
  releaseHeldErrors();
}

// ---- Size ------------------------------------------------------------------------------------

void TerminalDisplay::serviceResize() {
  if (!g_resized.exchange(false, std::memory_order_relaxed)) return;
  readSize();
  // The constructor's first look comes before anything is shown.
  if (!ended_ && (on_alternate_screen_ || startScreenTaken())) redrawWhole();
}

void TerminalDisplay::readSize() {
  winsize size{};
  if (::ioctl(options_.output_fd, TIOCGWINSZ, &size) == 0 ||
      ::ioctl(options_.input_fd, TIOCGWINSZ, &size) == 0) {
    columns_ = size.ws_col;
    rows_ = size.ws_row;
  }
  if (options_.draws_on_any_size && !fits()) columns_ = rows_ = 0;
  // The picture stands in the middle of the alternate screen; the start mode's characters at the
  // normal screen's top left, where a program's output is read.
  graphics_screen_.place(centredOn(columns_, rows_));
  if (start_) start_->screen.place(startPlacement());
}

CellPlacement TerminalDisplay::startPlacement() const {
  return {.top = 0, .left = 0, .terminal_rows = rows_, .terminal_columns = columns_};
}

TerminalDisplay::StartScreen& TerminalDisplay::startScreen() {
  if (!start_) {
    start_ = std::make_unique<StartScreen>(options_.traits);
    start_->screen.place(startPlacement());
  }
  return *start_;
}

bool TerminalDisplay::fits() const {
  return (columns_ == 0 || columns_ >= kTextColumns) && (rows_ == 0 || rows_ >= kTextRows);
}

bool TerminalDisplay::waitUntilLargeEnough() {
  const bool had_alternate_screen = on_alternate_screen_;
  if (had_alternate_screen) leaveAlternateScreen();
  WaitInput raw(*this);
  int told_columns = -1, told_rows = -1;
  bool go_on = true;
  while (!fits()) {
    if (columns_ != told_columns || rows_ != told_rows) {
      char message[256];
      std::snprintf(message, sizeof message,
                    "\r\x1b[0m\x1b[K%s: the terminal has %d x %d cells;\r\nthe screen needs %d x %d."
                    "\r\nEnlarge the terminal to go on, or press Escape to end.\r\n",
                    program_invocation_short_name, columns_, rows_, kTextColumns, kTextRows);
      write(message);
      told_columns = columns_;
      told_rows = rows_;
    }
    if (keys_.takeEndRequest()) {
      go_on = false;
      break;
    }
    // Nobody saw a screen to type at: keys other than Escape are dropped.
    for (const InputEvent& event : keys_.takeDecoded()) {
      if (event.kind == InputKind::Key && event.key.character == key::kEscape) {
        giveUp(kExitTerminalTooSmall);
      }
    }
    if (keys_.gone()) giveUp(kExitTerminalTooSmall);
    keys_.waitAndRead(keys_.escapeWaitLeft());
    if (g_resized.exchange(false, std::memory_order_relaxed)) readSize();
  }
  if (had_alternate_screen) takeAlternateScreen();
  if (start_) start_->screen.invalidate();  // the message stands where the start mode's cells were
  return go_on;
}

void TerminalDisplay::giveUp(int status) {
  ended_ = true;
  restoreTerminal();
  releaseHeldErrors();
  std::fflush(nullptr);
  // _exit: this may run inside the end of a run already, where exit() must not be called again.
  ::_exit(status);
}

// ---- Input -----------------------------------------------------------------------------------

TerminalDisplay::WaitInput::WaitInput(TerminalDisplay& display)
    : display_(display), switched_(!display.raw_input_) {
  if (switched_) display_.setRawInput(true);
}

TerminalDisplay::WaitInput::~WaitInput() {
  if (switched_ && !display_.ended_) display_.setRawInput(false);
}

InputEvent TerminalDisplay::nextInput(InputWait wait) {
  WaitInput raw(*this);
  return keys_.next(wait);
}

void TerminalDisplay::pause(std::chrono::nanoseconds length) {
  if (length <= std::chrono::nanoseconds::zero()) return;
  WaitInput raw(*this);
  keys_.pause(length);
}

InputWaitPoint TerminalDisplay::inputWaitPoint() const {
  return {.fd = keys_.gone() ? -1 : options_.input_fd, .within = keys_.escapeWaitLeft()};
}

}  // namespace vesto
