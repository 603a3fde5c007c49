// The display that shows one run on several displays at once (the system console's virtual
// terminal and its serial consoles): every present, mode change, bell and end goes to each, keys
// come from whichever has one, and a blocking wait watches all of their inputs in one ppoll.
#pragma once

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "platform/display/display.h"

namespace vesto {

class CompositeDisplay final : public Display {
 public:
  // The first member is the main one: it says whether the last frame is kept. Every member gives
  // the descriptor its input waits on (inputWaitPoint); one that gives none is not watched, and
  // its input is found only when another wakes the wait.
  explicit CompositeDisplay(std::vector<std::unique_ptr<Display>> members);

  void enterMode(VideoMode mode) override;
  void present(const ScreenView& view) override;
  bool keepsLastFrame() const override;
  void bell() override;
  // A key or the interrupt from any member; Gone once every member's input is gone, a member
  // whose input is gone (a serial line hung up) being left out of the waits from then on.
  InputEvent nextInput(InputWait wait) override;
  InputWaitPoint inputWaitPoint() const override;
  // One pause for all: the members' keys typed meanwhile stay waiting here, and the interrupt key
  // from any of them is recorded with the interrupt gate at once and ends the pause.
  void pause(std::chrono::nanoseconds length) override;
  void endRun(RunEnd how, const ScreenView& last) override;

 private:
  struct Member {
    std::unique_ptr<Display> display;
    bool input_gone = false;
  };
  enum class Wake { Input, Timeout, Signal };

  // The first key or interrupt one of the members has waiting; members found gone are marked.
  std::optional<InputEvent> pollMembers();
  bool allInputGone() const;
  // Until one member's input is readable, `timeout` passes (none: for ever) or a signal comes.
  Wake waitOnMembers(std::optional<std::chrono::nanoseconds> timeout);
  // The shortest time a key begun on some member may still wait for its rest.
  std::optional<std::chrono::nanoseconds> escapeWaitLeft() const;
  bool takeEndRequest();

  std::vector<Member> members_;
  std::deque<InputEvent> queued_;  // keys read during a pause
  bool end_request_taken_ = false;
};

}  // namespace vesto
