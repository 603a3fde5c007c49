// Keys typed in the window as the PC keyboard gives them: SDL's key presses for the keys that type
// no character (Enter, the arrows, F1-F12, Ctrl with a letter, Ctrl-C and Ctrl-Break) and its text
// input for the characters, so that Shift and the keyboard's layout come out as the user sees them.
#pragma once

#include <SDL_keyboard.h>

#include <string_view>
#include <vector>

#include "platform/display/display.h"

namespace vesto {

// What one key press gives: a key, the interrupt (Ctrl-C, Ctrl-Break), or None for a key whose
// character comes with the text input that follows it, and for keys the PC has no code for.
InputEvent translateKeyPress(const SDL_Keysym& key);

// The keys that a piece of text input types, one for each character of the PC character set,
// with its US-layout scan code (0 above code 127); characters the PC cannot show are dropped.
std::vector<PcKey> translateText(std::string_view utf8);

}  // namespace vesto
