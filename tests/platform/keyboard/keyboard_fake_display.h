// A display for keyboard tests: it plays a script of input events and logs each read, poll and
// pause into a log shared with the test's hooks, so that the order of calls can be checked.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/display/display.h"

namespace vesto {

using CallLog = std::vector<std::string>;

inline InputEvent keyEvent(std::uint8_t character, std::uint8_t scan) {
  return InputEvent{InputKind::Key, PcKey{character, scan}};
}
inline InputEvent interruptEvent() { return InputEvent{InputKind::Interrupt, {}}; }
inline InputEvent wakeEvent() { return InputEvent{InputKind::None, {}}; }
inline InputEvent goneEvent() { return InputEvent{InputKind::Gone, {}}; }

class ScriptedDisplay final : public Display {
 public:
  ScriptedDisplay(std::vector<InputEvent> script, CallLog& log)
      : script_(script.begin(), script.end()), log_(log) {}

  // Called at each pause, after it is logged; a test that must leave an endless wait uses it.
  std::function<void(std::chrono::nanoseconds)> on_pause;

  void enterMode(VideoMode) override {}
  void present(const ScreenView&) override {}
  void bell() override {}
  void endRun(RunEnd, const ScreenView&) override {}

  InputEvent nextInput(InputWait wait) override {
    log_.push_back(wait == InputWait::Block ? "read" : "poll");
    if (!script_.empty()) {
      const InputEvent event = script_.front();
      script_.pop_front();
      return event;
    }
    if (wait == InputWait::Poll) return wakeEvent();
    // Past the script a blocking read would wait forever; a marked key lets the test fail
    // instead.
    ADD_FAILURE() << "blocking read past the end of the input script";
    return keyEvent(0xFF, 0xFF);
  }

  void pause(std::chrono::nanoseconds length) override {
    log_.push_back("pause");
    if (on_pause) on_pause(length);
  }

  std::size_t eventsLeft() const { return script_.size(); }

 private:
  std::deque<InputEvent> script_;
  CallLog& log_;
};

}  // namespace vesto
