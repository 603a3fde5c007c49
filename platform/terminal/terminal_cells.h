// The screen as terminal cells, with no I/O: each 8 x 8 cell becomes the character whose glyph it
// shows or the two-colour block symbol closest to it, palette indices become terminal colours,
// and CellEncoder writes cells as the fewest bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "common/screen.h"
#include "platform/screen/framebuffer.h"
#include "platform/screen/text_screen.h"

namespace vesto {

enum class ColourDepth { Ansi16, TrueColour };

// What the terminal in use can show, as its environment tells.
struct TerminalTraits {
  ColourDepth colours = ColourDepth::Ansi16;
  bool sextants = false;       // the 2 x 3 block symbols of Unicode 13
  bool quadrants = true;       // the 2 x 2 block symbols
  bool linux_console = false;  // only its font's blocks and shades, 8 background colours
  bool operator==(const TerminalTraits&) const = default;
};

// TERM=linux is the Linux console; COLORTERM=truecolor or 24bit gives the exact palette (never on
// the console, which only approximates it); sextants only where the terminal is known to draw them.
TerminalTraits traitsFromEnvironment(const std::function<const char*(const char*)>& lookup);

// A colour that is the terminal's own (its default foreground or background), not a palette index.
inline constexpr std::uint8_t kTerminalColour = 0xFF;

// One terminal cell. A space shows only its background and a full block only its foreground;
// the other colour of such a cell is kept equal so that equal-looking cells compare equal.
struct TermCell {
  char32_t symbol = U' ';
  std::uint8_t foreground = kTerminalColour;
  std::uint8_t background = kTerminalColour;
  bool operator==(const TermCell&) const = default;
};

inline constexpr std::size_t kCellCount = static_cast<std::size_t>(kTextRows * kTextColumns);
using CellGrid = std::array<TermCell, kCellCount>;

inline std::size_t cellIndexOf(int row, int column) {  // 0-based
  return static_cast<std::size_t>(row * kTextColumns + column);
}

// The 64 pixels of one cell of the graphics screen, row by row from the top, each row from the
// left; aligned so that a row reads as one 64-bit word.
struct CellPixels {
  alignas(std::uint64_t) std::array<std::uint8_t, kCellSize * kCellSize> colours{};
  bool operator==(const CellPixels&) const = default;
};
// The cell at 0-based (row, column) of the graphics screen.
CellPixels cellPixelsAt(const Framebuffer& pixels, int row, int column);

// The full match: a cell of one colour, else an exact glyph, else the closest block symbol.
// CellRenderer gives the same cells faster.
TermCell renderCell(const CellPixels& cell, const TerminalTraits& traits);
// The cell whose 64 pixels all hold `colour`; as everywhere, only its palette bits count.
TermCell oneColourCell(std::uint8_t colour, const TerminalTraits& traits);
TermCell renderPixelCell(const Framebuffer& pixels, int row, int column,
                         const TerminalTraits& traits);
// The start mode's characters: colour 7, the text screen's usual colour, and its black
// background are the terminal's own colours, so the text sits on the terminal as it was.
TermCell renderTextCell(const TextCell& cell);
CellGrid textScreenCells(const TextScreen& screen);

// The SGR parameters ("38;2;170;85;0", "93") that give a foreground or background colour.
std::string colourParameters(std::uint8_t colour, bool background, const TerminalTraits& traits);

// Appends the bytes that draw cells: cursor moves and colour changes only where needed. The
// colours last sent are remembered across calls, as the terminal keeps them.
class CellEncoder {
 public:
  explicit CellEncoder(const TerminalTraits& traits) : traits_(traits) {}

  void moveTo(std::string& out, int row, int column) const;  // 0-based
  void put(std::string& out, const TermCell& cell);
  // After SGR 0 (or any unknown state): the next cell sends both its colours.
  void resetColours(std::string& out);
  void forgetColours() { colours_known_ = false; }

 private:
  TerminalTraits traits_;
  bool colours_known_ = false;
  std::uint8_t foreground_ = kTerminalColour;
  std::uint8_t background_ = kTerminalColour;
};

}  // namespace vesto
