// The screen as terminal cells, with no I/O: each 8 x 8 cell becomes the character whose glyph it
// shows or the two-colour block symbol closest to it, and palette indices become terminal colours.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/screen/framebuffer.h"
#include "platform/screen/screen_vocabulary.h"
#include "platform/screen/text_screen.h"
#include "platform/terminal/terminal_traits.h"

namespace vesto {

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

// The full match. A cell of one colour is a blank. A cell whose pixels of one colour are exactly a
// glyph of the font (or its complement) is that character, in that colour, on the colour most of
// its other pixels have (the other way round for the complement): text stays text even where a
// third colour touches it. Any other cell is the block symbol and colour pair with the least
// squared colour error; but where the cell is stripes (all its rows alike, or all its columns) and
// that choice loses a line of one to three stripes between others, the line is kept, moved to
// the nearer edge of the cell. CellRenderer gives the same cells faster.
TermCell renderCell(const CellPixels& cell, const TerminalTraits& traits);
// The cell whose 64 pixels all hold `colour`; as everywhere, only its palette bits count.
TermCell oneColourCell(std::uint8_t colour, const TerminalTraits& traits);
// The pixels the cell at (row, column) is rendered from. Mostly its own; but where a cell holds a
// horizontal line under something of a third colour with one colour below it (a frame's bottom a
// pixel under the bottom of boxes), two colours cannot show both: what stands above the line
// then goes on to the cell's bottom, and the line becomes the top row of the cell below, where
// that cell is all of the colour under the line. So the cell drawn depends on the one above too.
CellPixels cellAsShown(const Framebuffer& pixels, int row, int column);
// What cellAsShown works out from the cells around each cell, for a whole screen at once: the
// lines the cells hand down, each cell's and each run's pixels read once.
struct LinesHandedDown {
  std::array<std::int8_t, kCellCount> handed;  // the row of the line a cell hands down, or -1
  std::array<bool, kCellCount> holds_line;     // the cell holds a line it would hand down
};
LinesHandedDown linesHandedDown(const Framebuffer& pixels);
// The same as cellAsShown, from the lines made for the whole screen.
CellPixels cellAsShown(const Framebuffer& pixels, int row, int column,
                       const LinesHandedDown& lines);
// Whether the cell holds a line it would hand down (whether it does depends on the cells beside
// it and below them): a run of such cells along a row moves its line whole or not at all.
bool mayHandLineDown(const Framebuffer& pixels, int row, int column);
// The cell rendered from cellAsShown.
TermCell renderPixelCell(const Framebuffer& pixels, int row, int column,
                         const TerminalTraits& traits);
// The start mode's characters: colour 7, the text screen's usual colour, and its black
// background are the terminal's own colours, so the text sits on the terminal as it was.
TermCell renderTextCell(const TextCell& cell);
CellGrid textScreenCells(const TextScreen& screen);

// The SGR parameters ("38;2;170;85;0", "93") that give a foreground or background colour.
std::string colourParameters(std::uint8_t colour, bool background, const TerminalTraits& traits);
// The console's background has only the eight dark colours (its ninth bit means blinking).
bool allowedBackground(std::uint8_t colour, const TerminalTraits& traits);

}  // namespace vesto
