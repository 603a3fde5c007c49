// The US-layout table from a character code to the scan code of the key that types it, as the
// display backends need it to give whole PC keys for terminal or window input.
#include "platform/keyboard/pc_keys.h"

#include <array>
#include <string_view>

namespace vesto {
namespace {

// Letters in scan-code order: Q..P are 16..25, A..L are 30..38, Z..M are 44..50.
constexpr std::string_view kLetterRows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
constexpr std::uint8_t kLetterRowFirstScan[] = {16, 30, 44};

struct KeyOfCharacter {
  char character;
  std::uint8_t scan;
};

// Digits, punctuation and their shifted symbols share a key; the control codes without a letter
// come from Ctrl with the key that also types them. Backspace, Tab and Enter type the codes of
// Ctrl-H, Ctrl-I and Ctrl-M but are keys of their own: this table is applied after the letters,
// so they win.
constexpr KeyOfCharacter kOtherKeys[] = {
    {'1', 2},   {'!', 2},  {'2', 3},   {'@', 3},  {'3', 4},   {'#', 4},  {'4', 5},   {'$', 5},
    {'5', 6},   {'%', 6},  {'6', 7},   {'^', 7},  {'7', 8},   {'&', 8},  {'8', 9},   {'*', 9},
    {'9', 10},  {'(', 10}, {'0', 11},  {')', 11}, {'-', 12},  {'_', 12}, {'=', 13},  {'+', 13},
    {'[', 26},  {'{', 26}, {']', 27},  {'}', 27}, {';', 39},  {':', 39}, {'\'', 40}, {'"', 40},
    {'`', 41},  {'~', 41}, {'\\', 43}, {'|', 43}, {',', 51},  {'<', 51}, {'.', 52},  {'>', 52},
    {'/', 53},  {'?', 53}, {' ', 57},  {28, 43},  {29, 27},   {30, 7},   {31, 12},   {127, 14},
    {27, 1},    {8, 14},   {9, 15},    {13, 28},
};

constexpr std::array<std::uint8_t, 128> buildScanTable() {
  std::array<std::uint8_t, 128> table{};
  for (std::size_t row = 0; row < std::size(kLetterRows); ++row) {
    for (std::size_t column = 0; column < kLetterRows[row].size(); ++column) {
      const auto upper = static_cast<std::size_t>(kLetterRows[row][column]);
      const auto scan = static_cast<std::uint8_t>(kLetterRowFirstScan[row] + column);
      table[upper] = scan;
      table[upper - 'A' + 'a'] = scan;
      table[upper - 'A' + 1] = scan;  // Ctrl with the letter
    }
  }
  for (const KeyOfCharacter& entry : kOtherKeys) {
    table[static_cast<std::size_t>(entry.character)] = entry.scan;
  }
  return table;
}

constexpr std::array<std::uint8_t, 128> kScanOfCharacter = buildScanTable();

}  // namespace

std::uint8_t scanCodeForCharacter(std::uint8_t character) {
  // Codes 128..255 belong to no key of the US layout (they come from Alt with the keypad).
  return character < kScanOfCharacter.size() ? kScanOfCharacter[character] : 0;
}

}  // namespace vesto
