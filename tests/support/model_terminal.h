// A terminal for tests: the bytes the terminal display writes, played onto a grid of cells as a
// terminal with automatic wrap off shows them, so that a test reads what a person would see (the
// symbol and its two colours in every cell), and whether two cells look alike pixel for pixel.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/screen/framebuffer.h"
#include "platform/terminal/terminal_cells.h"

namespace vesto::testing {

class ModelTerminal {
 public:
  // `traits` says which sequences it plays, how it erases (in the colour in force, or in its own)
  // and what REP repeats.
  ModelTerminal(int columns, int rows, const TerminalTraits& traits);

  // Plays the bytes. Anything it cannot take is noted in problems(): a sequence it does not know,
  // one of the sequences that save bytes where `traits` does not give it, a colour that is no
  // palette colour, a REP the terminal would not obey, a line feed or an index at the bottom, a
  // reverse index at the top (which would scroll).
  void play(std::string_view bytes);
  const std::vector<std::string>& problems() const { return problems_; }

  // 0-based. Colours are palette indices or kTerminalColour; a blank is {' ', b, b}.
  const TermCell& at(int row, int column) const;
  int columns() const { return columns_; }
  int cursorRow() const { return row_; }
  int cursorColumn() const { return column_; }
  int rows() const { return rows_; }

 private:
  void print(char32_t symbol);
  void control(char final_byte, const std::string& parameters, bool private_mode);
  void sgr(const std::vector<int>& numbers);
  void blank(int row, int first, int last);
  void problem(std::string text) { problems_.push_back(std::move(text)); }

  int columns_, rows_;
  TerminalTraits traits_;
  std::vector<TermCell> cells_;
  int row_ = 0, column_ = 0;
  std::uint8_t foreground_ = kTerminalColour, background_ = kTerminalColour;
  bool bold_ = false;
  std::optional<char32_t> last_printed_;  // what REP would repeat
  std::string pending_;                   // a sequence or character cut off at the end of a call
  std::vector<std::string> problems_;
};

// The 8 x 8 picture a block symbol draws (bit 63 - (row * 8 + column) in its foreground), from
// the symbols' Unicode definitions; none for anything else.
std::optional<std::uint64_t> blockShape(char32_t symbol);
// The same for block symbols, and for any other character of the font its glyph (the light
// box-drawing lines among them); none for a character the font lacks.
std::optional<std::uint64_t> symbolShape(char32_t symbol);

// Whether two cells look the same: each of their 64 pixels in the same colour for block symbols
// and blanks, the same character in the same colours for anything else.
bool sameLook(const TermCell& a, const TermCell& b);

// The cells the terminal renderer makes of a screen, and the 640 x 200 picture cells show: block
// symbols by their shapes, characters by the font's glyphs (the terminal's own colours as black).
CellGrid terminalCells(const Framebuffer& screen, const TerminalTraits& traits);
Framebuffer pictureOf(const CellGrid& cells);

// "'A' 14/0", for messages.
std::string describeCell(const TermCell& cell);

}  // namespace vesto::testing
