// Forwarding a run's output to every member display, and the one wait on all of their inputs,
// with the signals that end a wait blocked from the check until ppoll lets them in.
#include "platform/facility/composite_display.h"

#include <poll.h>
#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <utility>

#include "platform/host/end_signals.h"
#include "platform/host/interrupt_gate.h"

namespace vesto {
namespace {

// Keys held for the program during pauses; beyond them (a program that reads no keys for a long
// time) the members keep the rest.
constexpr std::size_t kMostQueued = 256;

bool isKeyOrInterrupt(const InputEvent& event) {
  return event.kind == InputKind::Key || event.kind == InputKind::Interrupt;
}

}  // namespace

CompositeDisplay::CompositeDisplay(std::vector<std::unique_ptr<Display>> members) {
  for (auto& display : members) members_.push_back(Member{.display = std::move(display)});
}

void CompositeDisplay::enterMode(VideoMode mode) {
  for (Member& member : members_) member.display->enterMode(mode);
}

void CompositeDisplay::present(const ScreenView& view) {
  for (Member& member : members_) member.display->present(view);
}

bool CompositeDisplay::keepsLastFrame() const {
  return members_.empty() || members_.front().display->keepsLastFrame();
}

void CompositeDisplay::bell() {
  for (Member& member : members_) member.display->bell();
}

void CompositeDisplay::endRun(RunEnd how, const ScreenView& last) {
  for (Member& member : members_) member.display->endRun(how, last);
}

std::optional<InputEvent> CompositeDisplay::pollMembers() {
  for (Member& member : members_) {
    if (member.input_gone) continue;
    const InputEvent event = member.display->nextInput(InputWait::Poll);
    if (isKeyOrInterrupt(event)) return event;
    if (event.kind == InputKind::Gone) member.input_gone = true;
  }
  return std::nullopt;
}

bool CompositeDisplay::allInputGone() const {
  return std::all_of(members_.begin(), members_.end(),
                     [](const Member& member) { return member.input_gone; });
}

std::optional<std::chrono::nanoseconds> CompositeDisplay::escapeWaitLeft() const {
  std::optional<std::chrono::nanoseconds> shortest;
  for (const Member& member : members_) {
    if (member.input_gone) continue;
    const auto within = member.display->inputWaitPoint().within;
    if (within && (!shortest || *within < *shortest)) shortest = within;
  }
  return shortest;
}

InputWaitPoint CompositeDisplay::inputWaitPoint() const {
  return {.fd = -1, .within = escapeWaitLeft()};
}

bool CompositeDisplay::takeEndRequest() {
  // Taken once, as a caller that does not end the run must not find every later wait cut short.
  if (end_request_taken_ || pendingEndSignal() == 0) return false;
  end_request_taken_ = true;
  return true;
}

CompositeDisplay::Wake CompositeDisplay::waitOnMembers(
    std::optional<std::chrono::nanoseconds> timeout) {
  std::vector<pollfd> watched;
  for (const Member& member : members_) {
    if (member.input_gone) continue;
    const int fd = member.display->inputWaitPoint().fd;
    if (fd >= 0) watched.push_back({.fd = fd, .events = POLLIN, .revents = 0});
  }
  // A signal that arrives between the check and ppoll still ends this wait, not the next one.
  sigset_t ending, before;
  sigemptyset(&ending);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ending, signal_number);
  ::pthread_sigmask(SIG_BLOCK, &ending, &before);
  if (!end_request_taken_ && pendingEndSignal() != 0) {
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return Wake::Signal;
  }
  timespec length{};
  if (timeout) {
    const auto nanoseconds = std::max(timeout->count(), std::chrono::nanoseconds::rep{0});
    length.tv_sec = static_cast<std::time_t>(nanoseconds / 1'000'000'000);
    length.tv_nsec = static_cast<long>(nanoseconds % 1'000'000'000);
  }
  const int result =
      ::ppoll(watched.data(), watched.size(), timeout ? &length : nullptr, &before);
  const int saved_errno = errno;
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (result > 0) return Wake::Input;
  if (result == 0) return Wake::Timeout;
  return saved_errno == EINTR ? Wake::Signal : Wake::Input;  // a poll of the members then tells
}

InputEvent CompositeDisplay::nextInput(InputWait wait) {
  for (;;) {
    if (!queued_.empty()) {
      const InputEvent event = queued_.front();
      queued_.pop_front();
      return event;
    }
    if (auto event = pollMembers()) return *event;
    if (allInputGone()) return {.kind = InputKind::Gone};
    if (wait == InputWait::Poll) return {.kind = InputKind::None};
    if (takeEndRequest()) return {.kind = InputKind::None};
    // A wake by a display's own signal (a resize) comes back empty too; the keyboard then
    // serves the signals and waits again.
    if (waitOnMembers(escapeWaitLeft()) == Wake::Signal) return {.kind = InputKind::None};
  }
}

void CompositeDisplay::pause(std::chrono::nanoseconds length) {
  if (length <= std::chrono::nanoseconds::zero()) return;
  const auto deadline = std::chrono::steady_clock::now() + length;
  for (;;) {
    bool room = queued_.size() < kMostQueued;
    while (room) {
      const std::optional<InputEvent> event = pollMembers();
      if (!event) break;
      if (event->kind == InputKind::Interrupt) {
        InterruptGate::instance().record();
        return;
      }
      queued_.push_back(*event);
      room = queued_.size() < kMostQueued;
    }
    if (takeEndRequest()) return;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return;
    auto timeout = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - now);
    if (room) {
      if (const auto escape = escapeWaitLeft()) timeout = std::min(timeout, *escape);
      if (waitOnMembers(timeout) == Wake::Signal) return;
    } else {
      // Full: the members' input is left to wait, and the pause only spends its time.
      const timespec rest{.tv_sec = static_cast<std::time_t>(timeout.count() / 1'000'000'000),
                          .tv_nsec = static_cast<long>(timeout.count() % 1'000'000'000)};
      if (::nanosleep(&rest, nullptr) != 0) return;
    }
  }
}

}  // namespace vesto
