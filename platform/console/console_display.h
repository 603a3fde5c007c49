// The bare console's own display: the screen's exact pixels drawn straight into the memory a
// device scans out (a KMS dumb buffer, or a framebuffer device), centred on black in whole pixel
// blocks, both modes alike (the start mode as its characters in the font); keys from the virtual
// terminal itself; and the terminal in graphics mode meanwhile, so that the text console draws
// nothing over the picture. Every end gives everything back as it was, but the end with the
// machine's restart, whose last picture stands until the reset.
#pragma once

#include <termios.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "platform/console/console_picture.h"
#include "platform/console/scanout.h"
#include "platform/console/vt_control.h"
#include "platform/display/display.h"
#include "platform/keyboard/tty_keys.h"

namespace vesto {

class ConsoleDisplay final : public Display {
 public:
  using ScanoutTaker = std::function<std::variant<std::unique_ptr<Scanout>, std::string>()>;
  struct Options {
    int terminal_fd = 0;  // the virtual terminal: its keys, its modes
    int bell_fd = 1;      // where the bell byte goes: the terminal, whose console rings it
    std::string term;     // TERM, for the key sequences to expect
    VtControl* vt = nullptr;
    // Takes the device; called once the terminal is in graphics mode.
    ScanoutTaker take_scanout{};
    // Takes the memory the text console shows once the device is given back (the framebuffer
    // device of the card taken), for the picture to stand in at a restart; none where there is
    // no such memory, or the device taken is that memory itself.
    std::function<std::unique_ptr<Scanout>()> take_text_console_memory{};
  };

  // Puts the terminal in graphics mode, takes the device, and switches the keyboard to raw
  // input; or says in one line why it cannot, with everything it took given back.
  static std::variant<std::unique_ptr<ConsoleDisplay>, std::string> open(Options options);
  ~ConsoleDisplay() override;
  ConsoleDisplay(const ConsoleDisplay&) = delete;
  ConsoleDisplay& operator=(const ConsoleDisplay&) = delete;

  // Both modes are drawn on the device: nothing changes here.
  void enterMode(VideoMode) override {}
  void present(const ScreenView& view) override;
  // The picture goes with the run: the text console is back at the end.
  bool keepsLastFrame() const override { return false; }
  void bell() override;
  InputEvent nextInput(InputWait wait) override;
  InputWaitPoint inputWaitPoint() const override;
  void pause(std::chrono::nanoseconds length) override;
  // Gives back, in this order: the terminal's settings, its keyboard mode, the device (the CRTC
  // as it was, the DRM master), the terminal's display mode. At a restart the picture shown
  // stays until the reset instead of the text console's old lines: it is painted into the text
  // console's memory, the device lets go of its memory as it shows, and the terminal stays in
  // graphics mode, so that neither the text console nor a message written to it draws over it.
  void endRun(RunEnd how, const ScreenView& last) override;

  // Moves the picture onto `next` (a card that became ready, in place of a framebuffer device):
  // the device shown until now is given back first, and the next present paints the whole screen
  // on the new one. Or says in one line why `next` cannot show it, the old device kept.
  std::optional<std::string> changeScanout(std::unique_ptr<Scanout> next);

 private:
  explicit ConsoleDisplay(Options options);
  std::optional<std::string> start();
  void giveBack();
  void giveBackShowingPicture();
  void giveBackTerminalInput();

  Options options_;
  std::unique_ptr<Scanout> scanout_;
  ConsolePicture picture_;
  TtyKeys keys_;
  std::optional<termios> settings_before_;
  std::optional<int> keyboard_mode_before_;
  std::optional<int> display_mode_before_;
  bool given_back_ = false;
  // The screen as the device shows it, and the generation of the graphics it was taken from.
  std::optional<Framebuffer> shown_;
  std::optional<Framebuffer::Generation> shown_generation_;
};

}  // namespace vesto
