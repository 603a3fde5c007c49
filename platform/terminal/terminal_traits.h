// What the terminal in use can show and how it erases, as its environment tells: its colours, the
// block symbols its font or renderer draws, and whether erasing paints the background colour.
#pragma once

#include <functional>

namespace vesto {

enum class ColourDepth { Ansi16, TrueColour };
// Which characters REP (terminfo's rep) repeats: tmux repeats only the ASCII ones.
enum class Repeats { None, AsciiOnly, Any };

struct TerminalTraits {
  ColourDepth colours = ColourDepth::Ansi16;
  bool sextants = false;       // the 2 x 3 block symbols of Unicode 13
  bool quadrants = true;       // the 2 x 2 block symbols
  bool linux_console = false;  // only its font's blocks and shades, 8 background colours
  // Erasing (EL, ECH, ED) leaves cells in the background colour in force, not the terminal's own
  // (what terminfo calls bce).
  bool colour_erase = true;
  // REP repeats the character just written.
  Repeats repeats = Repeats::Any;
  bool operator==(const TerminalTraits&) const = default;
};

// TERM=linux is the Linux console; COLORTERM=truecolor or 24bit gives the exact palette (never on
// the console, which only approximates it); sextants only where the terminal is known to draw them;
// erasing in colour and repeating a character only where the terminal is known to do so (xterm and
// the terminals that call themselves xterm, tmux, and the others named in the lists).
TerminalTraits traitsFromEnvironment(const std::function<const char*(const char*)>& lookup);

}  // namespace vesto
