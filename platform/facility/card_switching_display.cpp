// Looking for a ready card when the kernel tells of a display device (or every second where its
// events cannot be watched), and moving the run's picture onto it: from a framebuffer device by
// changing the console display's scanout, from the text rendering by giving the terminal back
// and opening the console display on the card.
#include "platform/facility/card_switching_display.h"

#include <poll.h>
#include <unistd.h>

#include <utility>

namespace vesto {
namespace {

bool isKeyOrInterrupt(const InputEvent& event) {
  return event.kind == InputKind::Key || event.kind == InputKind::Interrupt;
}

}  // namespace

CardSwitchingDisplay::CardSwitchingDisplay(Options options)
    : options_(std::move(options)),
      current_(std::move(options_.first)),
      console_(options_.first_console),
      next_look_(std::chrono::steady_clock::now() + kLookEvery) {
  if (options_.watch) {
    epoll_fd_ = ::epoll_create1(EPOLL_CLOEXEC);
    epoll_event event{.events = EPOLLIN, .data = {.fd = options_.watch->fd()}};
    if (epoll_fd_ >= 0 && ::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, options_.watch->fd(), &event) != 0) {
      ::close(epoll_fd_);
      epoll_fd_ = -1;
    }
    if (epoll_fd_ < 0) options_.watch.reset();  // looked for every kLookEvery instead
  }
}

CardSwitchingDisplay::~CardSwitchingDisplay() {
  if (epoll_fd_ >= 0) ::close(epoll_fd_);
}

void CardSwitchingDisplay::stopWatching() {
  watching_ = false;
  options_.watch.reset();
  if (epoll_fd_ >= 0) ::close(epoll_fd_);
  epoll_fd_ = -1;
  watched_input_fd_ = -1;
}

void CardSwitchingDisplay::tellOnce(const std::string& reason) {
  if (reason == options_.reason_told) return;
  options_.reason_told = reason;
  if (options_.tell) options_.tell(reason);
}

void CardSwitchingDisplay::enterMode(VideoMode mode) {
  last_mode_ = mode;
  current_->enterMode(mode);
}

void CardSwitchingDisplay::present(const ScreenView& view) {
  if (watching_ && !ended_) {
    last_mode_ = view.mode;
    if (view.mode == VideoMode::Graphics) {
      if (copied_generation_ != view.graphics.generation()) {
        last_graphics_ = view.graphics;
        copied_generation_ = view.graphics.generation();
      }
    } else {
      last_text_ = view.text;
    }
    presented_ = true;
    if (lookDue()) {
      lookForCard();
      // A switch painted the copy, the same screen as `view`.
      if (!watching_) return;
    }
  }
  current_->present(view);
}

bool CardSwitchingDisplay::lookDue() {
  if (!watching_ || ended_) return false;
  if (options_.watch) {
    // Taken whatever they are, or the wait on them would wake at once again and again.
    pollfd watched{.fd = options_.watch->fd(), .events = POLLIN, .revents = 0};
    if (::poll(&watched, 1, 0) > 0 && options_.watch->takeEvents()) look_pending_ = true;
  } else if (const auto now = std::chrono::steady_clock::now(); now >= next_look_) {
    next_look_ = now + kLookEvery;
    look_pending_ = true;
  }
  // Before the first present there is no screen to move yet: the look waits for it.
  return presented_ && std::exchange(look_pending_, false);
}

void CardSwitchingDisplay::lookForCard() {
  auto taken = options_.take_card();
  if (auto* problem = std::get_if<std::string>(&taken)) {
    tellOnce("console: " + *problem + "; not yet on a card");
    return;
  }
  switchTo(std::move(std::get<std::unique_ptr<Scanout>>(taken)));
}

void CardSwitchingDisplay::switchTo(std::unique_ptr<Scanout> card) {
  const std::string before = console_ != nullptr ? "the framebuffer device" : "the text rendering";
  if (console_ != nullptr) {
    if (auto problem = console_->changeScanout(std::move(card))) {
      tellOnce("console: the card that came cannot show the picture: " + *problem);
      return;
    }
  } else {
    // What the text rendering has read of the keyboard goes with it: taken now, delivered first.
    for (;;) {
      const InputEvent event = current_->nextInput(InputWait::Poll);
      if (!isKeyOrInterrupt(event)) break;
      keys_kept_.push_back(event);
    }
    current_->endRun(RunEnd::Exit, lastView());
    auto opened = options_.open_console(std::move(card));
    if (auto* problem = std::get_if<std::string>(&opened)) {
      // The terminal itself will not take the picture (it is not the one shown, say): no card will.
      tellOnce("console: " + *problem + "; the terminal display again");
      stopWatching();
      current_ = options_.open_text();
      current_->enterMode(last_mode_);
      current_->present(lastView());
      return;
    }
    auto& console = std::get<std::unique_ptr<ConsoleDisplay>>(opened);
    console_ = console.get();
    current_ = std::move(console);
  }
  current_->present(lastView());
  stopWatching();
  if (options_.tell) options_.tell("console: a card is ready: the picture moved there from " + before);
}

InputEvent CardSwitchingDisplay::nextInput(InputWait wait) {
  if (keys_kept_.empty() && lookDue()) lookForCard();
  if (!keys_kept_.empty()) {
    const InputEvent event = keys_kept_.front();
    keys_kept_.pop_front();
    return event;
  }
  return current_->nextInput(wait);
}

InputWaitPoint CardSwitchingDisplay::inputWaitPoint() const {
  InputWaitPoint point = current_->inputWaitPoint();
  if (!keys_kept_.empty()) return {.fd = point.fd, .within = std::chrono::nanoseconds(0)};
  if (!watching_ || ended_) return point;
  if (epoll_fd_ < 0) {
    const auto left = std::max(std::chrono::nanoseconds(0),
                               std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   next_look_ - std::chrono::steady_clock::now()));
    if (!point.within || left < *point.within) point.within = left;
    return point;
  }
  if (point.fd != watched_input_fd_) {
    if (watched_input_fd_ >= 0) ::epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, watched_input_fd_, nullptr);
    epoll_event event{.events = EPOLLIN, .data = {.fd = point.fd}};
    if (point.fd >= 0 && ::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, point.fd, &event) != 0) {
      watched_input_fd_ = -1;
      return point;  // the keys then alone
    }
    watched_input_fd_ = point.fd;
  }
  if (point.fd < 0) return point;  // the keyboard is gone: nothing to wait for
  return {.fd = epoll_fd_, .within = point.within};
}

void CardSwitchingDisplay::endRun(RunEnd how, const ScreenView& last) {
  ended_ = true;
  current_->endRun(how, last);
}

}  // namespace vesto
