// The kernel's module aliases parsed from any text a file may hold: the lines taken, those left
// out whole (too long, a NUL inside, a module name that is none), and the module a modalias names.
#include "platform/console/module_aliases.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vesto {
namespace {

using Aliases = std::vector<ModuleAlias>;
using namespace std::string_literals;

// "alias PATTERN MODULE" padded with blanks to `length` bytes.
std::string lineOf(std::size_t length, const std::string& module) {
  std::string line = "alias pci:v00001234d* " + module;
  // `length` must be at least the size of the text before the blanks, 26 bytes for "kept" (22 of
  // prefix, 4 of name): the subtraction is unsigned and would wrap to a huge count below that.
  return line + std::string(length - line.size(), ' ');
}

TEST(ParseModuleAliases, TakesTheLinesItCanTrustAndLeavesTheOthersOutWhole) {
  // One byte shorter than the name of 56 that the same row refuses, so the limit is pinned from
  // both sides.
  const std::string longest_name(55, 'm');
  struct Case {
    const char* name;
    std::string text;
    Aliases aliases;
  };
  // The row with NUL bytes needs its s suffix: as a plain literal it would be cut at the first NUL
  // and hold only "alias *".
  const Case cases[] = {
      {"the kernel's own lines",
       "# Aliases extracted from modules themselves.\n"
       "alias pci:v00001234d00001111sv*sd*bc03sc00i00* bochs\n"
       "alias virtio:d00000010v* virtio_gpu\n",
       {{"pci:v00001234d00001111sv*sd*bc03sc00i00*", "bochs"}, {"virtio:d00000010v*", "virtio_gpu"}}},
      {"blanks of every kind, CRLF, no newline at the end",
       "\talias  a*\tm-1 extra\r\n\nalias b* m_2",
       {{"a*", "m-1"}, {"b*", "m_2"}}},
      {"lines that are no alias", "alias onlypattern\nalias\naliased x y\n softdep a b\n", {}},
      {"a line as long as the longest taken, and one a byte longer",
       lineOf(kLongestAliasLine, "kept") + "\n" + lineOf(kLongestAliasLine + 1, "left") +
           "\nalias c* after\n",
       {{"pci:v00001234d*", "kept"}, {"c*", "after"}}},
      {"one line of megabytes with no newline",
       "alias a* first\nalias " + std::string(4 << 20, '*') + " huge", {{"a*", "first"}}},
      {"a NUL that would end the pattern early",
       "alias *\0pci:v0000 any\nalias b* bochs\0\nalias c* c\n"s, {{"c*", "c"}}},
      {"module names that are none",
       "alias a* ../../dev/sda\nalias b* sub/dir\nalias c* " + std::string(56, 'm') + "\nalias d* " +
           longest_name + "\nalias e* na\xC3\xAFve\n",
       {{"d*", longest_name}}},
  };
  for (const Case& test_case : cases) {
    // Whole lists are compared, so a line wrongly taken, a line lost and a changed order all fail.
    EXPECT_EQ(parseModuleAliases(test_case.text), test_case.aliases) << test_case.name;
  }
}

TEST(AliasMatches, MatchesAsTheShellsPatternsDo) {
  // Stars that fnmatch would try in every combination against a near miss.
  std::string many_stars;
  // With "b" added, this asks for 40 a's and then a b in a text of 200 a's. No split among the
  // stars can succeed, and a matcher that goes back over every star would try a vast number of
  // them before giving up.
  for (int star = 0; star < 40; ++star) many_stars += "*a";
  struct Case {
    std::string pattern, modalias;
    bool matches;
  };
  // In "*ab" on "aab" the star must first give up on taking nothing and then take one a. A bracket
  // that is never closed stands for itself, while a lone backslash at the end matches nothing.
  const Case cases[] = {
      {"pci:v00001234d*sv*", "pci:v00001234d00001111sv00001AF4", true},
      {"pci:v00001234d*sv*", "pci:v00001234d00001111", false},
      {"*", "", true},
      {"", "", true},
      {"", "a", false},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"**b*", "aab", true},
      {"*ab", "aab", true},
      {"*ab", "abb", false},
      {"d0[0-2]*", "d01x", true},
      {"d0[0-2]*", "d03x", false},
      {"[!0-2]", "3", true},
      {"[^0-2]", "1", false},
      {"[]a]", "]", true},
      {"[!]a]", "]", false},
      {"[a-]", "-", true},
      {"[", "[", true},
      {"[ab", "[ab", true},
      {"\\*", "*", true},
      {"\\*", "a", false},
      {"a\\", "a\\", false},
      {"[\\]]", "]", true},
      {"\xff*", "\xff\x01", true},
      {many_stars + "b", std::string(200, 'a'), false},
      {many_stars, std::string(200, 'a'), true},
  };
  for (const Case& test_case : cases) {
    EXPECT_EQ(aliasMatches(test_case.pattern, test_case.modalias), test_case.matches)
        << test_case.pattern.substr(0, 20) << " on " << test_case.modalias.substr(0, 20);
  }
}

TEST(ModuleFor, TheFirstMatchingAliasNamesTheModule) {
  // The order is part of the test: a modalias of device 1050 matches both of the first two
  // patterns, and with these swapped it would be given virtio_pci.
  const Aliases aliases = {{"pci:v00001AF4d00001050*", "virtio_gpu_pci"},
                           {"pci:v00001AF4d*", "virtio_pci"},
                           {"usb:v13FDp3940d0[0-2]*", "uas"}};
  struct Case {
    std::string modalias, module;
  };
  // After "d0" the usb pattern wants a digit from 0 to 2, so d0150 matches and d0350 does not. No
  // match gives an empty name, and so does a modalias with a NUL, though its text before the NUL
  // fits the first pattern.
  const Case cases[] = {
      {"pci:v00001AF4d00001050sv00001AF4sd00001100bc03sc00i00", "virtio_gpu_pci"},
      {"pci:v00001AF4d00001000sv00001AF4sd00000001bc02sc00i00", "virtio_pci"},
      {"usb:v13FDp3940d0150dc00", "uas"},
      {"usb:v13FDp3940d0350dc00", ""},
      {"pci:v00001234d00001111", ""},
      {"pci:v00001AF4d00001050\0"s, ""},
      {"", ""},
  };
  for (const Case& test_case : cases) {
    EXPECT_EQ(moduleFor(aliases, test_case.modalias), test_case.module) << test_case.modalias;
  }
}

}  // namespace
}  // namespace vesto
