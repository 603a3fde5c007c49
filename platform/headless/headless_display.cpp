// The headless display: keys read byte by byte from a file descriptor, bells as 0x07 bytes, and the
// screen kept as PNG and text files. Nothing here depends on timing, so a scripted run gives the
// same files every time.
#include "platform/headless/headless_display.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <system_error>
#include <utility>

#include "platform/keyboard/pc_keys.h"
#include "platform/keyboard/raw_keyboard.h"
#include "platform/headless/png_writer.h"
#include "platform/display/screen_dump.h"
#include "platform/host/whole_file.h"

namespace vesto {
namespace {

std::string systemText(int error_number) {
  return std::error_code(error_number, std::generic_category()).message();
}

// The display has no way to return an error from present or endRun, and the run should go on
// without its pictures rather than stop, so a failed write is reported on the standard error
// output, named after the program as every diagnostic of ours is.
void reportWriteFailure(const char* setting, const std::string& path, int error_number) {
  std::fprintf(stderr, "%s: %s: cannot write %s: %s\n", program_invocation_short_name, setting,
               path.c_str(), systemText(error_number).c_str());
}

// Whether `path` can be written: an existing file is opened for writing (never truncated), a
// missing one is created and removed again, so the check leaves nothing behind. O_NONBLOCK keeps
// a FIFO of that name from holding the check up.
std::optional<std::string> checkWritableFile(const char* setting, const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
    ::unlink(path.c_str());
    return std::nullopt;
  }
  if (errno == EEXIST) {
    fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      ::close(fd);
      return std::nullopt;
    }
  }
  return std::string(setting) + ": cannot write " + path + ": " + systemText(errno);
}

enum class ByteRead { Byte, End, Interrupted };

// One byte and no more: whatever follows stays in the descriptor for whoever reads it next. A
// descriptor left non-blocking is waited on, so that a poll for keys still waits for the next one.
ByteRead readOneByte(int fd, std::uint8_t& byte) {
  for (;;) {
    const ssize_t count = ::read(fd, &byte, 1);
    if (count == 1) return ByteRead::Byte;
    if (count == 0) return ByteRead::End;
    if (errno == EINTR) return ByteRead::Interrupted;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return ByteRead::End;
    pollfd readable{.fd = fd, .events = POLLIN, .revents = 0};
    if (::poll(&readable, 1, -1) < 0) {
      if (errno == EINTR) return ByteRead::Interrupted;
      return ByteRead::End;
    }
  }
}

}  // namespace

HeadlessDisplay::HeadlessDisplay(Options options) : options_(std::move(options)) {}

HeadlessDisplay::~HeadlessDisplay() { giveTerminalKeyboardBack(); }

void HeadlessDisplay::takeTerminalKeyboard() {
  if (keyboard_looked_at_) return;
  keyboard_looked_at_ = true;
  // A terminal in its line mode would echo the password and hold every key until Enter, which
  // it would then deliver as a line feed.
  termios as_it_was{};
  if (::isatty(options_.input_fd) == 0 || ::tcgetattr(options_.input_fd, &as_it_was) != 0) return;
  const termios raw = rawKeyboardSettings(as_it_was);
  if (::tcsetattr(options_.input_fd, TCSANOW, &raw) == 0) terminal_as_it_was_ = as_it_was;
}

void HeadlessDisplay::giveTerminalKeyboardBack() {
  if (!terminal_as_it_was_) return;
  ::tcsetattr(options_.input_fd, TCSANOW, &*terminal_as_it_was_);
  terminal_as_it_was_.reset();
}

std::optional<std::string> HeadlessDisplay::checkOutputs() const {
  if (options_.screen_base) {
    for (const char* extension : {".png", ".txt"}) {
      if (auto problem = checkWritableFile("VESTO_SCREEN", *options_.screen_base + extension)) {
        return problem;
      }
    }
  }
  if (options_.frames) {
    const std::filesystem::path& folder = *options_.frames;
    std::error_code error;
    std::filesystem::create_directories(folder, error);  // an existing non-folder is an error
    if (error) return "VESTO_FRAMES: cannot make " + folder.string() + ": " + error.message();
    // A probe of our own name: frames of an earlier run in the folder are left alone.
    const std::filesystem::path probe = folder / (".probe-" + std::to_string(::getpid()));
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return "VESTO_FRAMES: cannot write " + folder.string() + ": " + systemText(errno);
    ::close(fd);
    ::unlink(probe.c_str());
  }
  return std::nullopt;
}

void HeadlessDisplay::enterMode(VideoMode) { takeTerminalKeyboard(); }

void HeadlessDisplay::present(const ScreenView& view) {
  if (!options_.frames) return;
  Framebuffer picture = pixelsOf(view);
  if (last_frame_ && *last_frame_ == picture) return;
  if (frames_written_ == 0) {
    // checkOutputs normally made the folder already; a run that skipped it still gets frames.
    std::error_code ignored;
    std::filesystem::create_directories(*options_.frames, ignored);
  }
  ++frames_written_;
  char name[32];
  std::snprintf(name, sizeof name, "%06d.png", frames_written_);
  const std::string path = (*options_.frames / name).string();
  // A frame that failed still counts as written, so it is reported once and not again at every
  // present of the same picture.
  if (!writePng(path, picture)) reportWriteFailure("VESTO_FRAMES", path, errno);
  last_frame_ = std::move(picture);
}

void HeadlessDisplay::bell() {
  const char bell_byte = '\a';
  while (::write(options_.bell_fd, &bell_byte, 1) < 0 && errno == EINTR) {
  }
}

InputEvent HeadlessDisplay::nextInput(InputWait) {
  takeTerminalKeyboard();
  // Poll waits like Block: answering "nothing yet" would make a scripted run depend on how fast
  // its input arrives.
  if (options_.wake_fd >= 0) {
    pollfd watched[2] = {{.fd = options_.input_fd, .events = POLLIN, .revents = 0},
                         {.fd = options_.wake_fd, .events = POLLIN, .revents = 0}};
    if (::poll(watched, 2, -1) < 0 || (watched[1].revents & POLLIN) != 0) {
      return {.kind = InputKind::None};  // a signal to serve first
    }
  }
  std::uint8_t byte = 0;
  switch (readOneByte(options_.input_fd, byte)) {
    case ByteRead::Interrupted: return {.kind = InputKind::None};
    case ByteRead::End: return {.kind = InputKind::Gone};
    case ByteRead::Byte: break;
  }
  // The scan code of a key without a character, whose 0x00 came in an earlier call: a signal
  // served in between must not turn the half-read key into a new one.
  if (awaiting_scan_code_) {
    awaiting_scan_code_ = false;
    return {.kind = InputKind::Key, .key = {.character = 0, .scan = byte}};
  }
  if (byte == key::kCtrlC) return {.kind = InputKind::Interrupt};
  if (byte != 0) {
    return {.kind = InputKind::Key, .key = {.character = byte, .scan = scanCodeForCharacter(byte)}};
  }
  awaiting_scan_code_ = true;
  return nextInput(InputWait::Block);
}

void HeadlessDisplay::pause(std::chrono::nanoseconds length) {
  takeTerminalKeyboard();  // keys typed meanwhile are neither echoed nor held for a line
  if (length <= std::chrono::nanoseconds::zero()) return;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(length);
  const timespec request{.tv_sec = static_cast<std::time_t>(seconds.count()),
                         .tv_nsec = static_cast<long>((length - seconds).count())};
  // One sleep: a signal ends it early and the caller, which handles the signal, sleeps the rest.
  ::clock_nanosleep(CLOCK_MONOTONIC, 0, &request, nullptr);
}

void HeadlessDisplay::endRun(RunEnd, const ScreenView& last) {
  giveTerminalKeyboardBack();
  if (!options_.screen_base) return;
  const Framebuffer picture = pixelsOf(last);
  const std::string png_path = *options_.screen_base + ".png";
  if (!writePng(png_path, picture)) reportWriteFailure("VESTO_SCREEN", png_path, errno);
  const std::string text_path = *options_.screen_base + ".txt";
  const std::string text = describeScreen(picture);
  if (!replaceFileWhole(text_path, text)) reportWriteFailure("VESTO_SCREEN", text_path, errno);
}

}  // namespace vesto
