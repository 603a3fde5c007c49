// The bytes that write terminal cells: colour changes only where needed, each block symbol in
// whichever of its two forms (itself, or its complement with the colours swapped) costs fewer,
// the one leaving more of the cell to the background on a tie, cells of one colour as blanks,
// the shortest cursor move from where the cursor stands, and blanks made by erasing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/terminal/terminal_cells.h"

namespace vesto {

// Appends to a caller's buffer and remembers what the terminal will then hold (the colours in
// force and the cursor's place) across calls, as the terminal keeps them. Rows and columns are the
// terminal's, 0-based. Whoever writes anything else to the terminal calls forgetState().
struct ColourCodes;

class CellEncoder {
 public:
  explicit CellEncoder(const TerminalTraits& traits);

  // One way of writing a cell: the symbol and the colours it is written in.
  struct Form {
    char32_t symbol;
    std::uint8_t foreground, background;
    std::optional<std::uint8_t> shownForeground() const;
    std::optional<std::uint8_t> shownBackground() const;
  };
  static constexpr int kMostForms = 2;
  // The forms that show what `cell` shows and may be written: a block symbol and its complement
  // with the colours swapped, the one that covers less of the cell first (the complement alone
  // where the symbol covers seven eighths of it); a cell of one colour as the blank of that
  // colour (a full block only where that colour cannot be a background). The count of them.
  int alikeForms(const TermCell& cell, Form (&forms)[kMostForms]) const;
  // `count` cells of one form in a row, repeated (REP) where the terminal does so and that is
  // shorter; the cursor moves on past them.
  void putForm(std::string& out, const Form& form, int count);
  std::size_t putFormCost(const Form& form, int count) const;

  // What the terminal holds after each of those, without the bytes: for weighing ways of writing
  // before one is chosen. (Each leaves the encoder as the call it stands for would.)
  void assumePut(const Form& form, int count);
  void assumeMoved(int row, int column);
  void assumeErased(std::uint8_t background);  // eraseCells, eraseToLineEnd

  // The same colours in force and the cursor at the same place: whatever is written next costs
  // the same on both.
  bool sameState(const CellEncoder& other) const {
    return foreground_ == other.foreground_ && background_ == other.background_ &&
           cursor_row_ == other.cursor_row_ && cursor_column_ == other.cursor_column_ &&
           printed_ == other.printed_;
  }

  // The terminal's width in columns (0: unknown). On its last column the cursor, with automatic
  // wrap off, stays where it is; elsewhere it moves on after a character.
  void setTerminalColumns(int columns) { terminal_columns_ = columns; }

  // The cheapest of the absolute move and, where the cursor's place is known, the relative ones
  // (CSI moves, index controls a row up or down, backspaces).
  void moveTo(std::string& out, int row, int column);
  std::size_t moveCost(int row, int column) const;

  // The cell at the cursor; the cursor moves one column on. `next`, the cell to be written after
  // it, if any, weighs in the choice of its form.
  void put(std::string& out, const TermCell& cell, const TermCell* next = nullptr);
  // `count` of the same cell in a row: written once and repeated (REP) where that is shorter.
  void putRepeated(std::string& out, const TermCell& cell, int count,
                   const TermCell* next = nullptr);

  // Blanks of `background` made by erasing, which only a terminal that erases in colour does for
  // a palette colour; the terminal's own background every terminal erases to.
  bool canErase(std::uint8_t background) const;
  // `count` cells from the cursor (ECH); the cursor stays.
  void eraseCells(std::string& out, int count, std::uint8_t background);
  std::size_t eraseCellsCost(int count, std::uint8_t background) const;
  // From the cursor to the end of the terminal's line (EL); the cursor stays.
  void eraseToLineEnd(std::string& out, std::uint8_t background);
  std::size_t eraseToLineEndCost(std::uint8_t background) const;
  // The whole screen (ED); the cursor's place is then unknown.
  void eraseScreen(std::string& out, std::uint8_t background);

  // The bytes of the colour change a cell showing these colours needs (none: a colour it does not
  // show).
  std::size_t colourChangeCost(std::optional<std::uint8_t> foreground,
                               std::optional<std::uint8_t> background) const;
  // SGR 0: both colours become the terminal's own.
  void resetColours(std::string& out);
  // Someone else wrote to the terminal: the colours in force and the cursor's place are unknown.
  void forgetState();

 private:
  struct Move {
    // The column's move; the row, where it changes, is relative: by CSI, or by index controls
    // or VTs.
    enum Kind { None, Absolute, ToColumn, Relative, Backspaces } kind;
    std::size_t length;
    bool rows_by_index = false;
  };
  static const ColourCodes& codesFor(const TerminalTraits& traits);
  Move shortestMove(int row, int column) const;
  void changeColours(std::string& out, std::optional<std::uint8_t> foreground,
                     std::optional<std::uint8_t> background);
  // The cell itself and, where its symbol has a complement, the complement with swapped colours.
  int formsOf(const TermCell& cell, Form (&forms)[2]) const;
  bool repeatsShorter(char32_t symbol, int count) const;
  std::size_t formCost(const Form& form) const;
  // The colours a form is written in: those it shows, and a blank's foreground (its background,
  // where that is a palette colour: the terminal's own stand behind text) where the terminal
  // draws block symbols from its font; and the foreground erasing is done in.
  std::optional<std::uint8_t> writtenForeground(const Form& form) const;
  std::optional<std::uint8_t> erasedForeground(std::uint8_t background) const;
  void advance(int columns);
  // Where the terminal draws the characters of one print as one run (font_blocks), no symbol
  // shares a print with a character beside it: a NUL, which terminals discard, parts them. What
  // the bytes so far end with, and whether `symbol` printed next must be parted from it.
  enum class Printed : std::uint8_t { Other, Blank, Symbol };
  bool partedFromLast(char32_t symbol) const;
  void print(std::string& out, char32_t symbol);
  void notePrinted(char32_t symbol);
  // A symbol written again after itself, not repeated.
  std::size_t againCost(char32_t symbol) const;
  // Bytes other than characters were written.
  void printedOther() { printed_ = Printed::Other; }

  TerminalTraits traits_;
  const ColourCodes* codes_;
  int terminal_columns_ = 0;
  std::optional<std::uint8_t> foreground_;  // none: unknown
  std::optional<std::uint8_t> background_;
  std::optional<int> cursor_row_;
  std::optional<int> cursor_column_;
  Printed printed_ = Printed::Other;
};

}  // namespace vesto
