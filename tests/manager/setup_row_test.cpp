// The key rules of a first-time setup row: each sequence of key codes, the outcome of every key
// and the password the row makes.
#include "manager/setup_row.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vesto {
namespace {

using Outcome = SetupRow::Outcome;

const char* nameOf(Outcome outcome) {
  switch (outcome) {
    case Outcome::EndSetup: return "EndSetup";
    case Outcome::EndRow: return "EndRow";
    case Outcome::Accepted: return "Accepted";
    case Outcome::AcceptedEndsRow: return "AcceptedEndsRow";
    case Outcome::Refused: return "Refused";
    case Outcome::Dropped: return "Dropped";
  }
  return "?";
}

struct RowCase {
  const char* name;
  // Codes and outcomes run in parallel, one outcome for each code, including codes that are
  // dropped.
  std::vector<int> codes;
  std::vector<Outcome> outcomes;
  std::string password;
};

// Joins the names with single spaces, so {R, D} becomes "Refused Dropped". A whole row is then
// compared as one text, and a missing or extra outcome shows in the failure message.
std::string describe(const std::vector<Outcome>& outcomes) {
  std::string text;
  for (const Outcome outcome : outcomes) text += std::string(text.empty() ? "" : " ") + nameOf(outcome);
  return text;
}

TEST(SetupRow, EachKeyOfARowDoesWhatTheRowRulesSay) {
  // One-letter names keep the rows readable. F is the eighth character, which is stored and ends
  // the row in one step, without Enter.
  constexpr Outcome A = Outcome::Accepted, F = Outcome::AcceptedEndsRow, R = Outcome::Refused,
                    D = Outcome::Dropped, E = Outcome::EndRow, S = Outcome::EndSetup;
  // A code of 0 makes the row swallow the code after it, whatever that is: in 'A', 0, 72, 'B', 13
  // the 72 would otherwise be stored as 'H'. Enter is judged by the characters stored, not by the
  // keys pressed, so 0, 59, 130, 13 ends the setup.
  const RowCase cases[] = {
      {"Enter first ends the setup", {13}, {S}, ""},
      {"Enter later ends the row", {'A', 'B', 'C', 13}, {A, A, A, E}, "ABC"},
      {"eight characters end the row", {'1', '2', '3', '4', '5', '6', '7', '8'}, {A, A, A, A, A, A, A, F},
       "12345678"},
      {"lower case is stored as capitals", {'a', 'z', 'Q', 13}, {A, A, A, E}, "AZQ"},
      {"other codes 1-127 are stored as they are",
       {' ', '-', 8, 9, 27, 1, 127, 13}, {A, A, A, A, A, A, A, E}, " -\b\t\x1b\x01\x7f"},
      {"a key without a character is refused with its scan code", {'A', 0, 72, 'B', 13},
       {A, R, D, A, E}, "AB"},
      {"the scan code is dropped even when it reads as Enter", {0, 13, 'X', 13}, {R, D, A, E}, "X"},
      {"codes 128 and above are refused", {128, 'A', 255, 200, 13}, {R, A, R, R, E}, "A"},
      {"refused keys before Enter leave the row empty", {0, 59, 130, 13}, {R, D, R, S}, ""},
      {"refused keys do not count towards eight", {'A', 0, 59, 'B', 'C', 'D', 'E', 'F', 'G', 'H'},
       {A, R, D, A, A, A, A, A, A, F}, "ABCDEFGH"},
      {"a letter code above 127 is refused like any such code", {'x', 0xE9, 13}, {A, R, E}, "X"},
  };
  for (const RowCase& c : cases) {
    SetupRow row;
    std::vector<Outcome> outcomes;
    // The loop does not stop at an outcome that ends the row, so a case must put its ending code
    // last.
    for (const int code : c.codes) outcomes.push_back(row.take(code));
    EXPECT_EQ(describe(outcomes), describe(c.outcomes)) << c.name;
    EXPECT_EQ(std::string(row.password()), c.password) << c.name;
    // Refused and dropped codes must not count: 'A', 0, 72, 'B', 13 leaves a length of 2.
    EXPECT_EQ(row.length(), static_cast<int>(c.password.size())) << c.name;
  }
}

TEST(SetupRow, PasswordIsTerminatedForTheRecordFormat) {
  SetupRow row;
  // The eighth character ends the row by itself, so no Enter follows.
  for (const char code : std::string("ABCDEFGH")) row.take(code);
  // Nine bytes at most reach the record: the eight characters and a terminator.
  EXPECT_EQ(row.password()[8], '\0');
  EXPECT_EQ(std::string(row.password()), "ABCDEFGH");
}

}  // namespace
}  // namespace vesto
