// Recording SIGTERM and SIGHUP for the facility, and ending by a signal's default action, so that
// the parent sees the run ended by the signal it sent.
#include "platform/host/end_signals.h"

#include <atomic>
#include <csignal>
#include <cstdlib>

#include "platform/host/interrupt_gate.h"

namespace vesto {
namespace {

std::atomic<int> end_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void noteEndSignal(int signal_number) {
  int none = 0;
  end_signal.compare_exchange_strong(none, signal_number, std::memory_order_relaxed);
  // A display about to wait watches the gate's wake descriptor: the signal must not come just
  // before that wait and be slept through.
  InterruptGate::wakeWaitingDisplay();
}

}  // namespace

void installEndSignalHandlers() {
  for (int signal_number : {SIGTERM, SIGHUP}) {
    struct sigaction previous {};
    if (sigaction(signal_number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = noteEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(signal_number, &action, nullptr);
  }
}

int pendingEndSignal() { return end_signal.load(std::memory_order_relaxed); }

void endByDefaultAction(int signal_number) {
  std::signal(signal_number, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  std::raise(signal_number);
  std::_Exit(128 + signal_number);
}

}  // namespace vesto
