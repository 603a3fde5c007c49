// PC keyboard codes shared by the display backends: the scan codes of keys without a character
// code, and the scan code that goes with each character of the US layout.
#pragma once

#include <cstdint>

namespace vesto {

namespace scan {
inline constexpr std::uint8_t kUp = 72, kDown = 80, kLeft = 75, kRight = 77;
inline constexpr std::uint8_t kHome = 71, kEnd = 79, kPageUp = 73, kPageDown = 81;
inline constexpr std::uint8_t kInsert = 82, kDelete = 83;
inline constexpr std::uint8_t kF1 = 59, kF10 = 68, kF11 = 133, kF12 = 134;
}  // namespace scan

namespace key {
inline constexpr std::uint8_t kBackspace = 8, kTab = 9, kEnter = 13, kEscape = 27;
inline constexpr std::uint8_t kCtrlC = 3;
}  // namespace key

// The scan code of the key that types `character` on a US keyboard (with Shift or Ctrl where
// needed); 0 for codes no key types directly.
std::uint8_t scanCodeForCharacter(std::uint8_t character);

}  // namespace vesto
