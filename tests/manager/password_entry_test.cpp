// The key rules of a password entry attempt: one table from a key, in the state the attempt is in,
// to its effect, and whole key sequences to the password they leave.
#include "manager/password_entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vesto {
namespace {

// Effects are compared through these names, so a failed check prints words rather than the raw
// value of an enum.
const char* nameOf(KeyEffect effect) {
  switch (effect) {
    case KeyEffect::Taken: return "Taken";
    case KeyEffect::Completed: return "Completed";
    case KeyEffect::Abandoned: return "Abandoned";
    case KeyEffect::Refused: return "Refused";
  }
  return "?";
}

TEST(PasswordEntryKeys, EachKeyHasOneEffectByWhatTheAttemptHolds) {
  struct Case {
    int key;
    int taken;
    KeyEffect effect;
  };
  // The cases stand at both ends of each accepted range and just outside them. Enter (13) depends
  // on the count: with nothing taken it abandons, from one character on it completes. At eight
  // taken the count decides before the key does, so 'A' gives Completed there although it gives
  // Taken at 0.
  const Case cases[] = {
      {'A', 0, KeyEffect::Taken},      {'Z', 3, KeyEffect::Taken},
      {'a', 0, KeyEffect::Taken},      {'z', 7, KeyEffect::Taken},
      {'0', 0, KeyEffect::Taken},      {'9', 5, KeyEffect::Taken},
      {13, 0, KeyEffect::Abandoned},   {13, 1, KeyEffect::Completed},
      {13, 7, KeyEffect::Completed},   {8, 0, KeyEffect::Refused},   // Backspace
      {8, 3, KeyEffect::Refused},      {' ', 2, KeyEffect::Refused},
      {27, 0, KeyEffect::Refused},     {'!', 1, KeyEffect::Refused}, // Escape, punctuation
      {'@', 0, KeyEffect::Refused},    {'[', 0, KeyEffect::Refused}, // beside A-Z
      {'`', 0, KeyEffect::Refused},    {'{', 0, KeyEffect::Refused}, // beside a-z
      {'/', 0, KeyEffect::Refused},    {':', 0, KeyEffect::Refused}, // beside 0-9
      {0, 0, KeyEffect::Refused},      {0, 4, KeyEffect::Refused},   // a key without a code
      {'H', 0, KeyEffect::Taken},                                     // the up arrow's scan code
      {0xC4, 0, KeyEffect::Refused},   {0x84, 2, KeyEffect::Refused}, // codes of 128 and above
      {'A', 8, KeyEffect::Completed},  {13, 8, KeyEffect::Completed}, // eight taken: complete
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(nameOf(keyEffect(c.key, c.taken)), nameOf(c.effect))
        << "key " << c.key << " with " << c.taken << " taken";
  }
}

TEST(PasswordEntryKeys, LettersAreStoredAsCapitalsAndOnlyNSaysNo) {
  EXPECT_EQ(storedCharacter('a'), 'A');
  EXPECT_EQ(storedCharacter('z'), 'Z');
  EXPECT_EQ(storedCharacter('Q'), 'Q');
  EXPECT_EQ(storedCharacter('7'), '7');
  // Just the two forms of N decline. The list below holds that everything else confirms, even
  // Escape (27) and a key without a code (0).
  for (const int key : {'N', 'n'}) EXPECT_FALSE(confirms(key)) << key;
  // The int{} braces give every element one type; a braced list that mixed char and int would not
  // compile in a range-for.
  for (const int key : {int{'Y'}, int{'y'}, 13, int{' '}, 27, 0, int{'M'}, int{'o'}}) {
    EXPECT_TRUE(confirms(key)) << key;
  }
}

// Presses the keys until one ends the attempt; what the attempt holds then.
struct Outcome {
  std::string password;
  KeyEffect last;
  // Counts the key that ended the attempt too: 'A', 'B', '!' uses 3.
  std::size_t keys_used;
};

Outcome typeKeys(PasswordEntry& entry, const std::vector<int>& keys) {
  Outcome outcome{"", KeyEffect::Taken, 0};
  for (const int key : keys) {
    ++outcome.keys_used;
    outcome.last = entry.press(key);
    // Two ends are needed because the eighth character itself is still answered with Taken; only
    // full() tells that the attempt is over. Without that check the ninth key would be pressed as
    // well.
    if (outcome.last != KeyEffect::Taken || entry.full()) break;
  }
  outcome.password = entry.text();
  return outcome;
}

TEST(PasswordEntryAttempt, KeySequencesLeaveTheirPassword) {
  struct Case {
    const char* what;
    std::vector<int> keys;
    const char* password;
    KeyEffect last;
    std::size_t keys_used;
  };
  // In the last case 'I' is never pressed: 'H' fills the entry, so keys_used is 8 and the last
  // effect stays Taken, not Completed.
  const Case cases[] = {
      {"lower case stored as capitals", {'a', 'b', '3', 13}, "AB3", KeyEffect::Completed, 4},
      {"Enter first abandons", {13, 'A'}, "", KeyEffect::Abandoned, 1},
      {"a refused key throws the characters away", {'A', 'B', '!'}, "", KeyEffect::Refused, 3},
      {"eight complete without Enter", {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I'}, "ABCDEFGH",
       KeyEffect::Taken, 8},
  };
  for (const Case& c : cases) {
    PasswordEntry entry;
    const Outcome outcome = typeKeys(entry, c.keys);
    EXPECT_EQ(outcome.password, c.password) << c.what;
    EXPECT_STREQ(nameOf(outcome.last), nameOf(c.last)) << c.what;
    EXPECT_EQ(outcome.keys_used, c.keys_used) << c.what;
  }
}

TEST(PasswordEntryAttempt, StartsAfreshAfterARefusalAndStaysZeroFilled) {
  PasswordEntry entry;
  // Six characters go in, so that leftovers would show behind the single 'X' typed after the
  // refusal.
  for (const int key : {'L', 'O', 'N', 'G', 'E', 'R'}) entry.press(key);
  EXPECT_EQ(entry.press(27), KeyEffect::Refused);
  EXPECT_EQ(entry.length(), 0);
  EXPECT_EQ(entry.press('x'), KeyEffect::Taken);
  // Both strings are built with a length, since one built from a plain pointer would end at the
  // first zero byte and hide anything left behind it.
  EXPECT_EQ(std::string(entry.text(), kRecordSize), std::string("X\0\0\0\0\0\0\0\0", 9))
      << "no character of the refused attempt is left behind";
  // Enter ends the attempt without being stored, so the length stays 1.
  EXPECT_EQ(entry.press(13), KeyEffect::Completed);
  EXPECT_EQ(entry.length(), 1);
  entry.clear();
  EXPECT_EQ(std::string(entry.text(), kRecordSize), std::string(9, '\0'));
}

}  // namespace
}  // namespace vesto
