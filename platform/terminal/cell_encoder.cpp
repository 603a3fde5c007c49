// Terminal cells as bytes: SGR colour changes, UTF-8 symbols, CSI cursor moves and erasures, each
// chosen by its length from what the terminal holds already.
#include "platform/terminal/cell_encoder.h"

#include <algorithm>

#include "platform/terminal/block_symbols.h"

namespace vesto {
namespace {

void appendUtf8(std::string& out, char32_t symbol) {
  const auto point = static_cast<std::uint32_t>(symbol);
  auto byte = [](std::uint32_t bits) { return static_cast<char>(static_cast<unsigned char>(bits)); };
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

std::size_t utf8Length(char32_t symbol) {
  const auto point = static_cast<std::uint32_t>(symbol);
  return point < 0x80 ? 1 : point < 0x800 ? 2 : point < 0x10000 ? 3 : 4;
}

// CSI with one count, the count left out where it is 1, the default.
std::string csi(int count, char final_byte) {
  std::string sequence = "\x1b[";
  if (count != 1) sequence += std::to_string(count);
  sequence += final_byte;
  return sequence;
}

const std::string& shorter(const std::string& a, const std::string& b) {
  return b.size() < a.size() ? b : a;
}

}  // namespace

// ---- Cursor ----------------------------------------------------------------------------------

std::string CellEncoder::shortestMove(int row, int column) const {
  if (cursor_row_ == row && cursor_column_ == column) return {};
  std::string best = "\x1b[";
  if (row != 0 || column != 0) {
    best += std::to_string(row + 1);
    if (column != 0) best += ';' + std::to_string(column + 1);
  }
  best += 'H';
  if (!cursor_row_) return best;
  std::string vertical;
  if (row > *cursor_row_) vertical = csi(row - *cursor_row_, 'B');
  if (row < *cursor_row_) vertical = csi(*cursor_row_ - row, 'A');
  std::string horizontal = csi(column + 1, 'G');
  if (cursor_column_) {
    std::string relative;
    if (column > *cursor_column_) relative = csi(column - *cursor_column_, 'C');
    if (column < *cursor_column_) relative = csi(*cursor_column_ - column, 'D');
    horizontal = shorter(horizontal, relative);
  }
  return shorter(best, vertical + horizontal);
}

void CellEncoder::moveTo(std::string& out, int row, int column) {
  out += shortestMove(row, column);
  cursor_row_ = row;
  cursor_column_ = column;
}

std::size_t CellEncoder::moveCost(int row, int column) const {
  return shortestMove(row, column).size();
}

// ---- Colours ---------------------------------------------------------------------------------

std::string CellEncoder::colourChange(std::optional<std::uint8_t> foreground,
                                      std::optional<std::uint8_t> background) const {
  std::string parameters;
  if (foreground && foreground_ != foreground) parameters = colourParameters(*foreground, false, traits_);
  if (background && background_ != background) {
    if (!parameters.empty()) parameters += ';';
    parameters += colourParameters(*background, true, traits_);
  }
  if (parameters.empty()) return parameters;
  return "\x1b[" + parameters + 'm';
}

void CellEncoder::noteColours(std::optional<std::uint8_t> foreground,
                              std::optional<std::uint8_t> background) {
  if (foreground) foreground_ = foreground;
  if (background) background_ = background;
}

std::string CellEncoder::backgroundChange(std::uint8_t background) const {
  return colourChange(std::nullopt, background);
}

void CellEncoder::resetColours(std::string& out) {
  out += "\x1b[0m";
  foreground_ = kTerminalColour;
  background_ = kTerminalColour;
}

void CellEncoder::forgetState() {
  foreground_.reset();
  background_.reset();
  cursor_row_.reset();
  cursor_column_.reset();
}

// ---- Cells -----------------------------------------------------------------------------------

// A space shows only its background, a full block only its foreground.
int CellEncoder::formsOf(const TermCell& cell, Form (&forms)[2]) const {
  forms[0] = {cell.symbol, cell.foreground, cell.background};
  // The terminal's own colours are two colours, not one: they never swap.
  if (cell.foreground == kTerminalColour || cell.background == kTerminalColour ||
      !allowedBackground(cell.foreground, traits_)) {
    return 1;
  }
  const auto swapped = swappedSymbol(cell.symbol, traits_);
  if (!swapped) return 1;
  forms[1] = {*swapped, cell.background, cell.foreground};
  return 2;
}

std::size_t CellEncoder::formCost(const Form& form) const {
  return colourChange(form.symbol != U' ' ? std::optional(form.foreground) : std::nullopt,
                      form.symbol != kFullBlock ? std::optional(form.background) : std::nullopt)
             .size() +
         utf8Length(form.symbol);
}

void CellEncoder::noteForm(const Form& form) {
  noteColours(form.symbol != U' ' ? std::optional(form.foreground) : std::nullopt,
              form.symbol != kFullBlock ? std::optional(form.background) : std::nullopt);
}

void CellEncoder::put(std::string& out, const TermCell& cell, const TermCell* next) {
  Form forms[2];
  const int count = formsOf(cell, forms);
  Form chosen = forms[0];
  if (count == 2) {
    // Each form with the cheapest form of the next cell after it.
    auto cost = [&](const Form& form) {
      std::size_t bytes = formCost(form);
      if (next != nullptr) {
        CellEncoder after = *this;
        after.noteForm(form);
        Form next_forms[2];
        const int next_count = after.formsOf(*next, next_forms);
        std::size_t least = after.formCost(next_forms[0]);
        if (next_count == 2) least = std::min(least, after.formCost(next_forms[1]));
        bytes += least;
      }
      return bytes;
    };
    if (cost(forms[1]) < cost(forms[0])) chosen = forms[1];
  }
  out += colourChange(chosen.symbol != U' ' ? std::optional(chosen.foreground) : std::nullopt,
                      chosen.symbol != kFullBlock ? std::optional(chosen.background) : std::nullopt);
  noteForm(chosen);
  appendUtf8(out, chosen.symbol);
  advance(1);
}

void CellEncoder::putRepeated(std::string& out, const TermCell& cell, int count,
                              const TermCell* next) {
  put(out, cell, count > 1 ? &cell : next);
  if (count <= 1) return;
  const std::string repeat = csi(count - 1, 'b');
  const std::size_t written = static_cast<std::size_t>(count - 1) * utf8Length(cell.symbol);
  const bool can_repeat = traits_.repeats == Repeats::Any ||
                          (traits_.repeats == Repeats::AsciiOnly && cell.symbol < 0x80);
  if (can_repeat && repeat.size() < written) {
    out += repeat;
    advance(count - 1);
    return;
  }
  for (int again = 1; again < count; ++again) put(out, cell, again + 1 < count ? &cell : next);
}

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

// ---- Erasing ---------------------------------------------------------------------------------

bool CellEncoder::canErase(std::uint8_t background) const {
  return background == kTerminalColour ||
         (traits_.colour_erase && allowedBackground(background, traits_));
}

void CellEncoder::eraseCells(std::string& out, int count, std::uint8_t background) {
  out += backgroundChange(background);
  background_ = background;
  out += csi(count, 'X');
}

std::size_t CellEncoder::eraseCellsCost(int count, std::uint8_t background) const {
  return backgroundChange(background).size() + csi(count, 'X').size();
}

void CellEncoder::eraseToLineEnd(std::string& out, std::uint8_t background) {
  out += backgroundChange(background);
  background_ = background;
  out += "\x1b[K";
}

std::size_t CellEncoder::eraseToLineEndCost(std::uint8_t background) const {
  return backgroundChange(background).size() + 3;
}

void CellEncoder::eraseScreen(std::string& out, std::uint8_t background) {
  // SGR 0 first, in the same sequence: no attribute of an earlier program is left in force.
  out += "\x1b[0";
  if (background != kTerminalColour) out += ';' + colourParameters(background, true, traits_);
  out += "m\x1b[2J";
  foreground_ = kTerminalColour;
  background_ = background;
  cursor_row_.reset();
  cursor_column_.reset();
}

}  // namespace vesto
