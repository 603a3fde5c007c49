// The composite display over fake members whose input is a pipe: output forwarded to every
// member, keys and the interrupt taken from any of them, members whose input is gone left out,
// one blocking wait on all inputs that a signal cuts short, and one pause for all.
#include "platform/facility/composite_display.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/interrupt_gate.h"

namespace vesto {
namespace {

using namespace std::chrono_literals;
using Log = std::vector<std::string>;

// Typing and reading share this one value: type() turns it into the byte 0x03 and nextInput()
// turns that byte back into it.
const InputEvent kInterrupt{.kind = InputKind::Interrupt, .key = {}};

// A member whose input arrives through a pipe: each event typed is one byte (0x03 the interrupt),
// which its poll reads; closing the pipe is the hang-up after which its input is gone.
class PipeMember final : public Display {
 public:
  // The log is kept by reference, so it must outlive the member; both members write to the same
  // one, which shows the order of calls between them.
  PipeMember(std::string name, Log& log) : name_(std::move(name)), log_(log) {
    int ends[2];
    EXPECT_EQ(::pipe(ends), 0);
    read_end_ = ends[0];
    write_end_ = ends[1];
  }
  ~PipeMember() override {
    ::close(read_end_);
    if (write_end_ >= 0) ::close(write_end_);
  }

  // Only the character travels through the pipe, so a scan code given here is lost and the event
  // read back has scan code 0.
  void type(InputEvent event) {
    const char byte =
        event.kind == InputKind::Interrupt ? '\x03' : static_cast<char>(event.key.character);
    ASSERT_EQ(::write(write_end_, &byte, 1), 1);
  }
  // Bytes already in the pipe stay readable after this, so keys typed before the hang-up still
  // arrive ahead of Gone. The -1 keeps the destructor from closing the descriptor a second time.
  void hangUp() {
    ::close(write_end_);
    write_end_ = -1;
  }
  int polls() const { return polls_; }

  void enterMode(VideoMode mode) override {
    log_.push_back(name_ + (mode == VideoMode::Graphics ? " graphics" : " start"));
  }
  void present(const ScreenView&) override { log_.push_back(name_ + " present"); }
  void bell() override { log_.push_back(name_ + " bell"); }
  void endRun(RunEnd, const ScreenView&) override { log_.push_back(name_ + " end"); }
  // The two members answer differently, so a true from the composite cannot have come from the
  // serial member.
  bool keepsLastFrame() const override { return name_ == "main"; }

  InputEvent nextInput(InputWait wait) override {
    EXPECT_EQ(wait, InputWait::Poll) << "a member is only ever polled";
    ++polls_;
    if (gone_) return {.kind = InputKind::Gone};
    pollfd readable{.fd = read_end_, .events = POLLIN, .revents = 0};
    // The timeout of 0 makes this return at once. A pipe whose write end is closed also counts as
    // ready, so a hang-up passes this check and shows up as the read of 0 bytes below.
    if (::poll(&readable, 1, 0) != 1) return {.kind = InputKind::None};
    char byte;
    if (::read(read_end_, &byte, 1) != 1) {
      gone_ = true;
      return {.kind = InputKind::Gone};
    }
    if (byte == '\x03') return kInterrupt;
    return {.kind = InputKind::Key, .key = {static_cast<std::uint8_t>(byte), 0}};
  }
  InputWaitPoint inputWaitPoint() const override {
    // poll() ignores a negative descriptor. A hung-up pipe stays ready for good, so handing it out
    // after Gone would wake each wait on all inputs immediately.
    return {.fd = gone_ ? -1 : read_end_, .within = std::nullopt};
  }
  void pause(std::chrono::nanoseconds) override { ADD_FAILURE() << "a member's own pause"; }

 private:
  std::string name_;
  Log& log_;
  int read_end_ = -1, write_end_ = -1;
  int polls_ = 0;
  bool gone_ = false;
};

InputEvent key(char character) {
  return {.kind = InputKind::Key, .key = {static_cast<std::uint8_t>(character), 0}};
}

std::string described(const InputEvent& event) {
  switch (event.kind) {
    case InputKind::Key:
      return std::string(1, static_cast<char>(event.key.character));
    case InputKind::Interrupt:
      return "^C";
    case InputKind::None:
      return "none";
    case InputKind::Gone:
      return "gone";
  }
  return "?";
}

// Two members, the main one first, and the composite over them.
struct TwoMembers {
  TwoMembers() {
    auto main_member = std::make_unique<PipeMember>("main", log);
    auto serial_member = std::make_unique<PipeMember>("serial", log);
    // The raw pointers are taken before the moves below empty the unique_ptrs; the members
    // themselves stay at the same address.
    main = main_member.get();
    serial = serial_member.get();
    std::vector<std::unique_ptr<Display>> members;
    members.push_back(std::move(main_member));
    members.push_back(std::move(serial_member));
    composite = std::make_unique<CompositeDisplay>(std::move(members));
  }
  PipeMember& member(int index) { return index == 0 ? *main : *serial; }

  // Members are destroyed in reverse order of declaration, so the log must stay first: it then
  // outlives the displays that refer to it.
  Log log;
  PipeMember* main;
  PipeMember* serial;
  std::unique_ptr<CompositeDisplay> composite;
};

class CompositeDisplayTest : public ::testing::Test {
 protected:
  // The gate is one instance for the whole process, so it is reset before and after each test;
  // otherwise an interrupt left pending by one test could be seen by the next.
  CompositeDisplayTest() { InterruptGate::instance().resetForTesting(); }
  ~CompositeDisplayTest() override { InterruptGate::instance().resetForTesting(); }

  // Must be declared before the shortcuts below, whose initialisers read it.
  TwoMembers two_;
  Log& log_ = two_.log;
  PipeMember* main_ = two_.main;
  PipeMember* serial_ = two_.serial;
  CompositeDisplay* composite_ = two_.composite.get();
};

TEST_F(CompositeDisplayTest, OutputGoesToEveryMemberAndTheMainOneKeepsTheLastFrame) {
  Framebuffer graphics;
  TextScreen text;
  const ScreenView view{VideoMode::Graphics, graphics, text};
  composite_->enterMode(VideoMode::Graphics);
  composite_->present(view);
  composite_->bell();
  composite_->endRun(RunEnd::Exit, view);
  EXPECT_EQ(log_, (Log{"main graphics", "serial graphics", "main present", "serial present",
                       "main bell", "serial bell", "main end", "serial end"}));
  EXPECT_TRUE(composite_->keepsLastFrame());
}

// What blocking reads give when the members' input has come (or gone) beforehand, in order.
TEST_F(CompositeDisplayTest, BlockingReadsTakeInputFromAnyMember) {
  struct Step {
    int member;
    std::optional<InputEvent> typed;  // none: the member hangs up
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> reads;
  };
  // In the second case B is typed before A, yet A is read first: the main member is asked first,
  // whatever the order of arrival. In the last case the A typed before the hang-up is still
  // delivered, and a further read after "gone" gives "gone" again.
  const Case cases[] = {
      {"a key on the second member", {{1, key('A')}}, {"A"}},
      {"keys on both, the main member's first", {{1, key('B')}, {0, key('A')}}, {"A", "B"}},
      {"the interrupt from the second member", {{1, kInterrupt}}, {"^C"}},
      {"a hung-up member leaves the other's keys",
       {{1, std::nullopt}, {0, key('A')}, {0, key('B')}},
       {"A", "B"}},
      {"the main member hung up, the serial line goes on",
       {{0, std::nullopt}, {1, key('Z')}},
       {"Z"}},
      {"gone only when every member is gone",
       {{1, key('A')}, {0, std::nullopt}, {1, std::nullopt}},
       {"A", "gone", "gone"}},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    // New pipes for each case, so that neither unread bytes nor a hung-up member carry over to the
    // next.
    TwoMembers fresh;
    for (const Step& step : test_case.steps) {
      if (step.typed) {
        fresh.member(step.member).type(*step.typed);
      } else {
        fresh.member(step.member).hangUp();
      }
    }
    std::vector<std::string> reads;
    // Reads exactly as often as results are expected: where a member is still open, one blocking
    // read more would find nothing and hang the test.
    for (std::size_t count = 0; count < test_case.reads.size(); ++count) {
      reads.push_back(described(fresh.composite->nextInput(InputWait::Block)));
    }
    EXPECT_EQ(reads, test_case.reads);
  }
}

TEST_F(CompositeDisplayTest, APollAnswersAtOnceWithNoneAndTakesAKeyOfAnyMember) {
  EXPECT_EQ(described(composite_->nextInput(InputWait::Poll)), "none");
  serial_->type(key('Q'));
  EXPECT_EQ(described(composite_->nextInput(InputWait::Poll)), "Q");
  EXPECT_EQ(described(composite_->nextInput(InputWait::Poll)), "none");
}

TEST_F(CompositeDisplayTest, ABlockingReadSleepsOnAllInputsUntilOneIsTypedOn) {
  std::thread typist([this] {
    // The delay gives the main thread time to reach its wait before the key comes.
    std::this_thread::sleep_for(100ms);
    serial_->type(key('S'));
  });
  const InputEvent event = composite_->nextInput(InputWait::Block);
  typist.join();
  EXPECT_EQ(described(event), "S");
  // Each member is polled before the wait and once after the wake: no spinning meanwhile.
  EXPECT_LE(main_->polls(), 3);
  // Three allows one poll beyond the two described; a loop polling through the 100 ms would go far
  // over it.
  EXPECT_LE(serial_->polls(), 3);
}

TEST_F(CompositeDisplayTest, ASignalCutsTheBlockingWaitShortWithNone) {
  // Taken here because inside the lambda pthread_self() would name the sender. The signal has to
  // reach the thread that waits, or its wait would not be cut short.
  const pthread_t reader = ::pthread_self();
  std::thread sender([reader] {
    std::this_thread::sleep_for(100ms);
    ::pthread_kill(reader, SIGINT);
  });
  const InputEvent event = composite_->nextInput(InputWait::Block);
  sender.join();
  EXPECT_EQ(described(event), "none");
  // The read reports no interrupt event for a signal; it is the gate that holds it as pending.
  EXPECT_TRUE(InterruptGate::instance().pending());
}

TEST_F(CompositeDisplayTest, KeysTypedDuringAPauseWaitForTheNextRead) {
  std::thread typist([this] {
    std::this_thread::sleep_for(20ms);
    serial_->type(key('1'));
    serial_->type(key('2'));
    main_->type(key('3'));
  });
  composite_->pause(200ms);
  typist.join();
  EXPECT_FALSE(InterruptGate::instance().pending());
  std::string keys;
  // Polls rather than blocking reads, so a lost key shows as "none" in the string, such as
  // "12none", instead of hanging the test.
  for (int count = 0; count < 3; ++count) keys += described(composite_->nextInput(InputWait::Poll));
  EXPECT_EQ(described(composite_->nextInput(InputWait::Poll)), "none");
  // Keys typed on different consoles at one moment come in either order; each console's in its
  // own.
  EXPECT_TRUE(keys == "123" || keys == "312" || keys == "132") << keys;
}

TEST_F(CompositeDisplayTest, TheInterruptKeyOnAnyMemberEndsThePauseAndIsRecorded) {
  // The key ahead of the interrupt makes the pause read past it, and it must be kept for the next
  // read.
  serial_->type(key('x'));
  serial_->type(kInterrupt);
  composite_->pause(std::chrono::hours(1));  // would never end otherwise
  EXPECT_TRUE(InterruptGate::instance().pending());
  EXPECT_EQ(described(composite_->nextInput(InputWait::Poll)), "x");
  // The pause has used up the interrupt key and recorded it in the gate, so it must not come a
  // second time as an event.
  EXPECT_EQ(described(composite_->nextInput(InputWait::Poll)), "none") << "no interrupt key";
}

TEST_F(CompositeDisplayTest, APauseWithEveryInputGoneStillSpendsItsTime) {
  // Hung-up pipes are ready at once, so a pause that took readiness for a reason to stop would
  // return far too early.
  main_->hangUp();
  serial_->hangUp();
  const auto before = std::chrono::steady_clock::now();
  composite_->pause(50ms);
  EXPECT_GE(std::chrono::steady_clock::now() - before, 50ms);
  // A blocking read is fine here: with both inputs gone there is nothing left to wait for, so it
  // answers instead of sleeping.
  EXPECT_EQ(described(composite_->nextInput(InputWait::Block)), "gone");
}

}  // namespace
}  // namespace vesto
