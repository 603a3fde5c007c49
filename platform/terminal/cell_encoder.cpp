// Terminal cells as bytes: SGR colour changes, UTF-8 symbols, CSI cursor moves, erasures and
// repeats, each chosen by its length from what the terminal holds already. Lengths are counted
// before anything is built, as presents weigh many choices.
#include "platform/terminal/cell_encoder.h"

#include <algorithm>
#include <array>

#include "platform/terminal/block_symbols.h"

namespace vesto {
namespace {

// Splits the code point into six-bit groups from the low end, one to each continuation byte, and
// puts what is left in the lead byte. U+2580 takes the three-byte branch: 0x2580 >> 12 is 2,
// giving E2, then 96 and 80.
void appendUtf8(std::string& out, char32_t symbol) {
  const auto point = static_cast<std::uint32_t>(symbol);
  auto byte = [](std::uint32_t bits) {
    return static_cast<char>(static_cast<unsigned char>(bits));
  };
  if (point < 0x80) {
    out += byte(point);
  } else if (point < 0x800) {
    out += byte(0xC0 | (point >> 6));
    out += byte(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    out += byte(0xE0 | (point >> 12));
    out += byte(0x80 | ((point >> 6) & 0x3F));
    out += byte(0x80 | (point & 0x3F));
  } else {
    out += byte(0xF0 | (point >> 18));
    out += byte(0x80 | ((point >> 12) & 0x3F));
    out += byte(0x80 | ((point >> 6) & 0x3F));
    out += byte(0x80 | (point & 0x3F));
  }
}

// The bounds must stay those of appendUtf8, since every cost that includes a symbol relies on this
// length being what is then appended.
std::size_t utf8Length(char32_t symbol) {
  const auto point = static_cast<std::uint32_t>(symbol);
  return point < 0x80 ? 1 : point < 0x800 ? 2 : point < 0x10000 ? 3 : 4;
}

// Decimal digits of a number that is not negative: 0 and 9 give 1, 10 gives 2, 250 gives 3.
std::size_t digits(int number) {
  std::size_t count = 1;
  for (; number >= 10; number /= 10) ++count;
  return count;
}

// CSI with one count, the count left out where it is 1, the default.
std::size_t csiLength(int count) { return 3 + (count == 1 ? 0 : digits(count)); }

// Must leave the count out in exactly the case csiLength does, or the costs compared no longer
// match the bytes written. Down one row is ESC [ B, down twelve is ESC [ 12 B.
void appendCsi(std::string& out, int count, char final_byte) {
  out += "\x1b[";
  if (count != 1) out += std::to_string(count);
  out += final_byte;
}

// The terminal's own colour is tested before masking, as the mask would otherwise fold it onto one
// of the sixteen palette entries.
std::size_t codeIndex(std::uint8_t colour) {
  return colour == kTerminalColour ? 16 : static_cast<std::size_t>(colour & 0x0FU);
}

}  // namespace

// The SGR parameters of every colour on one kind of terminal, made once; index 16 is the
// terminal's own colour.
struct ColourCodes {
  std::array<std::string, 17> foreground, background;
};

namespace {

ColourCodes makeCodes(const TerminalTraits& traits) {
  ColourCodes codes;
  for (int index = 0; index <= 16; ++index) {
    const auto colour = index == 16 ? kTerminalColour : static_cast<std::uint8_t>(index);
    codes.foreground[static_cast<std::size_t>(index)] = colourParameters(colour, false, traits);
    codes.background[static_cast<std::size_t>(index)] = colourParameters(colour, true, traits);
  }
  return codes;
}

}  // namespace

// Each table is built on the first call that needs it and lives until the program ends, so
// encoders can hold a plain pointer to it and their copies share it. The console test comes first
// and so wins over the colour depth.
const ColourCodes& CellEncoder::codesFor(const TerminalTraits& traits) {
  if (traits.linux_console) {
    static const ColourCodes console = makeCodes({.linux_console = true});
    return console;
  }
  if (traits.colours == ColourDepth::TrueColour) {
    static const ColourCodes true_colour = makeCodes({.colours = ColourDepth::TrueColour});
    return true_colour;
  }
  static const ColourCodes ansi = makeCodes({});
  return ansi;
}

CellEncoder::CellEncoder(const TerminalTraits& traits)
    : traits_(traits), codes_(&codesFor(traits)) {}

// ---- Cursor ----------------------------------------------------------------------------------

CellEncoder::Move CellEncoder::shortestMove(int row, int column) const {
  if (cursor_row_ == row && cursor_column_ == column) return {Move::None, 0};
  std::size_t absolute = 3;
  if (row != 0 || column != 0) absolute += digits(row + 1);
  if (column != 0) absolute += 1 + digits(column + 1);
  Move best{Move::Absolute, absolute};
  if (!cursor_row_) return best;
  // Rows by CUU or CUD, or, where the terminal has them, by one index (IND, RI: two bytes) or
  // one VT (a byte, downwards) a row, which scroll only at the screen's edge, beyond which no
  // cell is ever asked for.
  const int rows = row - *cursor_row_;
  const int row_count = rows > 0 ? rows : -rows;
  std::size_t vertical = rows == 0 ? 0 : csiLength(row_count);
  bool by_index = false;
  const std::size_t index_length = rows > 0 && traits_.sequences.vertical_tabs ? 1 : 2;
  if (rows != 0 && (traits_.sequences.index_rows || index_length == 1) &&
      index_length * static_cast<std::size_t>(row_count) < vertical) {
    vertical = index_length * static_cast<std::size_t>(row_count);
    by_index = true;
  }
  // Columns by CHA, CUF or CUB, or leftwards by backspaces, a byte each, where the terminal's
  // are known.
  std::size_t horizontal = csiLength(column + 1);
  Move::Kind kind = Move::ToColumn;
  if (cursor_column_) {
    const int columns = column - *cursor_column_;
    const std::size_t relative = columns == 0 ? 0 : csiLength(columns > 0 ? columns : -columns);
    if (relative < horizontal) {
      horizontal = relative;
      kind = Move::Relative;
    }
    if (columns < 0 && traits_.sequences.backspaces &&
        static_cast<std::size_t>(-columns) < horizontal) {
      horizontal = static_cast<std::size_t>(-columns);
      kind = Move::Backspaces;
    }
  }
  if (vertical + horizontal < best.length) best = {kind, vertical + horizontal, by_index};
  return best;
}

void CellEncoder::moveTo(std::string& out, int row, int column) {
  const Move move = shortestMove(row, column);
  if (move.kind != Move::None) printedOther();
  if (move.kind == Move::Absolute) {
    out += "\x1b[";
    if (row != 0 || column != 0) out += std::to_string(row + 1);
    if (column != 0) {
      out += ';';
      out += std::to_string(column + 1);
    }
    out += 'H';
  } else if (move.kind != Move::None) {
    const int rows = row - *cursor_row_;
    if (move.rows_by_index) {
      const char* const down = traits_.sequences.vertical_tabs ? "\v" : "\x1b" "D";
      for (int step = 0; step < (rows > 0 ? rows : -rows); ++step) {
        out += rows > 0 ? down : "\x1b" "M";
      }
    } else if (rows != 0) {
      appendCsi(out, rows > 0 ? rows : -rows, rows > 0 ? 'B' : 'A');
    }
    const int columns = cursor_column_ ? column - *cursor_column_ : 0;
    if (move.kind == Move::ToColumn) {
      appendCsi(out, column + 1, 'G');
    } else if (move.kind == Move::Backspaces) {
      out.append(static_cast<std::size_t>(-columns), '\b');
    } else if (columns != 0) {
      appendCsi(out, columns > 0 ? columns : -columns, columns > 0 ? 'C' : 'D');
    }
  }
  cursor_row_ = row;
  cursor_column_ = column;
}

std::size_t CellEncoder::moveCost(int row, int column) const {
  return shortestMove(row, column).length;
}

// Reaching the width makes the column unknown but keeps the row, so the next move may still go by
// rows and then set its column by CHA. At a width of 80, one step from column 78 gives 79; one
// more forgets the column.
void CellEncoder::advance(int columns) {
  if (!cursor_column_) return;
  // With automatic wrap off the cursor stays on the last column; where the terminal's width is
  // unknown, the cells' own right edge may be it.
  const int width = terminal_columns_ > 0 ? terminal_columns_ : kTextColumns;
  if (*cursor_column_ + columns < width) {
    *cursor_column_ += columns;
  } else {
    cursor_column_.reset();
  }
}

// ---- Colours ---------------------------------------------------------------------------------

std::size_t CellEncoder::colourChangeCost(std::optional<std::uint8_t> foreground,
                                          std::optional<std::uint8_t> background) const {
  // A colour not asked for needs no change, while one in force but unknown differs from any asked
  // for and is therefore set.
  const bool set_foreground = foreground && foreground_ != foreground;
  const bool set_background = background && background_ != background;
  if (!set_foreground && !set_background) return 0;
  // ESC, [ and m, plus a semicolon when both colours change: two parameters of two bytes each
  // would make 8 in all, against 10 as two sequences.
  std::size_t length = 3;
  if (set_foreground) length += codes_->foreground[codeIndex(*foreground)].size();
  if (set_background) length += codes_->background[codeIndex(*background)].size();
  if (set_foreground && set_background) ++length;
  return length;
}

void CellEncoder::changeColours(std::string& out, std::optional<std::uint8_t> foreground,
                                std::optional<std::uint8_t> background) {
  const bool set_foreground = foreground && foreground_ != foreground;
  const bool set_background = background && background_ != background;
  if (!set_foreground && !set_background) return;
  printedOther();
  out += "\x1b[";
  if (set_foreground) out += codes_->foreground[codeIndex(*foreground)];
  if (set_foreground && set_background) out += ';';
  if (set_background) out += codes_->background[codeIndex(*background)];
  out += 'm';
  if (foreground) foreground_ = foreground;
  if (background) background_ = background;
}

void CellEncoder::resetColours(std::string& out) {
  out += "\x1b[0m";
  printedOther();
  foreground_ = kTerminalColour;
  background_ = kTerminalColour;
}

void CellEncoder::forgetState() {
  foreground_.reset();
  background_.reset();
  cursor_row_.reset();
  cursor_column_.reset();
  printedOther();
}

// ---- Cells -----------------------------------------------------------------------------------

// A space shows only its background, a full block only its foreground.
std::optional<std::uint8_t> CellEncoder::Form::shownForeground() const {
  return symbol != U' ' ? std::optional(foreground) : std::nullopt;
}
std::optional<std::uint8_t> CellEncoder::Form::shownBackground() const {
  return symbol != kFullBlock ? std::optional(background) : std::nullopt;
}

std::optional<std::uint8_t> CellEncoder::writtenForeground(const Form& form) const {
  if (form.symbol == U' ' && form.background != kTerminalColour && traits_.font_blocks) {
    return form.background;
  }
  return form.shownForeground();
}

int CellEncoder::formsOf(const TermCell& cell, Form (&forms)[2]) const {
  forms[0] = {cell.symbol, cell.foreground, cell.background};
  // The terminal's own colours are two colours, not one: they never swap.
  if (cell.symbol < 0x2580 || cell.foreground == kTerminalColour ||
      cell.background == kTerminalColour || !allowedBackground(cell.foreground, traits_)) {
    return 1;
  }
  const auto swapped = swappedSymbol(cell.symbol, traits_);
  if (!swapped) return 1;
  // The one whose symbol covers less of the cell comes first, which a tie in bytes then keeps: the
  // rest is background, which every terminal paints to the cell's edges, where a font's block
  // may stop short of them. A symbol that leaves the background an eighth of the cell or less
  // (seven eighths, the sides of frames) is never written where its complement can be: its
  // font's gaps would stripe the area it fills.
  const Form complement{*swapped, cell.background, cell.foreground};
  const int own = litPixels(cell.symbol), other = litPixels(*swapped);
  constexpr int kMostExposed = 56;  // of 64 pixels
  if (other < own) {
    forms[1] = forms[0];
    forms[0] = complement;
  } else {
    forms[1] = complement;
  }
  return std::max(own, other) >= kMostExposed ? 1 : 2;
}

bool CellEncoder::partedFromLast(char32_t symbol) const {
  return traits_.font_blocks && printed_ != Printed::Other &&
         (printed_ == Printed::Symbol || symbol != U' ');
}

void CellEncoder::print(std::string& out, char32_t symbol) {
  if (partedFromLast(symbol)) out += '\0';
  appendUtf8(out, symbol);
  notePrinted(symbol);
}

void CellEncoder::notePrinted(char32_t symbol) {
  if (traits_.font_blocks) printed_ = symbol == U' ' ? Printed::Blank : Printed::Symbol;
}

std::size_t CellEncoder::formCost(const Form& form) const {
  const std::size_t colours = colourChangeCost(writtenForeground(form), form.shownBackground());
  const bool parted = colours == 0 && partedFromLast(form.symbol);
  return colours + (parted ? 1 : 0) + utf8Length(form.symbol);
}

std::size_t CellEncoder::againCost(char32_t symbol) const {
  const bool parted = traits_.font_blocks && symbol != U' ';
  return utf8Length(symbol) + (parted ? 1 : 0);
}

void CellEncoder::put(std::string& out, const TermCell& cell, const TermCell* next) {
  Form forms[kMostForms];
  Form chosen{};
  if (alikeForms(cell, forms) == 2) {
    // Each form with the cheapest form of the next cell after it.
    auto cost = [&](const Form& form) {
      std::size_t bytes = formCost(form);
      if (next != nullptr) {
        CellEncoder after = *this;
        after.assumePut(form, 1);
        Form next_forms[kMostForms];
        std::size_t least = SIZE_MAX;
        const int next_count = after.alikeForms(*next, next_forms);
        for (int form_index = 0; form_index < next_count; ++form_index) {
          least = std::min(least, after.formCost(next_forms[form_index]));
        }
        bytes += least;
      }
      return bytes;
    };
    chosen = cost(forms[1]) < cost(forms[0]) ? forms[1] : forms[0];
  } else {
    chosen = forms[0];
  }
  changeColours(out, writtenForeground(chosen), chosen.shownBackground());
  print(out, chosen.symbol);
  advance(1);
}

bool CellEncoder::repeatsShorter(char32_t symbol, int count) const {
  // REP repeats the character just written, which is why nothing else may come between.
  // A terminal that draws a print as one run may draw the repeated symbols as one too.
  if (traits_.font_blocks && symbol != U' ') return false;
  const Repeats repeats = traits_.sequences.repeats;
  const bool can_repeat =
      repeats == Repeats::Any || (repeats == Repeats::AsciiOnly && symbol < 0x80);
  return can_repeat &&
         csiLength(count - 1) < static_cast<std::size_t>(count - 1) * utf8Length(symbol);
}

void CellEncoder::putRepeated(std::string& out, const TermCell& cell, int count,
                              const TermCell* next) {
  put(out, cell, count > 1 ? &cell : next);
  if (count <= 1) return;
  if (repeatsShorter(cell.symbol, count)) {
    appendCsi(out, count - 1, 'b');
    printedOther();
    advance(count - 1);
    return;
  }
  for (int again = 1; again < count; ++again) put(out, cell, again + 1 < count ? &cell : next);
}

int CellEncoder::alikeForms(const TermCell& cell, Form (&forms)[kMostForms]) const {
  // A cell of one palette colour is a blank on that colour, in which no font can leave a gap; a
  // full block only where the colour cannot be a background (the console's bright ones). The
  // terminal's own colours are two colours, never one.
  const bool one_colour = (cell.symbol == U' ' || cell.symbol == kFullBlock) &&
                          cell.foreground == cell.background && cell.background != kTerminalColour;
  if (!one_colour) return formsOf(cell, forms);
  const std::uint8_t colour = cell.background;
  forms[0] = {allowedBackground(colour, traits_) ? U' ' : kFullBlock, colour, colour};
  return 1;
}

std::size_t CellEncoder::putFormCost(const Form& form, int count) const {
  std::size_t bytes = formCost(form);
  if (count > 1) {
    bytes += repeatsShorter(form.symbol, count)
                 ? csiLength(count - 1)
                 : static_cast<std::size_t>(count - 1) * againCost(form.symbol);
  }
  return bytes;
}

void CellEncoder::assumePut(const Form& form, int count) {
  if (auto shown = writtenForeground(form)) foreground_ = shown;
  if (auto shown = form.shownBackground()) background_ = shown;
  if (count > 1 && repeatsShorter(form.symbol, count)) {
    printedOther();
  } else {
    notePrinted(form.symbol);
  }
  advance(count);
}

void CellEncoder::assumeMoved(int row, int column) {
  if (shortestMove(row, column).kind != Move::None) printedOther();
  cursor_row_ = row;
  cursor_column_ = column;
}

void CellEncoder::assumeErased(std::uint8_t background) {
  if (auto foreground = erasedForeground(background)) foreground_ = foreground;
  background_ = background;
  printedOther();
}

void CellEncoder::putForm(std::string& out, const Form& form, int count) {
  changeColours(out, writtenForeground(form), form.shownBackground());
  print(out, form.symbol);
  advance(1);
  if (count <= 1) return;
  if (repeatsShorter(form.symbol, count)) {
    appendCsi(out, count - 1, 'b');
    printedOther();
  } else {
    for (int again = 1; again < count; ++again) print(out, form.symbol);
  }
  advance(count - 1);
}

// ---- Erasing ---------------------------------------------------------------------------------

std::optional<std::uint8_t> CellEncoder::erasedForeground(std::uint8_t background) const {
  return traits_.font_blocks && background != kTerminalColour ? std::optional(background)
                                                                : std::nullopt;
}

bool CellEncoder::canErase(std::uint8_t background) const {
  const TerminalSequences& sequences = traits_.sequences;
  return sequences.erase_cells &&
         (background == kTerminalColour ||
          (sequences.erase_in_colour && allowedBackground(background, traits_)));
}

// Erased cells take the foreground in force as well: where blanks are written in their own
// foreground, so are erased ones.
void CellEncoder::eraseCells(std::string& out, int count, std::uint8_t background) {
  changeColours(out, erasedForeground(background), background);
  appendCsi(out, count, 'X');
  printedOther();
}

std::size_t CellEncoder::eraseCellsCost(int count, std::uint8_t background) const {
  return colourChangeCost(erasedForeground(background), background) + csiLength(count);
}

void CellEncoder::eraseToLineEnd(std::string& out, std::uint8_t background) {
  changeColours(out, erasedForeground(background), background);
  out += "\x1b[K";
  printedOther();
}

std::size_t CellEncoder::eraseToLineEndCost(std::uint8_t background) const {
  return colourChangeCost(erasedForeground(background), background) + 3;
}

void CellEncoder::eraseScreen(std::string& out, std::uint8_t background) {
  // SGR 0 first, in the same sequence: no attribute of an earlier program is left in force.
  out += "\x1b[0";
  const auto foreground = erasedForeground(background).value_or(kTerminalColour);
  if (foreground != kTerminalColour) {
    out += ';';
    out += codes_->foreground[codeIndex(foreground)];
  }
  if (background != kTerminalColour) {
    out += ';';
    out += codes_->background[codeIndex(background)];
  }
  out += "m\x1b[2J";
  printedOther();
  foreground_ = foreground;
  background_ = background;
  cursor_row_.reset();
  cursor_column_.reset();
}

}  // namespace vesto
