// Console number input from scripted keys: the number converted, the echo of the typed line,
// Backspace editing, dropped keys, the line capacity, and what stays buffered between calls.
#include "platform/host/console_line.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace vesto {
namespace {

using namespace std::string_view_literals;

// A reader over a string of key codes ('\r' is Enter, '\b' Backspace, "\0H" the Up key: 0 and
// scan code 72), collecting its echo.
class ScriptedConsole {
 public:
  // Both callbacks capture this, so the reader works on this object's script and echo. The object
  // must therefore stay where it was built for as long as its reader is used.
  explicit ScriptedConsole(std::string keys)
      : keys_(std::move(keys)),
        reader_([this] { return nextKey(); }, [this](std::string_view text) { echo_ += text; }) {}

  ConsoleLineReader& reader() { return reader_; }
  const std::string& echo() const { return echo_; }
  // Counts script keys only. Keys made up past the end do not advance next_, so an overrun shows
  // as a test failure and not as a larger count.
  std::size_t keysRead() const { return next_; }

 private:
  int nextKey() {
    // The cast keeps codes above 127 positive: where char is signed, '\xe9' would otherwise arrive
    // as -23 instead of 233.
    if (next_ < keys_.size()) return static_cast<unsigned char>(keys_[next_++]);
    // Past the script a real console would wait; typing "x" and Enter lets the call end.
    if (!past_end_) ADD_FAILURE() << "key read past the end of the script";
    // Limits the failure to one report per console, however many further keys are asked for.
    past_end_ = true;
    // Flipped before it is used, so the first made-up key is 'x' and the second is Enter.
    alternate_ = !alternate_;
    return alternate_ ? 'x' : '\r';
  }

  std::string keys_;
  std::size_t next_ = 0;
  bool past_end_ = false;
  bool alternate_ = false;
  std::string echo_;
  // Declared last so that the script, position and echo its callbacks use are constructed before
  // it and destroyed after it.
  ConsoleLineReader reader_;
};

constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kInt32Min = std::numeric_limits<std::int32_t>::min();

// Leaves exactly one free cell: of "789" typed after it, the 7 fits, while 8 and 9 each ring the
// bell.
const std::string kBlanksBeforeLastCell(ConsoleLineReader::kLineCapacity - 1, ' ');

// An empty number means that the reader must report none. The keys are a std::string because a
// script may contain a 0 byte, at which a plain C string would end.
struct NumberCase {
  const char* name;
  std::string keys;
  std::optional<std::int32_t> number;
  std::string echo;
};

TEST(ConsoleLineReader, ReadsOneNumberFromTypedKeys) {
  // A rubbed-out character echoes as "\b \b": step back, overwrite with a blank, step back again.
  // 18446744073709551621 is 2^64 + 5, so a 64-bit accumulator that wrapped would yield a plausible
  // 5. The literal "\x03" "2\r" is split because the 2 would otherwise be taken as another hex
  // digit of the escape.
  const NumberCase cases[] = {
      {"digits and Enter", "12\r", 12, "12\r\n"},
      {"Backspace rubs out the last character", "13\b2\r", 12, "13\b \b2\r\n"},
      {"Backspace on an empty line does nothing", "\b5\r", 5, "5\r\n"},
      {"Backspace can empty the line", "9\b\b7\r", 7, "9\b \b7\r\n"},
      {"blank lines and blanks before the number", "\r  \r 7\r", 7, "\r\n  \r\n 7\r\n"},
      {"minus sign", "-7\r", -7, "-7\r\n"},
      {"plus sign", "+3\r", 3, "+3\r\n"},
      {"leading zeros", "007\r", 7, "007\r\n"},
      {"largest int32", "2147483647\r", kInt32Max, "2147483647\r\n"},
      {"smallest int32", "-2147483648\r", kInt32Min, "-2147483648\r\n"},
      {"one past int32 saturates", "2147483648\r", kInt32Max, "2147483648\r\n"},
      {"far beyond int32 saturates", "99999999999999999999\r", kInt32Max,
       "99999999999999999999\r\n"},
      {"a number that would wrap 64 bits saturates", "18446744073709551621\r", kInt32Max,
       "18446744073709551621\r\n"},
      {"far below int32 saturates", "-99999999999999999999\r", kInt32Min,
       "-99999999999999999999\r\n"},
      {"a key without a character is dropped with its scan code", std::string("1\0H2\r"sv), 12,
       "12\r\n"},
      {"other control codes type nothing", "1\t\x1b\x03" "2\r", 12, "12\r\n"},
      {"codes above 127 are typed and echoed", "5\xe9\r", 5, "5\xe9\r\n"},
      {"letters are no number", "abc\r", std::nullopt, "abc\r\n"},
      {"a sign alone is no number", "-\r", std::nullopt, "-\r\n"},
      {"a sign before a blank is no number", "- 5\r", std::nullopt, "- 5\r\n"},
      {"a full line drops further characters with a bell", kBlanksBeforeLastCell + "789\r", 7,
       kBlanksBeforeLastCell + "7\a\a\r\n"},
      {"Backspace on a full line makes room again", kBlanksBeforeLastCell + "79\b8\r", 8,
       kBlanksBeforeLastCell + "7\a\b \b8\r\n"},
  };
  for (const NumberCase& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    ScriptedConsole console(test_case.keys);
    EXPECT_EQ(console.reader().readNumber(), test_case.number);
    EXPECT_EQ(console.echo(), test_case.echo);
    // Catches a reader that returns before the final Enter, which number and echo alone might not
    // show.
    EXPECT_EQ(console.keysRead(), test_case.keys.size());
  }
}

TEST(ConsoleLineReader, SecondNumberOfALineNeedsNoTyping) {
  ScriptedConsole console("12 34\r");
  EXPECT_EQ(console.reader().readNumber(), 12);
  EXPECT_EQ(console.reader().readNumber(), 34);
  // The echo holds the line once, since the second call takes 34 from what the first left
  // buffered.
  EXPECT_EQ(console.echo(), "12 34\r\n");
}

TEST(ConsoleLineReader, NextLineIsReadOnlyWhenTheBufferHoldsNothingButBlanks) {
  ScriptedConsole console("12\r34\r");
  EXPECT_EQ(console.reader().readNumber(), 12);
  EXPECT_EQ(console.keysRead(), 3u);  // the second line is not typed yet
  EXPECT_EQ(console.reader().readNumber(), 34);
  EXPECT_EQ(console.echo(), "12\r\n34\r\n");
}

TEST(ConsoleLineReader, TextThatIsNoNumberStaysUntilDiscarded) {
  ScriptedConsole console("abc\r7\r");
  EXPECT_EQ(console.reader().readNumber(), std::nullopt);
  EXPECT_EQ(console.reader().readNumber(), std::nullopt);  // the same "abc" again
  // Three letters and Enter: the second failed call took no new key.
  EXPECT_EQ(console.keysRead(), 4u);
  console.reader().discard();
  EXPECT_EQ(console.reader().readNumber(), 7);
  EXPECT_EQ(console.echo(), "abc\r\n7\r\n");
}

TEST(ConsoleLineReader, TextAfterANumberStaysBuffered) {
  ScriptedConsole console("12abc\r5\r");
  EXPECT_EQ(console.reader().readNumber(), 12);
  EXPECT_EQ(console.reader().readNumber(), std::nullopt);
  // Only "12abc" and Enter are used up; the failed call left the 5 untyped.
  EXPECT_EQ(console.keysRead(), 6u);
  // Without this the next call would meet "abc" again and never reach the 5.
  console.reader().discard();
  EXPECT_EQ(console.reader().readNumber(), 5);
}

}  // namespace
}  // namespace vesto
