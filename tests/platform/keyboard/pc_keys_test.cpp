// The US-layout scan code of every character code 0..255, listed key by key: each key with all
// the characters it types alone, with Shift and with Ctrl; every code not listed has none.
#include "platform/keyboard/pc_keys.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <string_view>

namespace vesto {
namespace {

struct KeyCharacters {
  std::uint8_t scan;
  std::string_view characters;  // typed alone, with Shift, with Ctrl
};

// Ctrl-H, Ctrl-I, Ctrl-M and Ctrl-[ are the codes of Backspace, Tab, Enter and Escape, which
// have keys of their own, so H, I, M and [ list no Ctrl code.
constexpr KeyCharacters kUsKeys[] = {
    {1, "\x1b"},      {2, "1!"},        {3, "2@"},        {4, "3#"},        {5, "4$"},
    {6, "5%"},        {7, "6^\x1e"},    {8, "7&"},        {9, "8*"},        {10, "9("},
    {11, "0)"},       {12, "-_\x1f"},   {13, "=+"},       {14, "\b\x7f"},   {15, "\t"},
    {16, "qQ\x11"},   {17, "wW\x17"},   {18, "eE\x05"},   {19, "rR\x12"},   {20, "tT\x14"},
    {21, "yY\x19"},   {22, "uU\x15"},   {23, "iI"},       {24, "oO\x0f"},   {25, "pP\x10"},
    {26, "[{"},       {27, "]}\x1d"},   {28, "\r"},       {30, "aA\x01"},   {31, "sS\x13"},
    {32, "dD\x04"},   {33, "fF\x06"},   {34, "gG\x07"},   {35, "hH"},       {36, "jJ\x0a"},
    {37, "kK\x0b"},   {38, "lL\x0c"},   {39, ";:"},       {40, "'\""},      {41, "`~"},
    {43, "\\|\x1c"},  {44, "zZ\x1a"},   {45, "xX\x18"},   {46, "cC\x03"},   {47, "vV\x16"},
    {48, "bB\x02"},   {49, "nN\x0e"},   {50, "mM"},       {51, ",<"},       {52, ".>"},
    {53, "/?"},       {57, " "},
};

TEST(ScanCodeForCharacter, MatchesTheUsLayoutForEveryCode) {
  std::array<std::uint8_t, 256> expected{};
  for (const KeyCharacters& key : kUsKeys) {
    for (const char character : key.characters) {
      const auto code = static_cast<unsigned char>(character);
      ASSERT_EQ(expected[code], 0) << "code " << int{code} << " is listed twice";
      expected[code] = key.scan;
    }
  }
  std::string mismatches;
  for (std::size_t code = 0; code < expected.size(); ++code) {
    const std::uint8_t actual = scanCodeForCharacter(static_cast<std::uint8_t>(code));
    if (actual == expected[code]) continue;
    char line[80];
    std::snprintf(line, sizeof line, "code %3zu (%c): scan %3d, want %3d\n", code,
                  code >= 32 && code < 127 ? static_cast<char>(code) : '?', int{actual},
                  int{expected[code]});
    mismatches += line;
  }
  EXPECT_EQ(mismatches, "");
}

}  // namespace
}  // namespace vesto
