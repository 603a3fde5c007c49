// The PC keyboard over a display's key events: getKey's two codes for a key without a character,
// readKeyboard's whole key, keyPressed, a push-back of one code, and the interrupt key handled
// while waiting.
#pragma once

#include <functional>
#include <optional>

#include "platform/display/display.h"

namespace vesto {

class Keyboard {
 public:
  struct Hooks {
    std::function<void()> before_wait;       // shows the screen before the keyboard blocks
    std::function<void()> on_interrupt_key;  // Ctrl-C was typed: raise and handle the interrupt
    std::function<void()> on_signal_wake;    // a wait or poll came back empty: handle any signal
    std::function<void()> on_input_gone;     // the keyboard is gone; must not return
  };

  Keyboard(Display& display, Hooks hooks);

  int getKey();
  bool keyPressed();
  int ungetKey(int code);
  unsigned readKeyboard();
  void disable();  // disableInterrupts: no more keys are read

 private:
  // Waits (or polls) for the next whole key, handling interrupts meanwhile.
  std::optional<PcKey> nextKey(InputWait wait);

  Display& display_;
  Hooks hooks_;
  std::optional<PcKey> waiting_;          // read by keyPressed, not yet taken
  std::optional<int> pending_scan_code_;  // the second code of a key without a character
  std::optional<int> pushed_back_;
  bool disabled_ = false;
};

}  // namespace vesto
