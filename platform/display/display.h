// The interface every display backend (headless, terminal, window) realises: it shows the screen,
// rings the bell, delivers keys and spends pauses. The facility calls it from one thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/screen/framebuffer.h"
#include "platform/screen/text_screen.h"

namespace vesto {

enum class VideoMode { Start, Graphics };

// What the screen shows now: in the graphics mode the pixels, in the start mode the characters.
struct ScreenView {
  VideoMode mode;
  const Framebuffer& graphics;
  const TextScreen& text;
};

// One key as the PC keyboard gives it: character code, scan code (0 where unknown).
struct PcKey {
  std::uint8_t character = 0;
  std::uint8_t scan = 0;
  bool operator==(const PcKey&) const = default;
};

enum class InputKind { Key, Interrupt, None, Gone };
struct InputEvent {
  InputKind kind = InputKind::None;
  PcKey key{};  // for InputKind::Key
};

enum class InputWait { Block, Poll };

// Where a blocking wait of a display for input would wait, for one that waits on several displays
// at once: the descriptor that turns readable when input comes (-1: none a poll can watch), and
// how long a key begun (a held Escape) may still wait for its rest (none: no limit).
struct InputWaitPoint {
  int fd = -1;
  std::optional<std::chrono::nanoseconds> within{};
};

// How a run ends, for the backend's last words. Interrupt: ended by a signal, the interrupt's
// default action or a SIGTERM or SIGHUP from outside.
enum class RunEnd { Exit, Restart, InputExhausted, Interrupt };

class Display {
 public:
  virtual ~Display() = default;

  // Called by setVideoMode before the screen changes mode. A backend takes or gives back the
  // terminal or window here.
  virtual void enterMode(VideoMode mode) = 0;
  // Shows the screen. Called before every pause and every key wait, after an interrupt handler
  // has drawn, and once at the end of a run where the display keeps its last frame (below);
  // `view` stays valid only during the call.
  virtual void present(const ScreenView& view) = 0;
  // Whether what the run last drew stays to be seen after it ends (a terminal's start-mode text,
  // a headless run's screen files). A window closes with the run instead, and a terminal takes
  // a graphics frame away with its mode.
  virtual bool keepsLastFrame() const { return true; }
  // One bell; never blocks for long.
  virtual void bell() = 0;
  // The next input. Block waits until there is some (or the keyboard is gone); Poll answers at
  // once with None when nothing is waiting. Interrupt stands for Ctrl-C or Ctrl-Break, which is
  // never delivered as a key.
  virtual InputEvent nextInput(InputWait wait) = 0;
  // Where nextInput(Block) would wait now. Once that descriptor is readable, the time has passed
  // or a signal came, nextInput(Poll) takes what there is. The default: nowhere to watch, for a
  // display that is never waited on together with others.
  virtual InputWaitPoint inputWaitPoint() const { return {}; }
  // Spends `length` of real time without spinning; input that arrives meanwhile stays waiting.
  virtual void pause(std::chrono::nanoseconds length) = 0;
  // The run ends; `last` is the screen as it stands. Called once, before the process ends; a
  // backend gives back the terminal and writes what it keeps.
  virtual void endRun(RunEnd how, const ScreenView& last) = 0;
};

}  // namespace vesto
