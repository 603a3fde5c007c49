// Reading and decoding a raw terminal's key bytes, with waits in ppoll that the signals which end
// a wait cannot slip past.
#include "platform/keyboard/tty_keys.h"

#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/host/end_signals.h"
#include "platform/host/interrupt_gate.h"

namespace vesto {

TtyKeys::TtyKeys(Options options) : options_(std::move(options)), decoder_(options_.term) {}

bool TtyKeys::endRequestWaiting() const {
  return !end_request_taken_ && pendingEndSignal() != 0;
}

bool TtyKeys::takeEndRequest() {
  if (!endRequestWaiting()) return false;
  end_request_taken_ = true;
  return true;
}

TtyKeys::Wake TtyKeys::waitForInput(std::optional<std::chrono::nanoseconds> timeout) {
  // The signals that end a wait stay blocked from the check until ppoll, which lets them in: one
  // that arrives in between still ends this wait instead of the next one.
  sigset_t watched, before;
  sigemptyset(&watched);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&watched, signal_number);
  if (options_.own_signal != 0) sigaddset(&watched, options_.own_signal);
  ::pthread_sigmask(SIG_BLOCK, &watched, &before);
  if (endRequestWaiting() || ownSignalCame()) {
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return Wake::Signal;
  }
  pollfd readable{.fd = input_gone_ ? -1 : options_.fd, .events = POLLIN, .revents = 0};
  timespec length{};
  if (timeout) {
    const auto nanoseconds = std::max(timeout->count(), std::chrono::nanoseconds::rep{0});
    length.tv_sec = static_cast<std::time_t>(nanoseconds / 1'000'000'000);
    length.tv_nsec = static_cast<long>(nanoseconds % 1'000'000'000);
  }
  const int result = ::ppoll(&readable, 1, timeout ? &length : nullptr, &before);
  const int saved_errno = errno;
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (result > 0) return Wake::Readable;
  if (result == 0) return Wake::Timeout;
  return saved_errno == EINTR ? Wake::Signal : Wake::Readable;  // a read then tells what is wrong
}

bool TtyKeys::readWaiting() {
  char buffer[256];
  const std::size_t room = std::min(decoder_.room(), sizeof buffer);  // starts the decoder
  if (!decoder_.usable()) {  // what is typed cannot be read: as if input ended
    if (!input_gone_) {
      std::fprintf(stderr, "%s: %s: %s\n", program_invocation_short_name, options_.display,
                   decoder_.failure().c_str());
    }
    return false;
  }
  if (room == 0) return true;  // the decoder is full of keys not yet taken
  const ssize_t got = ::read(options_.fd, buffer, room);
  if (got > 0) {
    decoder_.push(std::string_view(buffer, static_cast<std::size_t>(got)));
    last_bytes_at_ = std::chrono::steady_clock::now();
    return true;
  }
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  return false;  // end of input or a hang-up
}

void TtyKeys::decodeWaiting() {
  const bool wait_over = std::chrono::steady_clock::now() - last_bytes_at_ >= kEscapeWait;
  while (auto event = decoder_.next(wait_over)) queued_.push_back(*event);
}

std::optional<std::chrono::nanoseconds> TtyKeys::escapeWaitLeft() const {
  if (!decoder_.holdsPrefix()) return std::nullopt;
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
      kEscapeWait - (std::chrono::steady_clock::now() - last_bytes_at_));
}

std::deque<InputEvent> TtyKeys::takeDecoded() {
  decodeWaiting();
  return std::exchange(queued_, {});
}

void TtyKeys::waitAndRead(std::optional<std::chrono::nanoseconds> timeout) {
  if (waitForInput(timeout) == Wake::Readable && !readWaiting()) input_gone_ = true;
}

InputEvent TtyKeys::next(InputWait wait) {
  for (;;) {
    beforeRound();
    decodeWaiting();
    if (!queued_.empty()) {
      const InputEvent event = queued_.front();
      queued_.pop_front();
      return event;
    }
    if (input_gone_) return {.kind = InputKind::Gone};
    if (takeEndRequest()) return {.kind = InputKind::None};
    const auto timeout =
        wait == InputWait::Poll ? std::optional(std::chrono::nanoseconds::zero()) : escapeWaitLeft();
    switch (waitForInput(timeout)) {
      case Wake::Readable:
        if (!readWaiting()) input_gone_ = true;
        break;
      case Wake::Timeout:
        break;  // a held Escape's wait is over, or a poll found nothing: the next round tells
      case Wake::Signal:
        if (ownSignalCame()) continue;  // served at the next round, and the wait goes on
        return {.kind = InputKind::None};
    }
    if (wait == InputWait::Poll) {
      decodeWaiting();
      if (queued_.empty() && !input_gone_) return {.kind = InputKind::None};
    }
  }
}

void TtyKeys::pause(std::chrono::nanoseconds length) {
  if (length <= std::chrono::nanoseconds::zero()) return;
  const auto deadline = std::chrono::steady_clock::now() + length;
  for (;;) {
    beforeRound();
    decodeWaiting();
    const auto interrupt = std::find_if(queued_.begin(), queued_.end(), [](const InputEvent& event) {
      return event.kind == InputKind::Interrupt;
    });
    if (interrupt != queued_.end()) {
      queued_.erase(interrupt);
      InterruptGate::instance().record();
      return;
    }
    if (takeEndRequest()) return;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return;
    auto timeout = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - now);
    if (const auto escape = escapeWaitLeft()) timeout = std::min(timeout, *escape);
    waitAndRead(timeout);
  }
}

}  // namespace vesto
