// What the terminal in use can show and which sequences it plays, as its environment tells: its
// colours, the block symbols its font or renderer draws, and the sequences that save bytes.
#pragma once

#include <functional>
#include <vector>

namespace vesto {

enum class ColourDepth { Ansi16, TrueColour };
// Which characters REP (CSI n b) repeats: tmux repeats only the ASCII ones.
enum class Repeats { None, AsciiOnly, Any };

// The sequences that save bytes. Each is sent only where the terminal in front (a multiplexer,
// where there is one) is known to play it exactly; the default, none of them, is the plainest
// stream: cursor moves (CUP, CUU/CUD, CUF/CUB, CHA), SGR colours and characters.
struct TerminalSequences {
  bool erase_cells = false;        // ECH and EL erase cells, to the terminal's own background
  bool erase_in_colour = false;    // erasing (ECH, EL, ED) leaves the background in force (bce)
  Repeats repeats = Repeats::None;  // REP repeats the character just written
  bool index_rows = false;         // IND and RI move the cursor a row down or up
  // VT, one byte, moves the cursor a row down as a line feed does (the tty passes it as it is,
  // where it turns a line feed into CR LF), the column kept.
  bool vertical_tabs = false;
  bool backspaces = false;         // BS moves the cursor a column left
  bool synchronized_output = false;  // mode 2026 holds a frame back until it is whole
  bool operator==(const TerminalSequences&) const = default;
};

struct TerminalTraits {
  ColourDepth colours = ColourDepth::Ansi16;
  bool sextants = false;       // the 2 x 3 block symbols of Unicode 13
  bool quadrants = true;       // the 2 x 2 block symbols
  bool linux_console = false;  // only its font's blocks and shades, 8 background colours
  // The block symbols are the font's glyphs, which may reach a fraction of a pixel over the
  // cell's side; the terminal draws a run of cells of the same colours as one, unclipped between
  // them. A blank of a palette colour is then written in a foreground of its own (its
  // background), so that it never shares a run with a symbol beside it.
  bool font_blocks = false;
  TerminalSequences sequences{};
  bool operator==(const TerminalTraits&) const = default;
};

// The terminals known by their sequences (terminal_traits.cpp lists what each plays, and why).
enum class FrontTerminal {
  Tmux, GnuScreen, LinuxConsole, Xterm, Vte, Konsole, Kitty, Foot, WezTerm, Alacritty,
  RxvtUnicode, St, Mlterm
};
// The terminals that may be the one playing the bytes: the multiplexer where TMUX or STY says
// there is one (whatever TERM says), else the one TERM names where only that one gives the name,
// else those whose own variables are set. None: a terminal not known.
std::vector<FrontTerminal> frontTerminals(const std::function<const char*(const char*)>& lookup);
TerminalSequences sequencesOf(FrontTerminal terminal);
// The sequences every one of `terminals` plays (none where there is no terminal).
TerminalSequences commonSequences(const std::vector<FrontTerminal>& terminals);

// TERM=linux is the Linux console; COLORTERM=truecolor or 24bit gives the exact palette (never on
// the console, which only approximates it); sextants only where the terminal is known to draw
// them; block symbols from the font where a terminal in front is known to take them from it (st,
// mlterm, xterm, whose font nobody here can tell) or no terminal is known; the sequences of the
// terminal in front.
TerminalTraits traitsFromEnvironment(const std::function<const char*(const char*)>& lookup);

}  // namespace vesto
