// Keyboard over scripted input events: the codes getKey and readKeyboard give, keyPressed that
// does not consume, the push-back, the hooks called while waiting, lost input and disabling.
#include "platform/keyboard/keyboard.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tests/platform/keyboard/keyboard_fake_display.h"

namespace vesto {
namespace {

// Drives a Keyboard with scripted events and checks both the codes it returns and the exact order
// of the calls it makes. KeyboardRig gives the display and the logging hooks one shared log, which
// this function turns into a single line to compare, such as "show read ctrl-c show read". Codes
// come from a pushed-back code first, then a pending scan code, then a new key from the display.
// Calls that must not return run in a child process, whose exit status and error output are
// checked instead.
std::string joined(const CallLog& log) {
  std::string text;
  for (const std::string& entry : log) text += (text.empty() ? "" : " ") + entry;
  return text;
}

// The hooks keep a reference to log, so it must outlive every keyboard that holds them.
Keyboard::Hooks loggingHooks(CallLog& log) {
  return Keyboard::Hooks{
      .before_wait = [&log] { log.push_back("show"); },
      .on_interrupt_key = [&log] { log.push_back("ctrl-c"); },
      .on_signal_wake = [&log] { log.push_back("wake"); },
      .on_input_gone = [&log] { log.push_back("gone"); },
  };
}

// A keyboard on a scripted display; every display call and hook lands in `log`, in order.
struct KeyboardRig {
  explicit KeyboardRig(std::vector<InputEvent> script)
      : display(std::move(script), log), keyboard(display, loggingHooks(log)) {}
  // With hooks of the test's own, only the display's calls reach log unless those hooks write to
  // it as well.
  KeyboardRig(std::vector<InputEvent> script, Keyboard::Hooks hooks)
      : display(std::move(script), log), keyboard(display, std::move(hooks)) {}

  // The order of these members matters: they are built from the top down, display and the hooks
  // refer to log, and keyboard refers to display.
  CallLog log;
  ScriptedDisplay display;
  Keyboard keyboard;
};

// 72 is 0x48, hence the 0x4800 that readKeyboard gives for this key.
constexpr std::uint8_t kUpScan = 72;

struct GetKeyCase {
  const char* name;
  std::vector<InputEvent> script;
  std::vector<int> codes;  // what successive getKey calls return
  const char* calls;       // display reads and hooks, in order
};

TEST(KeyboardGetKey, GivesTheCodesOfScriptedInput) {
  // "show" comes before each blocking read, also when the wait resumes after ctrl-c or a wake. In
  // the second row three codes need only two reads: 0 takes the first, 72 is left over from the
  // same key, and 'x' takes the second.
  const GetKeyCase cases[] = {
      {"plain keys", {keyEvent('a', 30), keyEvent('B', 48)}, {'a', 'B'}, "show read show read"},
      {"a key without a character gives 0, then its scan code without another read",
       {keyEvent(0, kUpScan), keyEvent('x', 45)},
       {0, kUpScan, 'x'},
       "show read show read"},
      {"character codes above 127 come unsigned", {keyEvent(0xE9, 0)}, {0xE9}, "show read"},
      {"ctrl-c between keys calls the hook and is no key",
       {keyEvent('a', 30), interruptEvent(), keyEvent('b', 48)},
       {'a', 'b'},
       "show read show read ctrl-c show read"},
      {"a signal wake is handled and the wait goes on, showing the screen again",
       {wakeEvent(), keyEvent('a', 30)},
       {'a'},
       "show read wake show read"},
      {"interrupts and wakes in a row",
       {interruptEvent(), wakeEvent(), interruptEvent(), keyEvent(13, 28)},
       {13},
       "show read ctrl-c show read wake show read ctrl-c show read"},
  };
  for (const GetKeyCase& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    KeyboardRig rig(test_case.script);
    std::vector<int> codes;
    // One call for each expected code and no more, since a further read would run past the script
    // and fail the test.
    for (std::size_t i = 0; i < test_case.codes.size(); ++i) codes.push_back(rig.keyboard.getKey());
    EXPECT_EQ(codes, test_case.codes);
    EXPECT_EQ(joined(rig.log), test_case.calls);
    EXPECT_EQ(rig.display.eventsLeft(), 0u);
  }
}

struct ReadKeyboardCase {
  const char* name;
  std::vector<InputEvent> script;
  unsigned whole_key;
};

TEST(KeyboardReadKeyboard, GivesScanCodeHighAndCharacterLow) {
  // The scan code is shifted up by eight bits: 'a' is 0x61 with scan code 30, or 0x1E, giving
  // 0x1E61. For 0xE9 the high byte must stay 0, which a sign-extended character would spoil.
  const ReadKeyboardCase cases[] = {
      {"letter", {keyEvent('a', 30)}, 0x1E61},
      {"key without a character", {keyEvent(0, kUpScan)}, 0x4800},
      {"character above 127", {keyEvent(0xE9, 0)}, 0x00E9},
      {"after an interrupt key and a wake", {interruptEvent(), wakeEvent(), keyEvent(13, 28)}, 0x1C0D},
  };
  for (const ReadKeyboardCase& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    KeyboardRig rig(test_case.script);
    EXPECT_EQ(rig.keyboard.readKeyboard(), test_case.whole_key);
    EXPECT_EQ(rig.display.eventsLeft(), 0u);
  }
}

TEST(KeyboardReadKeyboard, TakesPushedBackAndPendingCodesFirst) {
  KeyboardRig rig({keyEvent(0, kUpScan), keyEvent('z', 44)});
  ASSERT_EQ(rig.keyboard.getKey(), 0);  // the Up key's scan code is now pending
  ASSERT_EQ(rig.keyboard.ungetKey('q'), 'q');
  // A pushed-back code carries no scan code, so its high byte is 0.
  EXPECT_EQ(rig.keyboard.readKeyboard(), unsigned{'q'});
  // The pending half goes into the high byte with character 0, the same 0x4800 as if the key had
  // been read whole.
  EXPECT_EQ(rig.keyboard.readKeyboard(), unsigned{kUpScan} << 8);
  EXPECT_EQ(rig.keyboard.readKeyboard(), 0x2C7Au);
}

TEST(KeyboardKeyPressed, PollsWithoutShowingAndKeepsTheKeyWaiting) {
  KeyboardRig rig({keyEvent('a', 30)});
  EXPECT_TRUE(rig.keyboard.keyPressed());
  EXPECT_TRUE(rig.keyboard.keyPressed());  // the same key, not a second poll
  EXPECT_EQ(joined(rig.log), "poll");
  EXPECT_EQ(rig.keyboard.getKey(), 'a');
  EXPECT_EQ(joined(rig.log), "poll");  // the waiting key needed no read
  // The script is empty by now, so this call has to poll the display again.
  EXPECT_FALSE(rig.keyboard.keyPressed());
  // An empty poll may have been answered early for a signal: it is served at once.
  EXPECT_EQ(joined(rig.log), "poll poll wake");
}

// A key found by a poll is kept as character and scan code together; reading it must use up both
// halves.
TEST(KeyboardKeyPressed, WaitingKeyComesWholeFromReadKeyboard) {
  KeyboardRig rig({keyEvent(0, kUpScan)});
  ASSERT_TRUE(rig.keyboard.keyPressed());
  EXPECT_EQ(rig.keyboard.readKeyboard(), unsigned{kUpScan} << 8);
  EXPECT_FALSE(rig.keyboard.keyPressed());  // the scan code was not left pending
}

TEST(KeyboardKeyPressed, HandlesTheInterruptKeyWhilePolling) {
  KeyboardRig rig({interruptEvent()});
  EXPECT_FALSE(rig.keyboard.keyPressed());
  // The interrupt key is no key to report, so keyPressed calls its hook and polls again; the
  // second poll comes back empty and is served as a wake.
  EXPECT_EQ(joined(rig.log), "poll ctrl-c poll wake");
}

TEST(KeyboardKeyPressed, SeesPushedBackAndPendingCodesWithoutPolling) {
  KeyboardRig rig({keyEvent(0, kUpScan)});
  ASSERT_EQ(rig.keyboard.ungetKey('x'), 'x');
  EXPECT_TRUE(rig.keyboard.keyPressed());
  EXPECT_EQ(rig.keyboard.getKey(), 'x');
  EXPECT_EQ(rig.keyboard.getKey(), 0);
  EXPECT_TRUE(rig.keyboard.keyPressed());
  // The only display read is the one behind the getKey that gave 0; both keyPressed calls were
  // answered from stored codes.
  EXPECT_EQ(joined(rig.log), "show read");
  EXPECT_EQ(rig.keyboard.getKey(), kUpScan);
}

TEST(KeyboardUngetKey, HoldsOneCodeThatComesBeforeTheKeyboard) {
  KeyboardRig rig({keyEvent('a', 30)});
  EXPECT_EQ(rig.keyboard.ungetKey('x'), 'x');
  EXPECT_EQ(rig.keyboard.ungetKey('y'), EOF);  // full: 'y' is not kept
  // The refused 'y' has not overwritten 'x'.
  EXPECT_EQ(rig.keyboard.getKey(), 'x');
  EXPECT_EQ(rig.keyboard.getKey(), 'a');
}

// The push-back may fall between the two halves of a key: the codes come as 0, 'q', 72, and the
// scan code is not lost.
TEST(KeyboardUngetKey, PushedBackCodeComesBeforeAPendingScanCode) {
  KeyboardRig rig({keyEvent(0, kUpScan)});
  ASSERT_EQ(rig.keyboard.getKey(), 0);
  ASSERT_EQ(rig.keyboard.ungetKey('q'), 'q');
  EXPECT_EQ(rig.keyboard.getKey(), 'q');
  EXPECT_EQ(rig.keyboard.getKey(), kUpScan);
}

TEST(KeyboardUngetKey, RefusesEofAndStoresNothing) {
  KeyboardRig rig({});
  EXPECT_EQ(rig.keyboard.ungetKey(EOF), EOF);
  // Had EOF been stored, this would be true.
  EXPECT_FALSE(rig.keyboard.keyPressed());
  EXPECT_EQ(rig.keyboard.ungetKey('x'), 'x');  // the slot is still free
}

TEST(KeyboardDisable, KeyPressedIsFalseWhateverWaits) {
  KeyboardRig rig({keyEvent('a', 30)});
  ASSERT_TRUE(rig.keyboard.keyPressed());
  ASSERT_EQ(rig.keyboard.ungetKey('x'), 'x');
  rig.keyboard.disable();
  EXPECT_FALSE(rig.keyboard.keyPressed());
  // This poll dates from before disable(); afterwards neither the waiting key, the pushed-back
  // code nor the display is consulted.
  EXPECT_EQ(joined(rig.log), "poll");
}

// Runs `read` on a disabled keyboard that has a pushed-back code and a key in its script; the
// child process leaves the endless wait at the third pause and reports the calls made.
void expectDisabledReadNeverReturns(unsigned (*read)(Keyboard&)) {
  KeyboardRig rig({keyEvent('a', 30)});
  ASSERT_EQ(rig.keyboard.ungetKey('x'), 'x');
  rig.keyboard.disable();
  int pauses = 0;
  rig.display.on_pause = [&](std::chrono::nanoseconds length) {
    // A wait made of empty pauses would keep the processor busy, so the child ends with status 1
    // and the check below fails.
    if (length <= std::chrono::nanoseconds::zero()) {
      std::fputs("a pause of no length spins\n", stderr);
      std::_Exit(1);
    }
    // The display logs a pause before calling this hook, so the third one is already in the
    // printed list. Ending the process is the way out of a wait that has no end.
    if (++pauses == 3) {
      std::fprintf(stderr, "calls: %s\n", joined(rig.log).c_str());
      std::_Exit(0);
    }
  };
  // The list has no "read", and a read that returned the pushed-back 'x' would also fail, as the
  // child would not have exited by itself.
  EXPECT_EXIT(read(rig.keyboard), ::testing::ExitedWithCode(0), "calls: show pause pause pause\n");
}

// googletest runs suites whose names end in DeathTest before the others.
TEST(KeyboardDisableDeathTest, GetKeyAndReadKeyboardSleepForever) {
  {
    SCOPED_TRACE("getKey");
    expectDisabledReadNeverReturns(
        [](Keyboard& keyboard) { return static_cast<unsigned>(keyboard.getKey()); });
  }
  {
    SCOPED_TRACE("readKeyboard");
    expectDisabledReadNeverReturns([](Keyboard& keyboard) { return keyboard.readKeyboard(); });
  }
}

Keyboard::Hooks hooksEndingAtGoneInput() {
  // getKey waits with these hooks too, so the keyboard has to cope with an empty before_wait.
  return Keyboard::Hooks{.before_wait = {},
                         .on_interrupt_key = {},
                         .on_signal_wake = {},
                         .on_input_gone = [] {
                           std::fputs("input gone\n", stderr);
                           std::_Exit(42);
                         }};
}

TEST(KeyboardInputGoneDeathTest, CallsTheHookFromBlockingReadsAndPolls) {
  {
    SCOPED_TRACE("getKey");
    KeyboardRig rig({keyEvent('a', 30), goneEvent()}, hooksEndingAtGoneInput());
    // Taken in the parent process, so the child starts with the lost input as its next event.
    ASSERT_EQ(rig.keyboard.getKey(), 'a');
    EXPECT_EXIT(rig.keyboard.getKey(), ::testing::ExitedWithCode(42), "input gone");
  }
  {
    SCOPED_TRACE("keyPressed");
    KeyboardRig rig({goneEvent()}, hooksEndingAtGoneInput());
    EXPECT_EXIT(rig.keyboard.keyPressed(), ::testing::ExitedWithCode(42), "input gone");
  }
}

TEST(KeyboardInputGoneDeathTest, AHookThatReturnsDoesNotGiveAKey) {
  // Here the hook only logs and returns. The 'a' behind the lost input would be handed out by a
  // keyboard that simply went on reading, and then the check for a dying process fails.
  KeyboardRig rig({goneEvent(), keyEvent('a', 30)});
  EXPECT_DEATH(rig.keyboard.getKey(), "");
}

}  // namespace
}  // namespace vesto
