// The virtual terminal's display while a DRM card may still come: the run is shown at once on
// what there was at its start (the terminal display's text rendering, or the console display on a
// framebuffer device) and moved onto a card as soon as one is ready, a connected monitor with
// modes, at any moment of the run: the screen as last presented, painted exactly, and the keys
// typed and not yet read kept. Each attempt that fails says why, once a reason.
#pragma once

#include <sys/epoll.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "platform/console/console_display.h"
#include "platform/console/device_watch.h"
#include "platform/console/scanout.h"
#include "platform/display/display.h"

namespace vesto {

class CardSwitchingDisplay final : public Display {
 public:
  using CardTaker = std::function<std::variant<std::unique_ptr<Scanout>, std::string>()>;
  using ConsoleOpener = std::function<std::variant<std::unique_ptr<ConsoleDisplay>, std::string>(
      std::unique_ptr<Scanout>)>;
  struct Options {
    // What the run starts on; `first_console` is it where it is the console display (on a
    // framebuffer device), else null.
    std::unique_ptr<Display> first;
    ConsoleDisplay* first_console = nullptr;
    // Readable when a card may have come or changed; null: no events to watch, and a card is
    // looked for every kLookEvery instead.
    std::unique_ptr<DeviceWatch> watch;
    // A ready card taken, or one line on why none is.
    CardTaker take_card;
    // The console display on a card taken, with the terminal given back by the display before
    // it; or one line on why not (the card is given back).
    ConsoleOpener open_console;
    // The text rendering again, where the console display could not be opened after the text
    // rendering had given the terminal back.
    std::function<std::unique_ptr<Display>()> open_text;
    // One line for the journal (and standard error).
    std::function<void(const std::string&)> tell;
    // The reason told at the start for not being on a card: not told again.
    std::string reason_told;
  };
  static constexpr std::chrono::milliseconds kLookEvery{1000};

  explicit CardSwitchingDisplay(Options options);
  ~CardSwitchingDisplay() override;
  CardSwitchingDisplay(const CardSwitchingDisplay&) = delete;
  CardSwitchingDisplay& operator=(const CardSwitchingDisplay&) = delete;

  // Whether the run is still off a card, and a card is looked for.
  bool watching() const { return watching_; }

  void enterMode(VideoMode mode) override;
  void present(const ScreenView& view) override;
  bool keepsLastFrame() const override { return current_->keepsLastFrame(); }
  void bell() override { current_->bell(); }
  // Looks for a card first when one may have come; keys read from the display before a switch
  // come first.
  InputEvent nextInput(InputWait wait) override;
  // While watching, a descriptor readable on a key or on a device event (an epoll set of both);
  // without events to watch, the time to the next look bounds the wait.
  InputWaitPoint inputWaitPoint() const override;
  void pause(std::chrono::nanoseconds length) override { current_->pause(length); }
  void endRun(RunEnd how, const ScreenView& last) override;

 private:
  ScreenView lastView() const { return {last_mode_, last_graphics_, last_text_}; }
  bool lookDue();
  void lookForCard();
  void switchTo(std::unique_ptr<Scanout> card);
  void tellOnce(const std::string& reason);
  void stopWatching();

  Options options_;
  std::unique_ptr<Display> current_;
  ConsoleDisplay* console_ = nullptr;  // current_, where it is the console display
  bool watching_ = true;
  bool ended_ = false;
  int epoll_fd_ = -1;
  mutable int watched_input_fd_ = -1;  // the current display's, as the epoll set holds it
  std::chrono::steady_clock::time_point next_look_;
  std::deque<InputEvent> keys_kept_;  // read from a display given up, not yet delivered
  // The screen as last presented, to paint on a card that comes while the run waits.
  bool presented_ = false;
  bool look_pending_ = false;  // a display device's event came, not yet looked at
  VideoMode last_mode_ = VideoMode::Start;
  Framebuffer last_graphics_;
  std::optional<Framebuffer::Generation> copied_generation_;
  TextScreen last_text_;
};

}  // namespace vesto
