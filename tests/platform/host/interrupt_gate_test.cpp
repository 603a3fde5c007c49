// The SIGINT gate with real signals: arrivals only recorded until dispatch, the program's action
// run with reset-to-default, SIG_DFL and SIG_IGN, disabling, no nested handler, and a blocking
// read that the signal interrupts.
#include "platform/host/interrupt_gate.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

namespace vesto {
namespace {

InterruptGate& gate() { return InterruptGate::instance(); }

// What the program's handlers below saw; plain functions cannot capture, so it is global.
struct HandlerObservations {
  int calls = 0;
  int last_signal = 0;
  int depth = 0;
  int deepest = 0;
  InterruptGate::Handler action_inside = nullptr;  // the gate's action while the handler ran
  bool reinstall_on_first_call = false;
  bool disable_inside = false;
};
HandlerObservations observed;

void noteCall(int signal_number) {
  ++observed.calls;
  observed.last_signal = signal_number;
  observed.action_inside = gate().setAction(SIG_DFL);
  gate().setAction(observed.action_inside);
}

void oneShotHandler(int signal_number) { noteCall(signal_number); }

void reinstallingHandler(int signal_number) {
  noteCall(signal_number);
  gate().setAction(reinstallingHandler);
}

// Another interrupt comes while it runs, and it reaches a wait point of its own.
void handlerInterruptedAgain(int signal_number) {
  ++observed.depth;
  observed.deepest = std::max(observed.deepest, observed.depth);
  noteCall(signal_number);
  if (observed.calls == 1) {
    std::raise(SIGINT);
    if (observed.reinstall_on_first_call) gate().setAction(handlerInterruptedAgain);
    if (observed.disable_inside) gate().disable();
    gate().dispatch([] { ADD_FAILURE() << "default action inside the handler"; });
  }
  --observed.depth;
}

class InterruptGateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gate().resetForTesting();
    observed = {};
  }
  void TearDown() override { gate().resetForTesting(); }

  void dispatch() {
    gate().dispatch([this] { ++default_actions_; });
  }

  int default_actions_ = 0;
};

TEST_F(InterruptGateTest, RaisedSignalIsOnlyRecordedUntilDispatch) {
  gate().setAction(oneShotHandler);
  ASSERT_FALSE(gate().pending());
  std::raise(SIGINT);
  EXPECT_TRUE(gate().pending());
  EXPECT_EQ(observed.calls, 0);
  dispatch();
  EXPECT_EQ(observed.calls, 1);
  EXPECT_EQ(observed.last_signal, SIGINT);
  EXPECT_FALSE(gate().pending());
  dispatch();  // nothing new arrived
  EXPECT_EQ(observed.calls, 1);
  EXPECT_EQ(default_actions_, 0);
}

bool readable(int fd) {
  pollfd watched{.fd = fd, .events = POLLIN, .revents = 0};
  return ::poll(&watched, 1, 0) == 1 && (watched.revents & POLLIN) != 0;
}

// A display waiting for input watches the wake descriptor, so an arrival recorded just before the
// wait began still ends it; once served, the descriptor is quiet again.
TEST_F(InterruptGateTest, WakeDescriptorIsReadableFromAnArrivalUntilTheNextDispatch) {
  gate().setAction(SIG_IGN);
  ASSERT_FALSE(readable(gate().wakeFd()));
  std::raise(SIGINT);
  std::raise(SIGINT);
  EXPECT_TRUE(readable(gate().wakeFd()));
  dispatch();
  EXPECT_FALSE(readable(gate().wakeFd()));
  gate().record();
  EXPECT_TRUE(readable(gate().wakeFd()));
  gate().disable();
  dispatch();
  EXPECT_FALSE(readable(gate().wakeFd())) << "spent even when the arrival may not be served";
  EXPECT_TRUE(gate().pending());
}

TEST_F(InterruptGateTest, HandlerRunsWithTheDefaultActionInstalled) {
  gate().setAction(oneShotHandler);
  std::raise(SIGINT);
  dispatch();
  ASSERT_EQ(observed.calls, 1);
  EXPECT_EQ(observed.action_inside, SIG_DFL);
  // It did not install itself again, so the next arrival takes the default action.
  std::raise(SIGINT);
  dispatch();
  EXPECT_EQ(observed.calls, 1);
  EXPECT_EQ(default_actions_, 1);
}

TEST_F(InterruptGateTest, HandlerThatInstallsItselfAgainServesEveryArrival) {
  gate().setAction(reinstallingHandler);
  for (int arrival = 0; arrival < 3; ++arrival) {
    std::raise(SIGINT);
    dispatch();
  }
  EXPECT_EQ(observed.calls, 3);
  EXPECT_EQ(default_actions_, 0);
  EXPECT_EQ(gate().setAction(SIG_DFL), reinstallingHandler);
}

TEST_F(InterruptGateTest, DefaultActionCallsOnDefaultOnce) {
  gate().record();
  EXPECT_TRUE(gate().pending());
  dispatch();
  EXPECT_EQ(default_actions_, 1);
  EXPECT_FALSE(gate().pending());
}

TEST_F(InterruptGateTest, IgnoredArrivalIsDroppedForGood) {
  gate().setAction(SIG_IGN);
  std::raise(SIGINT);
  dispatch();
  EXPECT_EQ(default_actions_, 0);
  EXPECT_FALSE(gate().pending());
  gate().setAction(oneShotHandler);
  dispatch();
  EXPECT_EQ(observed.calls, 0);
}

TEST_F(InterruptGateTest, WakesCountEveryArrivalAndEveryEndRequestEvenWhileOneIsPending) {
  // A wait that the signals cannot wake sees one to serve by the count changing, also when the
  // arrival before is still pending (disabled, or its handler running), and for SIGTERM and
  // SIGHUP, which are no arrivals.
  gate().disable();
  const unsigned before = gate().wakes();
  std::raise(SIGINT);
  EXPECT_EQ(gate().wakes(), before + 1);
  gate().record();
  EXPECT_EQ(gate().wakes(), before + 2);
  InterruptGate::wakeWaitingDisplay();
  EXPECT_EQ(gate().wakes(), before + 3) << "an end request wakes too";
  dispatch();
  EXPECT_TRUE(gate().pending());
  EXPECT_EQ(gate().wakes(), before + 3) << "dispatch takes arrivals, not the count";
}

TEST_F(InterruptGateTest, SetActionReturnsThePreviousAction) {
  EXPECT_EQ(gate().setAction(oneShotHandler), SIG_DFL);
  EXPECT_EQ(gate().setAction(SIG_IGN), oneShotHandler);
  EXPECT_EQ(gate().setAction(SIG_DFL), SIG_IGN);
}

TEST_F(InterruptGateTest, DisabledGateNeverActsOnArrivals) {
  gate().setAction(oneShotHandler);
  gate().disable();
  EXPECT_TRUE(gate().disabled());
  std::raise(SIGINT);
  dispatch();
  EXPECT_EQ(observed.calls, 0);
  gate().setAction(SIG_DFL);
  dispatch();
  EXPECT_EQ(default_actions_, 0);
}

struct ArrivalDuringHandlerCase {
  const char* name;
  bool reinstall_on_first_call;
  bool disable_inside;
  int handler_calls;
  int default_actions;
};

TEST_F(InterruptGateTest, ArrivalDuringTheHandlerIsServedAfterItReturns) {
  const ArrivalDuringHandlerCase cases[] = {
      {"handler installed again serves it", true, false, 2, 0},
      {"handler not installed again leaves it to the default action", false, false, 1, 1},
      {"handler that disables interrupts leaves it unserved", true, true, 1, 0},
  };
  for (const ArrivalDuringHandlerCase& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    gate().resetForTesting();
    observed = {};
    default_actions_ = 0;
    observed.reinstall_on_first_call = test_case.reinstall_on_first_call;
    observed.disable_inside = test_case.disable_inside;
    gate().setAction(handlerInterruptedAgain);
    std::raise(SIGINT);
    dispatch();
    EXPECT_EQ(observed.calls, test_case.handler_calls);
    EXPECT_EQ(observed.deepest, 1) << "the handler ran inside itself";
    EXPECT_EQ(default_actions_, test_case.default_actions);
  }
}

TEST_F(InterruptGateTest, SignalWakesABlockingReadWithEintr) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const pthread_t reader = pthread_self();
  std::atomic<bool> read_returned{false};
  // The signal may come before the read blocks, so it is sent until the read returns. A read
  // the handler restarts would block for good; a byte in the pipe ends it so the test fails.
  std::thread interrupter([&] {
    for (int attempt = 0; attempt < 500 && !read_returned.load(); ++attempt) {
      pthread_kill(reader, SIGINT);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!read_returned.load()) {
      const char byte = 'x';
      EXPECT_EQ(write(pipe_fds[1], &byte, 1), 1);
    }
  });
  char byte = 0;
  const ssize_t bytes_read = read(pipe_fds[0], &byte, 1);
  const int read_errno = errno;
  read_returned.store(true);
  interrupter.join();
  close(pipe_fds[0]);
  close(pipe_fds[1]);
  EXPECT_EQ(bytes_read, -1) << "the read was restarted instead of interrupted";
  EXPECT_EQ(read_errno, EINTR);
  EXPECT_TRUE(gate().pending());
}

}  // namespace
}  // namespace vesto
