// The interrupt signal as the programs see it: the real SIGINT handler only records an arrival,
// and the program's action (installed with vesto::signal) runs later, at the facility's wait
// points, with the C standard's reset-to-default before each call.
#pragma once

#include <csignal>
#include <functional>

namespace vesto {

class InterruptGate {
 public:
  using Handler = void (*)(int);

  // The one gate of the process; installs the recording handler for SIGINT on first use.
  static InterruptGate& instance();

  // The program's action: SIG_DFL, SIG_IGN or a function. Returns the previous one.
  Handler setAction(Handler handler);
  // Records one arrival, as the real handler does (async-signal-safe).
  void record();
  bool pending() const;
  // Counts every wake ever made (wrapping): each arrival, and each wakeWaitingDisplay for
  // SIGTERM or SIGHUP. A wait that the signals cannot wake, such as a window's event wait,
  // compares it to notice a signal to serve without spinning on pending().
  unsigned wakes() const;
  // Runs the program's action for an arrival recorded since the last call. Does nothing while
  // disabled or while the program's handler itself runs (it is called again afterwards).
  // `on_default` is called for SIG_DFL and ends the program.
  void dispatch(const std::function<void()>& on_default);
  void disable();  // disableInterrupts: arrivals are recorded and never acted upon
  bool disabled() const;
  // Readable from an arrival until the next dispatch: a display that waits for input watches it
  // too, so an arrival just before the wait began cannot be slept through.
  int wakeFd() const;
  // Makes wakeFd readable without recording an arrival, for the other signals a wait must not
  // sleep through (SIGTERM, SIGHUP). Async-signal-safe.
  static void wakeWaitingDisplay();

  // Back to the state at process start (default action, enabled, nothing pending); for tests.
  void resetForTesting();

 private:
  InterruptGate();
  Handler action_ = SIG_DFL;
  bool disabled_ = false;
  bool dispatching_ = false;
};

}  // namespace vesto
