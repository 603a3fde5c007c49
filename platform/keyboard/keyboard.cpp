// The PC keyboard over a display's input events: two-code keys for getKey, whole keys for
// readKeyboard, one pushed-back code, polling without consuming, and the interrupt key and
// signal wakes handed to the facility while a wait goes on.
#include "platform/keyboard/keyboard.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace vesto {
namespace {

// With interrupts off the machine reads no more keys: the wait never ends, without spinning.
[[noreturn]] void sleepForever(Display& display, const std::function<void()>& before_wait) {
  if (before_wait) before_wait();
  for (;;) display.pause(std::chrono::seconds(1));
}

void callIfSet(const std::function<void()>& hook) {
  if (hook) hook();
}

}  // namespace

Keyboard::Keyboard(Display& display, Hooks hooks) : display_(display), hooks_(std::move(hooks)) {}

std::optional<PcKey> Keyboard::nextKey(InputWait wait) {
  if (waiting_) return std::exchange(waiting_, std::nullopt);
  for (;;) {
    // Every time round: an interrupt handler may have drawn since the last wait.
    if (wait == InputWait::Block) callIfSet(hooks_.before_wait);
    const InputEvent event = display_.nextInput(wait);
    switch (event.kind) {
      case InputKind::Key:
        return event.key;
      case InputKind::Interrupt:
        callIfSet(hooks_.on_interrupt_key);
        break;
      case InputKind::None:
        // A blocking wait only comes back empty when a signal woke it; a poll may have been
        // answered early for one too, and must serve it, or the next poll is answered the same.
        callIfSet(hooks_.on_signal_wake);
        if (wait == InputWait::Poll) return std::nullopt;
        break;
      case InputKind::Gone:
        callIfSet(hooks_.on_input_gone);
        // The hook ends the process; there is no key to give if it did not.
        std::abort();
    }
  }
}

int Keyboard::getKey() {
  if (disabled_) sleepForever(display_, hooks_.before_wait);
  if (pushed_back_) return *std::exchange(pushed_back_, std::nullopt);
  if (pending_scan_code_) return *std::exchange(pending_scan_code_, std::nullopt);
  const std::optional<PcKey> key = nextKey(InputWait::Block);
  if (!key) std::abort();  // a blocking wait ends only with a key
  if (key->character == 0) {
    pending_scan_code_ = key->scan;
    return 0;
  }
  return key->character;
}

bool Keyboard::keyPressed() {
  if (disabled_) return false;
  if (pushed_back_ || pending_scan_code_ || waiting_) return true;
  waiting_ = nextKey(InputWait::Poll);
  return waiting_.has_value();
}

int Keyboard::ungetKey(int code) {
  if (code == EOF || pushed_back_) return EOF;
  // Kept as the byte it names, as ungetc converts to unsigned char.
  pushed_back_ = code & 0xFF;
  return *pushed_back_;
}

unsigned Keyboard::readKeyboard() {
  if (disabled_) sleepForever(display_, hooks_.before_wait);
  if (pushed_back_) return static_cast<unsigned>(*std::exchange(pushed_back_, std::nullopt));
  if (pending_scan_code_) {
    return static_cast<unsigned>(*std::exchange(pending_scan_code_, std::nullopt)) << 8;
  }
  const std::optional<PcKey> key = nextKey(InputWait::Block);
  if (!key) std::abort();  // a blocking wait ends only with a key
  return (static_cast<unsigned>(key->scan) << 8) | key->character;
}

void Keyboard::disable() { disabled_ = true; }

}  // namespace vesto
