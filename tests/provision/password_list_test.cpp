// The list of passwords a configuration tool hands to vesto-table: which lists become which
// records, and which are refused with which reason, a reason that never holds a password.
#include "provision/password_list.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace vesto {
namespace {

// One row of the accepted table. The name also becomes the end of the test's name, so it must be
// unique among the rows and hold only letters, digits or underscores.
struct AcceptedCase {
  const char* name;
  std::string text;
  std::vector<std::string> passwords;  // as stored
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the struct's namespace.
// Without it a failing row would be printed as raw bytes.
void PrintTo(const AcceptedCase& c, std::ostream* out) { *out << c.name; }

class AcceptedLists : public ::testing::TestWithParam<AcceptedCase> {};

TEST_P(AcceptedLists, GiveTheStoredPasswordsInLineOrder) {
  const AcceptedCase& c = GetParam();
  auto judged = readPasswordList(c.text);
  // The assertion leaves the test on a refusal, before the std::get below could throw. The
  // streamed reason is evaluated only on failure, when the variant does hold a ListRefusal.
  ASSERT_TRUE(std::holds_alternative<PasswordList>(judged))
      << std::get<ListRefusal>(judged).reason;
  const PasswordList& list = std::get<PasswordList>(judged);
  std::vector<std::string> stored;
  for (int i = 0; i < list.count(); ++i) stored.emplace_back(list.password(i));
  // Comparing whole vectors checks the count and the order along with the text.
  EXPECT_EQ(stored, c.passwords);
}

// The rows sit on the limits: one and eight characters, ten passwords. A final line end opens no
// further line, so "ABC\n" gives one password, and a carriage return just before a line feed
// belongs to the line end.
INSTANTIATE_TEST_SUITE_P(
    Lists, AcceptedLists,
    ::testing::Values(
        AcceptedCase{"One", "ABC\n", {"ABC"}},
        AcceptedCase{"LettersAsCapitals", "abc1\nXyZ\n", {"ABC1", "XYZ"}},
        AcceptedCase{"NoFinalNewline", "ABC\nDEF", {"ABC", "DEF"}},
        AcceptedCase{"CrlfLines", "ABC\r\nDEF\r\n", {"ABC", "DEF"}},
        AcceptedCase{"CrlfWithoutTheLastEnd", "ABC\r\nDEF", {"ABC", "DEF"}},
        AcceptedCase{"OneCharacterAndEight", "7\nABCDEFGH\n", {"7", "ABCDEFGH"}},
        AcceptedCase{"Ten", "A\nB\nC\nD\nE\nF\nG\nH\nI\nJ\n",
                     {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"}}),
    [](const auto& row) { return std::string(row.param.name); });

// Shared by the rows whose first line holds the offending character.
constexpr const char* kNotLetterOrDigit = "line 1 holds a character other than a letter or a digit";

struct RefusedCase {
  const char* name;
  std::string text;
  std::string reason;
};
void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

class RefusedLists : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedLists, SayWhyAndNameTheLineButNoPassword) {
  const RefusedCase& c = GetParam();
  auto judged = readPasswordList(c.text);
  ASSERT_TRUE(std::holds_alternative<ListRefusal>(judged)) << c.name;
  const std::string& reason = std::get<ListRefusal>(judged).reason;
  EXPECT_EQ(reason, c.reason);
  // These are the words the refused rows use as passwords; a row with a new one needs it added
  // here.
  for (const char* secret : {"SECRET", "secret", "TOOLONGPW"}) {
    EXPECT_EQ(reason.find(secret), std::string::npos) << reason;
  }
}

// The zero-byte row passes its length, 3 + 1 + 3 + 1 = 8, because a string built from the bare
// literal would stop at "SEC". The last row is also one line of far more than eight characters,
// yet expects the size reason, so the size of the whole list must be judged before its lines.
INSTANTIATE_TEST_SUITE_P(
    Lists, RefusedLists,
    ::testing::Values(
        RefusedCase{"Nothing", "", "the list holds no password"},
        RefusedCase{"OnlyAnEmptyLine", "\n", "line 1 is empty"},
        RefusedCase{"AnEmptyLineBetween", "SECRET\n\nABC\n", "line 2 is empty"},
        RefusedCase{"AnEmptyLineAtTheEnd", "SECRET\n\n", "line 2 is empty"},
        RefusedCase{"CrlfEmptyLine", "SECRET\r\n\r\n", "line 2 is empty"},
        RefusedCase{"NineCharacters", "ABC\nTOOLONGPW\n",
                    "line 2 is longer than eight characters"},
        RefusedCase{"ASpace", "SEC RET\n", kNotLetterOrDigit},
        RefusedCase{"ATrailingSpace", "SECRET \n", kNotLetterOrDigit},
        RefusedCase{"ATab", "SECRET\t\n", kNotLetterOrDigit},
        RefusedCase{"Punctuation", "secret!\n", kNotLetterOrDigit},
        RefusedCase{"ACarriageReturnInside", "SEC\rRET\n", kNotLetterOrDigit},
        RefusedCase{"AZeroByte", std::string("SEC\0RET\n", 8), kNotLetterOrDigit},
        RefusedCase{"ALetterBeyondAscii", "SECR\xc3\xa9T\n", kNotLetterOrDigit},
        RefusedCase{"TheSameTwice", "SECRET\nABC\nSECRET\n",
                    "line 3 repeats line 1 (letters count as capitals)"},
        RefusedCase{"TheSameButForCase", "SECRET\nsecret\n",
                    "line 2 repeats line 1 (letters count as capitals)"},
        RefusedCase{"Eleven", "A\nB\nC\nD\nE\nF\nG\nH\nI\nJ\nK\n",
                    "the list holds more than ten passwords, all the table has room for"},
        RefusedCase{"LongerThanAnyList", std::string(kMaxListBytes + 1, 'A'),
                    "the list is longer than 4096 bytes, more than ten passwords take"}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace vesto
