// The window's key table row by row: each key press (place on the keyboard, the layout's key,
// modifiers) to the PC key, the interrupt or nothing, and text input to PC character codes.
#include "platform/window/window_keys.h"

#include <gtest/gtest.h>

#include <string>

namespace vesto {
namespace {

// Checks two translations for the window: an SDL key press to an input event, and UTF-8 text to a
// list of PC keys, each a character code with a scan code. Table rows go through translateKeyPress
// or translateText, and a describe overload turns both the result and the expected value into
// text, so a failure prints something like "key 13/28". The two halves belong together: a press
// that types a character must give nothing in the first table, because its character arrives
// through the second. The tests build their input by hand and share no state that changes, so
// their order does not matter.
std::string describe(const InputEvent& event) {
  // Character and scan count only for a Key event. The other kinds are compared by kind alone, so
  // whatever their key field holds cannot fail a test.
  switch (event.kind) {
    case InputKind::Key:
      return "key " + std::to_string(event.key.character) + "/" + std::to_string(event.key.scan);
    case InputKind::Interrupt: return "interrupt";
    case InputKind::None: return "nothing";
    case InputKind::Gone: return "gone";
  }
  // The switch has no default, which lets a compiler warn when InputKind gains a value not handled
  // above. This line serves a kind that matches none of the cases.
  return "?";
}

// The character comes first and the scan code second, as in the text describe makes. A character
// of 0 marks a key without a code of its own: Up is key(0, 72).
InputEvent key(std::uint8_t character, std::uint8_t scan) {
  return {.kind = InputKind::Key, .key = {.character = character, .scan = scan}};
}
const InputEvent kInterrupt{.kind = InputKind::Interrupt};
// An expected result like the others: the translation still returns an event, and its kind says
// that the press gives no PC key.
const InputEvent kNothing{.kind = InputKind::None};

// One press and the event it must give. The scancode is the place on the keyboard and the keycode
// is what the layout puts there; a row states both because they can differ.
struct KeyPress {
  const char* name;
  SDL_Scancode scancode;
  SDL_Keycode keycode;
  // The same type as the mod field of SDL_Keysym, so the braces that build the keysym in the test
  // narrow nothing.
  Uint16 modifiers;
  InputEvent expected;
};

constexpr Uint16 kNone = KMOD_NONE;
// SDL reports Num Lock as a modifier bit beside Shift and Ctrl. Rows use it both where it decides
// the result (keypad 8) and where it must change nothing (Enter stays 13/28).
constexpr Uint16 kNum = KMOD_NUM;

// Rows that differ in one input show which input decides. Ctrl with a letter takes the character
// from the keycode and the scan code from the place: q on the French A key gives 17, as Q is the
// 17th letter, with scan 30. Ctrl-H and Backspace share character 8 and differ only in scan, 35
// against 14. The function keys run from 59 to 68 for F1 to F10, then jump to 133 and 134, so F11
// and F12 cannot be computed from F1.
const KeyPress kKeyPresses[] = {
    // Keys with a character code of their own.
    {"Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, kNone, key(13, 28)},
    {"keypad Enter", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, kNum, key(13, 28)},
    {"Backspace", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, kNone, key(8, 14)},
    {"Tab", SDL_SCANCODE_TAB, SDLK_TAB, kNone, key(9, 15)},
    {"Shift-Tab", SDL_SCANCODE_TAB, SDLK_TAB, KMOD_LSHIFT, key(0, 15)},
    {"Escape", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, kNone, key(27, 1)},
    {"Enter with Num Lock", SDL_SCANCODE_RETURN, SDLK_RETURN, kNum, key(13, 28)},
    // Keys without one: 0, then the scan code.
    {"Up", SDL_SCANCODE_UP, SDLK_UP, kNone, key(0, 72)},
    {"Down", SDL_SCANCODE_DOWN, SDLK_DOWN, kNone, key(0, 80)},
    {"Left", SDL_SCANCODE_LEFT, SDLK_LEFT, kNone, key(0, 75)},
    {"Right", SDL_SCANCODE_RIGHT, SDLK_RIGHT, kNone, key(0, 77)},
    {"Home", SDL_SCANCODE_HOME, SDLK_HOME, kNone, key(0, 71)},
    {"End", SDL_SCANCODE_END, SDLK_END, kNone, key(0, 79)},
    {"PgUp", SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, kNone, key(0, 73)},
    {"PgDn", SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, kNone, key(0, 81)},
    {"Ins", SDL_SCANCODE_INSERT, SDLK_INSERT, kNone, key(0, 82)},
    {"Del", SDL_SCANCODE_DELETE, SDLK_DELETE, kNone, key(0, 83)},
    {"Shift-Del", SDL_SCANCODE_DELETE, SDLK_DELETE, KMOD_RSHIFT, key(0, 83)},
    {"F1", SDL_SCANCODE_F1, SDLK_F1, kNone, key(0, 59)},
    {"F2", SDL_SCANCODE_F2, SDLK_F2, kNone, key(0, 60)},
    {"F3", SDL_SCANCODE_F3, SDLK_F3, kNone, key(0, 61)},
    {"F4", SDL_SCANCODE_F4, SDLK_F4, kNone, key(0, 62)},
    {"F5", SDL_SCANCODE_F5, SDLK_F5, kNone, key(0, 63)},
    {"F6", SDL_SCANCODE_F6, SDLK_F6, kNone, key(0, 64)},
    {"F7", SDL_SCANCODE_F7, SDLK_F7, kNone, key(0, 65)},
    {"F8", SDL_SCANCODE_F8, SDLK_F8, kNone, key(0, 66)},
    {"F9", SDL_SCANCODE_F9, SDLK_F9, kNone, key(0, 67)},
    {"F10", SDL_SCANCODE_F10, SDLK_F10, kNone, key(0, 68)},
    {"F11", SDL_SCANCODE_F11, SDLK_F11, kNone, key(0, 133)},
    {"F12", SDL_SCANCODE_F12, SDLK_F12, kNone, key(0, 134)},
    // The keypad: cursor keys without Num Lock, digits (as text) with it.
    {"keypad 8 without Num Lock", SDL_SCANCODE_KP_8, SDLK_KP_8, kNone, key(0, 72)},
    {"keypad 2 without Num Lock", SDL_SCANCODE_KP_2, SDLK_KP_2, kNone, key(0, 80)},
    {"keypad 4 without Num Lock", SDL_SCANCODE_KP_4, SDLK_KP_4, kNone, key(0, 75)},
    {"keypad 6 without Num Lock", SDL_SCANCODE_KP_6, SDLK_KP_6, kNone, key(0, 77)},
    {"keypad 7 without Num Lock", SDL_SCANCODE_KP_7, SDLK_KP_7, kNone, key(0, 71)},
    {"keypad 1 without Num Lock", SDL_SCANCODE_KP_1, SDLK_KP_1, kNone, key(0, 79)},
    {"keypad 9 without Num Lock", SDL_SCANCODE_KP_9, SDLK_KP_9, kNone, key(0, 73)},
    {"keypad 3 without Num Lock", SDL_SCANCODE_KP_3, SDLK_KP_3, kNone, key(0, 81)},
    {"keypad 0 without Num Lock", SDL_SCANCODE_KP_0, SDLK_KP_0, kNone, key(0, 82)},
    {"keypad . without Num Lock", SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, kNone, key(0, 83)},
    {"keypad 8 with Num Lock types text", SDL_SCANCODE_KP_8, SDLK_KP_8, kNum, kNothing},
    {"keypad 5 means nothing", SDL_SCANCODE_KP_5, SDLK_KP_5, kNone, kNothing},
    // Ctrl with a letter, by the layout's letter; Ctrl-C and Ctrl-Break are the interrupt.
    {"Ctrl-A", SDL_SCANCODE_A, SDLK_a, KMOD_LCTRL, key(1, 30)},
    {"Ctrl-Z", SDL_SCANCODE_Z, SDLK_z, KMOD_RCTRL, key(26, 44)},
    {"Ctrl-Shift-A", SDL_SCANCODE_A, SDLK_a, KMOD_LCTRL | KMOD_LSHIFT, key(1, 30)},
    {"Ctrl-H is not Backspace's key", SDL_SCANCODE_H, SDLK_h, KMOD_LCTRL, key(8, 35)},
    {"Ctrl-M is not Enter's key", SDL_SCANCODE_M, SDLK_m, KMOD_LCTRL, key(13, 50)},
    {"Ctrl-Q on a French keyboard's A key", SDL_SCANCODE_A, SDLK_q, KMOD_LCTRL, key(17, 30)},
    {"Ctrl-C", SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL, kInterrupt},
    {"Ctrl-C with Num Lock", SDL_SCANCODE_C, SDLK_c, KMOD_RCTRL | KMOD_NUM, kInterrupt},
    {"Ctrl-Break", SDL_SCANCODE_PAUSE, SDLK_PAUSE, KMOD_LCTRL, kInterrupt},
    {"Pause alone", SDL_SCANCODE_PAUSE, SDLK_PAUSE, kNone, kNothing},
    {"Ctrl-Alt-C is no interrupt", SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL | KMOD_LALT, kNothing},
    {"AltGr with Ctrl types text", SDL_SCANCODE_E, SDLK_e, KMOD_LCTRL | KMOD_MODE, kNothing},
    {"Ctrl with a digit", SDL_SCANCODE_1, SDLK_1, KMOD_LCTRL, kNothing},
    // Keys that type a character: it comes as text input.
    {"a", SDL_SCANCODE_A, SDLK_a, kNone, kNothing},
    {"Shift-1", SDL_SCANCODE_1, SDLK_1, KMOD_LSHIFT, kNothing},
    {"space", SDL_SCANCODE_SPACE, SDLK_SPACE, kNone, kNothing},
    {"C alone", SDL_SCANCODE_C, SDLK_c, kNone, kNothing},
    // Modifiers and locks alone.
    {"Shift", SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT, kNothing},
    {"Ctrl", SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_LCTRL, kNothing},
    {"Caps Lock", SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK, KMOD_CAPS, kNothing},
};

TEST(TranslateKeyPress, GivesThePcKeyTheInterruptOrNothing) {
  for (const KeyPress& press : kKeyPresses) {
    // The order is that of SDL_Keysym: scancode, sym, mod, and a last field that SDL leaves
    // unused.
    const SDL_Keysym keysym{press.scancode, press.keycode, press.modifiers, 0};
    // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it; the name tells
    // which row failed.
    EXPECT_EQ(describe(translateKeyPress(keysym)), describe(press.expected)) << press.name;
  }
}

struct TextCase {
  const char* name;
  std::string utf8;
  // In typing order. An empty list means that the text gives no key at all, as for a character
  // outside the PC set.
  std::vector<PcKey> expected;
};

// Writes the whole list as one string, so a missing, extra or misplaced key shows as well as a
// wrong one. "Ab1" becomes "65/30 98/48 49/2 ", with a space after each key, and an empty list
// becomes "".
std::string describe(const std::vector<PcKey>& keys) {
  std::string text;
  for (const PcKey& pc_key : keys) {
    text += std::to_string(pc_key.character) + "/" + std::to_string(pc_key.scan) + " ";
  }
  return text;
}

TEST(TranslateText, GivesPcCharacterCodesWithTheirScanCodes) {
  // The scan code names the key, not the shift state: 'a' and 'A' both have 30, while '!' has 2
  // like '1'. Characters from the upper half of the PC set carry scan 0. Some byte strings are
  // split in two literals because a hex escape takes in every hex digit that follows: "\xC3a"
  // would be read as one escape. In the broken rows only the faulty bytes vanish; "c" before a cut
  // three-byte sequence is kept.
  const TextCase cases[] = {
      {"a letter", "a", {{'a', 30}}},
      {"a capital", "A", {{'A', 30}}},
      {"a digit", "7", {{'7', 8}}},
      {"a shifted symbol", "!", {{'!', 2}}},
      {"space", " ", {{' ', 57}}},
      {"several at once", "Ab1", {{'A', 30}, {'b', 48}, {'1', 2}}},
      {"an accented letter of the PC set", "\xC3\xA9", {{130, 0}}},  // é
      {"a symbol of the PC set", "\xC2\xA3", {{156, 0}}},          // £
      {"a box-drawing character", "\xE2\x95\x94", {{201, 0}}},     // ╔
      {"a character the PC cannot show", "\xE2\x82\xAC", {}},      // €
      {"a character beyond the basic plane", "\xF0\x9F\x98\x80", {}},
      {"a broken sequence keeps what follows", "\xC3" "a", {{'a', 30}}},
      {"a stray continuation byte", "\x80" "b", {{'b', 48}}},
      {"a sequence cut at the end", "c\xE2\x95", {{'c', 46}}},
      {"nothing", "", {}},
  };
  for (const TextCase& text_case : cases) {
    EXPECT_EQ(describe(translateText(text_case.utf8)), describe(text_case.expected))
        << text_case.name;
  }
}

}  // namespace
}  // namespace vesto
