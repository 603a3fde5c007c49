// The process's one SIGINT gate: a real handler that only notes an arrival, and the dispatch
// that later runs the program's own action at a safe point, one arrival at a time.
#include "platform/host/interrupt_gate.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace vesto {
namespace {

// Written by the signal handler, so it must be lock-free to be async-signal-safe. Arrivals that
// come before the last one is served fold into one, as on the machine the programs come from.
std::atomic<bool> interrupt_arrived{false};
std::atomic<unsigned> wake_count{0};
static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<unsigned>::is_always_lock_free);

// Both ends non-blocking: the handler never waits on a full pipe, and draining stops when empty.
int wake_pipe[2] = {-1, -1};

void wakeWaiter() {
  wake_count.fetch_add(1, std::memory_order_relaxed);
  const int saved_errno = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t ignored = ::write(wake_pipe[1], &byte, 1);
  errno = saved_errno;
}

void noteArrival() {
  interrupt_arrived.store(true, std::memory_order_relaxed);
  wakeWaiter();
}

void drainWakePipe() {
  char bytes[64];
  while (::read(wake_pipe[0], bytes, sizeof bytes) > 0) {
  }
}

extern "C" void noteInterruptArrival(int) { noteArrival(); }

void installRecordingHandler() {
  struct sigaction action {};
  action.sa_handler = noteInterruptArrival;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a blocking read must come back with EINTR so the wait can serve the arrival
  // instead of sleeping on until the next key.
  action.sa_flags = 0;
  // sigaction cannot fail for SIGINT with a valid handler, so there is nothing to report.
  sigaction(SIGINT, &action, nullptr);
}

}  // namespace

InterruptGate& InterruptGate::instance() {
  static InterruptGate gate;
  return gate;
}

InterruptGate::InterruptGate() {
  if (::pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) wake_pipe[0] = wake_pipe[1] = -1;
  installRecordingHandler();
}

InterruptGate::Handler InterruptGate::setAction(Handler handler) {
  const Handler previous = action_;
  action_ = handler;
  return previous;
}

void InterruptGate::record() { noteArrival(); }

bool InterruptGate::pending() const { return interrupt_arrived.load(std::memory_order_relaxed); }

unsigned InterruptGate::wakes() const { return wake_count.load(std::memory_order_relaxed); }

void InterruptGate::dispatch(const std::function<void()>& on_default) {
  // The wake is spent even when the arrival must wait: the flag keeps it, and a waiting display
  // must not be woken again and again for it.
  drainWakePipe();
  // The program's handler reaches wait points too; an arrival meanwhile waits until it returns
  // rather than running the handler inside itself.
  if (dispatching_) return;
  while (!disabled_ && interrupt_arrived.exchange(false, std::memory_order_relaxed)) {
    const Handler handler = action_;
    if (handler == SIG_IGN) continue;
    if (handler == SIG_DFL) {
      on_default();
      return;
    }
    // A handler serves one arrival unless it installs itself again.
    action_ = SIG_DFL;
    dispatching_ = true;
    handler(SIGINT);
    dispatching_ = false;
  }
}

void InterruptGate::disable() { disabled_ = true; }

bool InterruptGate::disabled() const { return disabled_; }

int InterruptGate::wakeFd() const { return wake_pipe[0]; }

void InterruptGate::wakeWaitingDisplay() { wakeWaiter(); }

void InterruptGate::resetForTesting() {
  action_ = SIG_DFL;
  disabled_ = false;
  dispatching_ = false;
  interrupt_arrived.store(false, std::memory_order_relaxed);
  drainWakePipe();
  // A test may have put another real handler in place; the gate's own goes back.
  installRecordingHandler();
}

}  // namespace vesto
