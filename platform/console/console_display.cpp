// The console display's modes, presents and give-back. A present paints only the bands of eight
// screen rows that differ from what the device shows, and tells the device which parts changed.
#include "platform/console/console_display.h"

#include <linux/kd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/display/screen_dump.h"
#include "platform/keyboard/raw_keyboard.h"
#include "platform/screen/text_screen.h"

namespace vesto {
namespace {

std::string reason(int error) { return std::strerror(error); }

// The part of band `band` (8 screen rows) where `now` differs from `before`; empty when none.
PixelRect changedInBand(const Framebuffer& before, const Framebuffer& now, int band) {
  PixelRect changed{Framebuffer::kWidth, Framebuffer::kHeight, -1, -1};
  const auto old_pixels = before.pixels(), new_pixels = now.pixels();
  for (int y = band * kCellSize; y < (band + 1) * kCellSize; ++y) {
    const std::size_t row = static_cast<std::size_t>(y) * Framebuffer::kWidth;
    const std::uint8_t* old_row = old_pixels.data() + row;
    const std::uint8_t* new_row = new_pixels.data() + row;
    if (std::memcmp(old_row, new_row, Framebuffer::kWidth) == 0) continue;
    int left = 0, right = Framebuffer::kWidth - 1;
    while (old_row[left] == new_row[left]) ++left;
    while (old_row[right] == new_row[right]) --right;
    changed.left = std::min(changed.left, left);
    changed.right = std::max(changed.right, right);
    changed.top = std::min(changed.top, y);
    changed.bottom = y;
  }
  return changed;
}

}  // namespace

std::variant<std::unique_ptr<ConsoleDisplay>, std::string> ConsoleDisplay::open(Options options) {
  std::unique_ptr<ConsoleDisplay> display(new ConsoleDisplay(std::move(options)));
  if (auto problem = display->start()) {
    display->giveBack();
    return std::move(*problem);
  }
  return display;
}

ConsoleDisplay::ConsoleDisplay(Options options)
    : options_(std::move(options)), keys_({.fd = options_.terminal_fd,
             .term = options_.term.c_str(),
             .display = "console",
             .own_signal = 0,
             .own_signal_came = {},
             .before_each_round = {}}) {}

ConsoleDisplay::~ConsoleDisplay() { giveBack(); }

std::optional<std::string> ConsoleDisplay::start() {
  VtControl& vt = *options_.vt;
  const int fd = options_.terminal_fd;
  int display_mode = 0;
  if (vt.displayMode(fd, display_mode) != 0) {
    return std::string("standard input is not a virtual terminal");
  }
  termios settings{};
  if (const int failure = vt.settings(fd, settings)) {
    return "cannot read the terminal's settings: " + reason(failure);
  }
  // The device shows one picture for every terminal: a terminal in the background must not take
  // it from the one in front.
  bool shown = false;
  if (const int failure = vt.shown(fd, shown)) {
    return "cannot tell which terminal is shown: " + reason(failure);
  }
  if (!shown) return std::string("the terminal is not the one the monitor shows");
  int keyboard_mode = 0;
  if (const int failure = vt.keyboardMode(fd, keyboard_mode)) {
    return "cannot read the keyboard's mode: " + reason(failure);
  }
  if (const int failure = vt.setDisplayMode(fd, KD_GRAPHICS)) {
    return "cannot put the terminal in graphics mode: " + reason(failure);
  }
  display_mode_before_ = display_mode;

  auto taken = options_.take_scanout();
  if (auto* problem = std::get_if<std::string>(&taken)) return std::move(*problem);
  scanout_ = std::move(std::get<std::unique_ptr<Scanout>>(taken));
  const ScanoutSurface& surface = scanout_->surface();
  const auto picture = consolePicture(surface.width, surface.height);
  if (!picture) return std::string("the screen is smaller than 640 x 200");
  picture_ = *picture;

  // The keys are read as the terminal translates them; one left untranslated by a program before
  // us (raw scan codes, or none at all) would give nothing the decoder knows.
  if (keyboard_mode != K_XLATE && keyboard_mode != K_UNICODE) {
    if (const int failure = vt.setKeyboardMode(fd, K_UNICODE)) {
      return "cannot let the keyboard translate keys: " + reason(failure);
    }
    keyboard_mode_before_ = keyboard_mode;
  }

  // Keys one by one, unechoed; Ctrl-C, Ctrl-\, Ctrl-Z, Ctrl-S and Ctrl-Q arrive as bytes.
  if (const int failure = vt.setSettings(fd, rawKeyboardSettings(settings))) {
    return "cannot read the keyboard raw: " + reason(failure);
  }
  settings_before_ = settings;
  return std::nullopt;
}

void ConsoleDisplay::giveBackTerminalInput() {
  VtControl& vt = *options_.vt;
  const int fd = options_.terminal_fd;
  if (settings_before_) vt.setSettings(fd, *settings_before_);
  if (keyboard_mode_before_) vt.setKeyboardMode(fd, *keyboard_mode_before_);
}

void ConsoleDisplay::giveBack() {
  if (given_back_) return;
  given_back_ = true;
  giveBackTerminalInput();
  if (scanout_) scanout_->giveBack();
  if (display_mode_before_) options_.vt->setDisplayMode(options_.terminal_fd, *display_mode_before_);
}

void ConsoleDisplay::giveBackShowingPicture() {
  if (given_back_) return;
  given_back_ = true;
  giveBackTerminalInput();
  if (shown_ && options_.take_text_console_memory) {
    if (std::unique_ptr<Scanout> memory = options_.take_text_console_memory()) {
      const ScanoutSurface& surface = memory->surface();
      if (const auto picture = consolePicture(surface.width, surface.height)) {
        memory->flush({paintScreenArea(*shown_, Framebuffer::kWholeScreen, *picture, surface)});
      }
      memory->giveBackShowing();
    }
  }
  if (scanout_) scanout_->giveBackShowing();
}

std::optional<std::string> ConsoleDisplay::changeScanout(std::unique_ptr<Scanout> next) {
  if (given_back_) return std::string("the run has ended");
  const ScanoutSurface& surface = next->surface();
  const auto picture = consolePicture(surface.width, surface.height);
  if (!picture) return std::string("the screen is smaller than 640 x 200");
  // The framebuffer device a DRM driver replaces may share its memory with the card's: given
  // back (blacked out) before the card's picture is painted, never over it.
  scanout_->giveBack();
  scanout_ = std::move(next);
  picture_ = *picture;
  shown_.reset();
  shown_generation_.reset();
  return std::nullopt;
}

void ConsoleDisplay::present(const ScreenView& view) {
  if (given_back_) return;
  const bool graphics = view.mode == VideoMode::Graphics;
  if (graphics && shown_generation_ == view.graphics.generation()) return;
  std::optional<Framebuffer> start_pixels;
  if (!graphics) start_pixels = pixelsOf(view);
  const Framebuffer& picture = graphics ? view.graphics : *start_pixels;

  const ScanoutSurface& surface = scanout_->surface();
  std::vector<PixelRect> painted;
  if (!shown_) {
    painted.push_back(paintScreenArea(picture, Framebuffer::kWholeScreen, picture_, surface));
  } else {
    for (int band = 0; band < Framebuffer::kCellRows; ++band) {
      const PixelRect changed = changedInBand(*shown_, picture, band);
      if (changed.left <= changed.right) {
        painted.push_back(paintScreenArea(picture, changed, picture_, surface));
      }
    }
  }
  scanout_->flush(painted);
  if (shown_) {
    *shown_ = picture;
  } else {
    shown_ = picture;
  }
  shown_generation_ = graphics ? std::optional(view.graphics.generation()) : std::nullopt;
}

void ConsoleDisplay::bell() {
  if (given_back_) return;
  for (;;) {
    const ssize_t written = ::write(options_.bell_fd, "\a", 1);
    if (written >= 0 || errno != EINTR) return;
  }
}

InputEvent ConsoleDisplay::nextInput(InputWait wait) { return keys_.next(wait); }

void ConsoleDisplay::pause(std::chrono::nanoseconds length) { keys_.pause(length); }

void ConsoleDisplay::endRun(RunEnd how, const ScreenView&) {
  if (how == RunEnd::Restart) {
    giveBackShowingPicture();
  } else {
    giveBack();
  }
}

InputWaitPoint ConsoleDisplay::inputWaitPoint() const {
  return {.fd = keys_.gone() ? -1 : options_.terminal_fd, .within = keys_.escapeWaitLeft()};
}

}  // namespace vesto
