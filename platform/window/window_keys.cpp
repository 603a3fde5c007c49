// The table from SDL's physical keys to the PC's two-code keys, Ctrl with a letter, the interrupt
// keys, and text input read back into the PC character set.
#include "platform/window/window_keys.h"

#include <array>
#include <optional>
#include <span>

#include "platform/screen/font.h"
#include "platform/keyboard/pc_keys.h"

namespace vesto {
namespace {

struct KeyOfScancode {
  SDL_Scancode scancode;
  PcKey key;
};

// Keys that type no text, by their place on the keyboard whatever the layout. Enter, Backspace,
// Tab and Escape have a character code; the others give 0 and the scan code.
constexpr KeyOfScancode kKeysWithoutText[] = {
    {SDL_SCANCODE_RETURN, {key::kEnter, 28}},
    {SDL_SCANCODE_KP_ENTER, {key::kEnter, 28}},
    {SDL_SCANCODE_BACKSPACE, {key::kBackspace, 14}},
    {SDL_SCANCODE_TAB, {key::kTab, 15}},
    {SDL_SCANCODE_ESCAPE, {key::kEscape, 1}},
    {SDL_SCANCODE_UP, {0, scan::kUp}},
    {SDL_SCANCODE_DOWN, {0, scan::kDown}},
    {SDL_SCANCODE_LEFT, {0, scan::kLeft}},
    {SDL_SCANCODE_RIGHT, {0, scan::kRight}},
    {SDL_SCANCODE_HOME, {0, scan::kHome}},
    {SDL_SCANCODE_END, {0, scan::kEnd}},
    {SDL_SCANCODE_PAGEUP, {0, scan::kPageUp}},
    {SDL_SCANCODE_PAGEDOWN, {0, scan::kPageDown}},
    {SDL_SCANCODE_INSERT, {0, scan::kInsert}},
    {SDL_SCANCODE_DELETE, {0, scan::kDelete}},
    {SDL_SCANCODE_F1, {0, scan::kF1}},
    {SDL_SCANCODE_F2, {0, scan::kF1 + 1}},
    {SDL_SCANCODE_F3, {0, scan::kF1 + 2}},
    {SDL_SCANCODE_F4, {0, scan::kF1 + 3}},
    {SDL_SCANCODE_F5, {0, scan::kF1 + 4}},
    {SDL_SCANCODE_F6, {0, scan::kF1 + 5}},
    {SDL_SCANCODE_F7, {0, scan::kF1 + 6}},
    {SDL_SCANCODE_F8, {0, scan::kF1 + 7}},
    {SDL_SCANCODE_F9, {0, scan::kF1 + 8}},
    {SDL_SCANCODE_F10, {0, scan::kF10}},
    {SDL_SCANCODE_F11, {0, scan::kF11}},
    {SDL_SCANCODE_F12, {0, scan::kF12}},
};

// With Num Lock off the keypad's digits are the cursor keys printed under them; with it on they
// type digits, which arrive as text.
constexpr KeyOfScancode kKeypadWithoutNumLock[] = {
    {SDL_SCANCODE_KP_7, {0, scan::kHome}},   {SDL_SCANCODE_KP_8, {0, scan::kUp}},
    {SDL_SCANCODE_KP_9, {0, scan::kPageUp}}, {SDL_SCANCODE_KP_4, {0, scan::kLeft}},
    {SDL_SCANCODE_KP_6, {0, scan::kRight}},  {SDL_SCANCODE_KP_1, {0, scan::kEnd}},
    {SDL_SCANCODE_KP_2, {0, scan::kDown}},   {SDL_SCANCODE_KP_3, {0, scan::kPageDown}},
    {SDL_SCANCODE_KP_0, {0, scan::kInsert}}, {SDL_SCANCODE_KP_PERIOD, {0, scan::kDelete}},
};

constexpr std::uint8_t kBackTabScan = 15;  // Shift-Tab: 0, then Tab's scan code

std::optional<PcKey> findKey(std::span<const KeyOfScancode> table, SDL_Scancode scancode) {
  for (const KeyOfScancode& entry : table) {
    if (entry.scancode == scancode) return entry.key;
  }
  return std::nullopt;
}

// Code points 128..255 of the PC character set, for reading accented letters and symbols back.
std::optional<std::uint8_t> codeForCodePoint(char32_t code_point) {
  if (code_point >= 0x20 && code_point < 0x7F) return static_cast<std::uint8_t>(code_point);
  static const std::array<char32_t, 128> kUpperHalf = [] {
    std::array<char32_t, 128> table{};
    for (std::size_t index = 0; index < table.size(); ++index) {
      table[index] = unicodeFor(static_cast<std::uint8_t>(128 + index));
    }
    return table;
  }();
  for (std::size_t index = 0; index < kUpperHalf.size(); ++index) {
    if (kUpperHalf[index] == code_point) return static_cast<std::uint8_t>(128 + index);
  }
  return std::nullopt;
}

// The next code point of `text` from `offset`, which moves past it; a malformed sequence gives
// none and moves past its first byte.
std::optional<char32_t> nextCodePoint(std::string_view text, std::size_t& offset) {
  const auto lead = static_cast<unsigned char>(text[offset++]);
  if (lead < 0x80) return lead;
  int continuation = 0;
  char32_t code_point = 0;
  if ((lead & 0xE0) == 0xC0) {
    continuation = 1;
    code_point = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    continuation = 2;
    code_point = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    continuation = 3;
    code_point = lead & 0x07;
  } else {
    return std::nullopt;
  }
  std::size_t at = offset;
  for (int index = 0; index < continuation; ++index, ++at) {
    if (at >= text.size()) return std::nullopt;
    const auto byte = static_cast<unsigned char>(text[at]);
    if ((byte & 0xC0) != 0x80) return std::nullopt;
    code_point = (code_point << 6) | (byte & 0x3FU);
  }
  offset = at;
  return code_point;
}

}  // namespace

InputEvent translateKeyPress(const SDL_Keysym& key) {
  const unsigned modifiers = key.mod;
  const bool ctrl = (modifiers & KMOD_CTRL) != 0;
  // Alt and AltGr (Mode) make other characters; only a plain Ctrl makes control codes.
  const bool ctrl_alone = ctrl && (modifiers & (KMOD_ALT | KMOD_MODE | KMOD_GUI)) == 0;

  if (ctrl && key.scancode == SDL_SCANCODE_PAUSE) return {.kind = InputKind::Interrupt};
  if (ctrl_alone && key.sym >= SDLK_a && key.sym <= SDLK_z) {
    // The code follows the layout's letter, the scan code the key's place, as on a PC.
    const auto code = static_cast<std::uint8_t>(key.sym - SDLK_a + 1);
    if (code == key::kCtrlC) return {.kind = InputKind::Interrupt};
    std::uint8_t scan = 0;
    if (key.scancode >= SDL_SCANCODE_A && key.scancode <= SDL_SCANCODE_Z) {
      scan = scanCodeForCharacter(static_cast<std::uint8_t>('a' + (key.scancode - SDL_SCANCODE_A)));
    }
    return {.kind = InputKind::Key, .key = {.character = code, .scan = scan}};
  }
  if (key.scancode == SDL_SCANCODE_TAB && (modifiers & KMOD_SHIFT) != 0) {
    return {.kind = InputKind::Key, .key = {.character = 0, .scan = kBackTabScan}};
  }
  if (auto found = findKey(kKeysWithoutText, key.scancode)) {
    return {.kind = InputKind::Key, .key = *found};
  }
  if ((modifiers & KMOD_NUM) == 0) {
    if (auto found = findKey(kKeypadWithoutNumLock, key.scancode)) {
      return {.kind = InputKind::Key, .key = *found};
    }
  }
  return {.kind = InputKind::None};
}

std::vector<PcKey> translateText(std::string_view utf8) {
  std::vector<PcKey> keys;
  for (std::size_t offset = 0; offset < utf8.size();) {
    const auto code_point = nextCodePoint(utf8, offset);
    if (!code_point) continue;
    const auto code = codeForCodePoint(*code_point);
    if (!code) continue;
    keys.push_back({.character = *code, .scan = scanCodeForCharacter(*code)});
  }
  return keys;
}

}  // namespace vesto
