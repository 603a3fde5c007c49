// The model terminal: a parser of the CSI sequences, index controls, backspaces and UTF-8 text
// the terminal display sends, and the block symbols' shapes as Unicode defines them, written here
// apart from the display's own tables.
#include "tests/support/model_terminal.h"

#include <algorithm>
#include <cctype>

#include "platform/screen/font.h"
#include "platform/screen/framebuffer.h"

namespace vesto::testing {
namespace {

// Plays terminal output onto a grid of cells and turns cells into pixels, so that different
// symbols can be compared by what they show. play() splits the bytes into characters, controls and
// CSI sequences; print() and control() then move the cursor and change colours and cells, and
// anything unfit is noted as a problem while playing goes on. Cursor, colours, the last character
// and an unfinished tail carry over between calls, so output has to be played in the order it was
// sent. Shapes are 64-bit masks shared by sameLook() and pictureOf().
constexpr char32_t kFullBlock = U'\u2588';

// The upper left pixel is bit 63 and the lower right bit 0, so column 0 of row 1 is bit 55. The
// test is a plain function pointer, which cannot capture anything; n carries its one varying
// number.
std::uint64_t maskWhere(bool (*inside)(int x, int y, int n), int n) {
  std::uint64_t mask = 0;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      if (inside(x, y, n)) mask |= std::uint64_t{1} << (63 - (y * 8 + x));
    }
  }
  return mask;
}

// Quadrants 1 upper left, 2 upper right, 4 lower left, 8 lower right; sextants 1 and 2 the top
// third (rows 0-2), 4 and 8 the middle (rows 3-4), 16 and 32 the bottom (rows 5-7).
std::uint64_t quadrants(int bits) {
  // Pixel x 5, y 6 adds 2 for the lower half and 1 for the right one, so it tests bit 3, the
  // quadrant of value 8.
  return maskWhere(
      [](int x, int y, int n) { return ((n >> ((y < 4 ? 0 : 2) + (x < 4 ? 0 : 1))) & 1) != 0; },
      bits);
}
std::uint64_t sextants(int bits) {
  return maskWhere(
      [](int x, int y, int n) {
        const int band = y <= 2 ? 0 : (y <= 4 ? 1 : 2);
        // Pixel x 6, y 3 lies in band 1 on the right, so it tests bit 3, the sextant of value 8.
        return ((n >> (band * 2 + (x < 4 ? 0 : 1))) & 1) != 0;
      },
      bits);
}

// ANSI numbers have red in bit 0 and blue in bit 2, EGA ones the other way round; green stays in
// the middle. ANSI 1 (red) becomes 4, and 3 becomes 6.
std::uint8_t ansiToEga(int ansi) {
  return static_cast<std::uint8_t>(((ansi & 1) << 2) | (ansi & 2) | ((ansi & 4) >> 2));
}

// A space shows no foreground and a full block no background, so the hidden colour is overwritten
// with the visible one and cannot make equal-looking cells differ. A full block in 14/0 becomes
// 14/14.
TermCell normalised(TermCell cell) {
  if (cell.symbol == U' ') cell.foreground = cell.background;
  if (cell.symbol == kFullBlock) cell.background = cell.foreground;
  return cell;
}

}  // namespace

std::optional<std::uint64_t> blockShape(char32_t symbol) {
  const auto point = static_cast<std::uint32_t>(symbol);
  if (symbol == U' ') return 0;
  if (symbol == kFullBlock) return ~std::uint64_t{0};
  if (point >= 0x2581 && point <= 0x2587) {  // lower one to seven eighths
    // U+2583 gives n = 3, which lights rows 5 to 7.
    return maskWhere([](int, int y, int n) { return y >= 8 - n; },
                     static_cast<int>(point - 0x2580));
  }
  if (point >= 0x2589 && point <= 0x258F) {  // left seven to one eighths
    // These run from wide to narrow: U+2589 gives 7 columns, U+258C the left half, U+258F a single
    // column.
    return maskWhere([](int x, int, int n) { return x < n; }, static_cast<int>(0x2590 - point));
  }
  switch (point) {
    case 0x2580:
      return maskWhere([](int, int y, int) { return y < 4; }, 0);
    case 0x2590:
      return maskWhere([](int x, int, int) { return x >= 4; }, 0);
    case 0x2594:
      return maskWhere([](int, int y, int) { return y < 1; }, 0);
    case 0x2595:
      return maskWhere([](int x, int, int) { return x >= 7; }, 0);
    case 0x2596:
      return quadrants(4);
    case 0x2597:
      return quadrants(8);
    case 0x2598:
      return quadrants(1);
    case 0x2599:
      return quadrants(1 | 4 | 8);
    case 0x259A:
      return quadrants(1 | 8);
    case 0x259B:
      return quadrants(1 | 2 | 4);
    case 0x259C:
      return quadrants(1 | 2 | 8);
    case 0x259D:
      return quadrants(2);
    case 0x259E:
      return quadrants(2 | 4);
    case 0x259F:
      return quadrants(2 | 4 | 8);
    default:
      break;
  }
  if (point >= 0x1FB70 && point <= 0x1FB75) {  // vertical one eighth blocks 2 to 7
    // U+1FB70 gives column 1, the second from the left; the two outer columns are U+258F and
    // U+2595, handled above.
    return maskWhere([](int x, int, int n) { return x == n; }, static_cast<int>(point - 0x1FB6F));
  }
  if (point >= 0x1FB76 && point <= 0x1FB7B) {  // horizontal one eighth blocks 2 to 7
    return maskWhere([](int, int y, int n) { return y == n; }, static_cast<int>(point - 0x1FB75));
  }
  if (point >= 0x1FB00 && point <= 0x1FB3B) {
    // In the order of the six positions as binary digits, without the two halves (21, 42).
    int bits = static_cast<int>(point - 0x1FB00) + 1;
    // The left half is 1 + 4 + 16 = 21 and the right half 42, both of which have block symbols
    // elsewhere. The second test must see the number already moved by the first: U+1FB28 starts as
    // 41, becomes 42 and then 43, while U+1FB27 goes from 40 to 41 and stays there.
    if (bits >= 21) ++bits;
    if (bits >= 42) ++bits;
    return sextants(bits);
  }
  return std::nullopt;
}

// Block symbols take the shape defined above even where the font has a glyph for them. For others
// the 256 codes are searched upwards, and the lowest one that maps to the symbol gives the glyph.
std::optional<std::uint64_t> symbolShape(char32_t symbol) {
  if (auto shape = blockShape(symbol)) return shape;
  for (int code = 0; code < 256; ++code) {
    const auto pc = static_cast<std::uint8_t>(code);
    if (unicodeFor(pc) == symbol) return maskOf(glyphFor(pc));
  }
  return std::nullopt;
}

// Compares colours pixel by pixel, so an upper half block in 14/1 equals a lower half block in
// 1/14, and a full block in 14 equals a space on 14.
bool sameLook(const TermCell& a, const TermCell& b) {
  const auto shape_a = blockShape(a.symbol), shape_b = blockShape(b.symbol);
  // Without a shape for both there are no pixels to compare, so symbol and visible colours must
  // match. A letter therefore never equals a block symbol.
  if (!shape_a || !shape_b) return normalised(a) == normalised(b);
  for (int bit = 0; bit < 64; ++bit) {
    const bool lit_a = ((*shape_a >> bit) & 1) != 0, lit_b = ((*shape_b >> bit) & 1) != 0;
    if ((lit_a ? a.foreground : a.background) != (lit_b ? b.foreground : b.background))
      return false;
  }
  return true;
}

CellGrid terminalCells(const Framebuffer& screen, const TerminalTraits& traits) {
  CellGrid cells;
  for (int row = 0; row < kTextRows; ++row) {
    for (int column = 0; column < kTextColumns; ++column) {
      cells[cellIndexOf(row, column)] = renderPixelCell(screen, row, column, traits);
    }
  }
  return cells;
}

Framebuffer pictureOf(const CellGrid& cells) {
  Framebuffer picture;
  for (int row = 0; row < kTextRows; ++row) {
    for (int column = 0; column < kTextColumns; ++column) {
      const TermCell& cell = cells[cellIndexOf(row, column)];
      const std::optional<std::uint64_t> shape = symbolShape(cell.symbol);
      for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
          // A symbol with no shape lights no pixel, so its cell shows as plain background.
          const bool lit = shape && ((*shape >> (63 - (y * 8 + x))) & 1) != 0;
          const std::uint8_t colour = lit ? cell.foreground : cell.background;
          picture.set(column * 8 + x, row * 8 + y, colour == kTerminalColour ? 0 : colour);
        }
      }
    }
  }
  return picture;
}

std::string describeCell(const TermCell& cell) {
  std::string text = "U+";
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string hex;
  // Digits come out lowest first and go in at the front. At least four are written, so 'A' in 14
  // on 0 reads "U+0041 14/0", while U+1FB00 gets its five.
  for (auto point = static_cast<std::uint32_t>(cell.symbol); hex.size() < 4 || point != 0;
       point >>= 4) {
    hex.insert(hex.begin(), kHex[point & 0xF]);
  }
  auto colour = [](std::uint8_t value) {
    return value == kTerminalColour ? std::string("own") : std::to_string(value);
  };
  return text + hex + " " + colour(cell.foreground) + "/" + colour(cell.background);
}

ModelTerminal::ModelTerminal(int columns, int rows, const TerminalTraits& traits)
    : columns_(columns),
      rows_(rows),
      traits_(traits),
      cells_(static_cast<std::size_t>(columns * rows)) {}

// Cells lie row by row, so the caller must keep the column below the width: a column equal to it
// would name the next row's first cell.
const TermCell& ModelTerminal::at(int row, int column) const {
  return cells_[static_cast<std::size_t>(row * columns_ + column)];
}

// Both ends are included and cut to the row's width, so callers may pass a range that runs past
// the edge. The row itself is not checked. Both colours are set alike to match what normalised()
// makes of a printed space.
void ModelTerminal::blank(int row, int first, int last) {
  // Erasing paints the background in force where the terminal erases in colour, else its own.
  const std::uint8_t colour = traits_.sequences.erase_in_colour ? background_ : kTerminalColour;
  for (int column = std::max(first, 0); column <= std::min(last, columns_ - 1); ++column) {
    cells_[static_cast<std::size_t>(row * columns_ + column)] = {U' ', colour, colour};
  }
}

void ModelTerminal::print(char32_t symbol) {
  // Where the font draws the symbols, the characters of one print may be drawn as one run, each
  // over its neighbours' edges: no symbol may share a print with a character beside it.
  if (traits_.font_blocks && last_printed_ && (symbol != U' ' || *last_printed_ != U' ')) {
    problem("a symbol shares a print with the character beside it");
  }
  std::uint8_t foreground = foreground_;
  // The Linux console shows bold as the bright colour, so 7 is drawn as 15. Only the cell gets the
  // bright value; foreground_ keeps 7, so that SGR 22 takes the brightness off again.
  if (traits_.linux_console && bold_ && foreground < 8)
    foreground = static_cast<std::uint8_t>(foreground + 8);
  cells_[static_cast<std::size_t>(row_ * columns_ + column_)] =
      normalised({symbol, foreground, background_});
  // Automatic wrap is off: on the last column the cursor stays.
  if (column_ + 1 < columns_) ++column_;
  // Kept for a REP and for the check above on the next print; whatever breaks up a run of
  // characters has to reset it.
  last_printed_ = symbol;
}

// Numbers apply from left to right, so "0;1;33" first resets, then sets bold and EGA colour 6. A 0
// anywhere else would wipe out what stands before it.
void ModelTerminal::sgr(const std::vector<int>& numbers) {
  for (std::size_t at = 0; at < numbers.size(); ++at) {
    const int number = numbers[at];
    if (number == 0) {
      foreground_ = background_ = kTerminalColour;
      bold_ = false;
    } else if (number == 1) {
      bold_ = true;
    } else if (number == 22) {
      bold_ = false;
    } else if (number >= 30 && number <= 37) {
      foreground_ = ansiToEga(number - 30);
    } else if (number >= 90 && number <= 97) {
      // 93 gives ANSI 3, EGA 6, and with 8 for the bright half 14.
      foreground_ = static_cast<std::uint8_t>(ansiToEga(number - 90) + 8);
    } else if (number >= 40 && number <= 47) {
      background_ = ansiToEga(number - 40);
    } else if (number >= 100 && number <= 107) {
      if (traits_.linux_console) problem("a bright background on the console");
      background_ = static_cast<std::uint8_t>(ansiToEga(number - 100) + 8);
    } else if (number == 39) {
      foreground_ = kTerminalColour;
    } else if (number == 49) {
      background_ = kTerminalColour;
    } else if ((number == 38 || number == 48) && at + 4 < numbers.size() && numbers[at + 1] == 2) {
      // The cells hold palette indices, so a 24-bit colour is looked up by its exact value and
      // stored as its index.
      const Rgb wanted{static_cast<std::uint8_t>(numbers[at + 2]),
                       static_cast<std::uint8_t>(numbers[at + 3]),
                       static_cast<std::uint8_t>(numbers[at + 4])};
      const auto found = std::find(kEgaPalette.begin(), kEgaPalette.end(), wanted);
      if (found == kEgaPalette.end()) problem("a 24-bit colour outside the palette");
      const auto colour = static_cast<std::uint8_t>(found - kEgaPalette.begin());
      (number == 38 ? foreground_ : background_) = colour;
      // Skips the 2 and the three colour parts; the loop's own step passes the 38 or 48.
      at += 4;
    } else {
      // A 38 or 48 in another form also ends here and skips nothing: "38;5;1" notes 38 and 5, then
      // takes the 1 as bold.
      problem("SGR " + std::to_string(number));
    }
  }
}

void ModelTerminal::control(char final_byte, const std::string& parameters, bool private_mode) {
  if (private_mode) {
    // Synchronized output, the alternate screen, the cursor's visibility, automatic wrap.
    for (const char* known : {"2026", "1049", "25", "7"}) {
      // The whole parameter text is compared, so two modes set in one sequence, such as "25;7",
      // are noted as a problem.
      if (parameters == known && (final_byte == 'h' || final_byte == 'l')) {
        if (parameters == "2026" && !traits_.sequences.synchronized_output) {
          problem("synchronized output, which the terminal does not have");
        }
        return;
      }
    }
    problem("CSI ?" + parameters + final_byte);
    return;
  }
  std::vector<int> numbers;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = parameters.find(';', start);
    const std::string part = parameters.substr(start, end - start);
    // An empty part becomes -1, distinct from a written 0, and empty parameters still give one
    // entry, so numbers[0] can be read below without a check. ";5" gives -1 and 5.
    numbers.push_back(part.empty() ? -1 : std::stoi(part));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // A missing, empty or zero count means 1, so a bare CSI H goes to the upper left corner.
  auto count = [&numbers](std::size_t index) {
    return index < numbers.size() && numbers[index] > 0 ? numbers[index] : 1;
  };
  // REP repeats only a character written right before it.
  if (final_byte != 'b') last_printed_.reset();
  switch (final_byte) {
    case 'H':
      // Positions are sent from 1 and kept from 0, and cut to the screen: on 80 columns "5;200"
      // means row 4, column 79.
      row_ = std::min(count(0), rows_) - 1;
      column_ = std::min(count(1), columns_) - 1;
      break;
    case 'A':
      // Cursor moves stop at the edge without a problem, unlike the index controls and line feeds
      // in play(), which would scroll there.
      row_ = std::max(row_ - count(0), 0);
      break;
    case 'B':
      row_ = std::min(row_ + count(0), rows_ - 1);
      break;
    case 'C':
      column_ = std::min(column_ + count(0), columns_ - 1);
      break;
    case 'D':
      column_ = std::max(column_ - count(0), 0);
      break;
    case 'G':
      column_ = std::min(count(0), columns_) - 1;
      break;
    case 'X':
      if (!traits_.sequences.erase_cells) problem("ECH, which the terminal is not known to have");
      // The cell under the cursor counts, hence the - 1: three cells from column 10 end at column
      // 12. The cursor stays.
      blank(row_, column_, column_ + count(0) - 1);
      break;
    case 'K':  // to the line's end, or (2) the whole line
      if (numbers[0] > 0 && numbers[0] != 2) problem("EL " + parameters);
      // The whole line (the frame taken off at the end) is erased on every terminal; its end
      // only where erasing is known.
      if (numbers[0] != 2 && !traits_.sequences.erase_cells) {
        problem("EL, which the terminal is not known to have");
      }
      blank(row_, numbers[0] == 2 ? 0 : column_, columns_ - 1);
      break;
    case 'J':
      if (numbers[0] != 2) problem("ED " + parameters);
      for (int row = 0; row < rows_; ++row) blank(row, 0, columns_ - 1);
      break;
    case 'm': {
      std::vector<int> values;
      // An empty parameter means 0 here, so a bare CSI m resets the colours and bold.
      for (int number : numbers) values.push_back(number < 0 ? 0 : number);
      sgr(values);
      break;
    }
    case 'b': {
      const bool obeyed =
          last_printed_ && (traits_.sequences.repeats == Repeats::Any ||
                            (traits_.sequences.repeats == Repeats::AsciiOnly &&
                             *last_printed_ < 0x80));
      if (!obeyed) {
        problem("a REP the terminal does not obey");
        break;
      }
      // Printing goes through print(), so a repeat obeys the same edge and neighbour rules as sent
      // characters. 'A' followed by a REP of 3 leaves four of them in all.
      const char32_t symbol = *last_printed_;
      for (int times = count(0); times > 0; --times) print(symbol);
      break;
    }
    default:
      problem(std::string("CSI ") + parameters + final_byte);
  }
}

void ModelTerminal::play(std::string_view bytes) {
  // The tail of the last call goes in front, so a sequence split as "ESC [3" and "1m" is read as
  // one.
  std::string input = pending_ + std::string(bytes);
  pending_.clear();
  for (std::size_t at = 0; at < input.size();) {
    const auto lead = static_cast<unsigned char>(input[at]);
    if (lead == 0x1B) {
      if (at + 1 >= input.size()) {
        pending_ = input.substr(at);
        return;
      }
      if (input[at + 1] == 'D' || input[at + 1] == 'M') {
        // Index and reverse index: a row down or up, scrolling at the screen's edge.
        const bool down = input[at + 1] == 'D';
        if (!traits_.sequences.index_rows) problem("IND or RI, which the terminal is not known to have");
        if (down ? row_ + 1 >= rows_ : row_ == 0) {
          problem(down ? "an index at the bottom" : "a reverse index at the top");
        }
        // At the edge the row stays and the cells are not scrolled; the problem noted above is the
        // only trace.
        row_ = std::clamp(row_ + (down ? 1 : -1), 0, rows_ - 1);
        last_printed_.reset();
        at += 2;
        continue;
      }
      if (input[at + 1] != '[') {
        problem("ESC " + std::string(1, input[at + 1]));
        at += 2;
        continue;
      }
      std::size_t end = at + 2;
      while (end < input.size() && (std::isdigit(static_cast<unsigned char>(input[end])) != 0 ||
                                    input[end] == ';' || input[end] == '?')) {
        ++end;
      }
      // The final byte has not come yet. Everything from the ESC on is kept and read again from
      // its start with the next bytes, so nothing takes effect twice.
      if (end >= input.size()) {
        pending_ = input.substr(at);
        return;
      }
      std::string parameters = input.substr(at + 2, end - at - 2);
      const bool private_mode = !parameters.empty() && parameters[0] == '?';
      if (private_mode) parameters.erase(0, 1);
      control(input[end], parameters, private_mode);
      at = end + 1;
    } else if (lead == '\r') {
      column_ = 0;
      last_printed_.reset();
      ++at;
    } else if (lead == '\n') {
      // Only the row changes; going to the line's start takes a carriage return as well.
      if (row_ + 1 >= rows_) problem("a line feed at the bottom");
      row_ = std::min(row_ + 1, rows_ - 1);
      last_printed_.reset();
      ++at;
    } else if (lead == '\v') {
      // A line feed that the tty leaves as it is: a row down, the column kept.
      if (!traits_.sequences.vertical_tabs) problem("a VT, which the terminal is not known to take");
      if (row_ + 1 >= rows_) problem("a VT at the bottom");
      row_ = std::min(row_ + 1, rows_ - 1);
      last_printed_.reset();
      ++at;
    } else if (lead == '\a') {
      // A bell moves nothing and leaves last_printed_ alone, so a REP may still follow it.
      ++at;
    } else if (lead == '\b') {
      if (!traits_.sequences.backspaces) problem("a backspace, which the terminal is not known to take");
      column_ = std::max(column_ - 1, 0);
      last_printed_.reset();
      ++at;
    } else if (lead == '\0') {
      // NUL, a fill character every terminal discards; REP cannot follow one.
      last_printed_.reset();
      ++at;
    } else if (lead < 0x20) {
      problem("control byte " + std::to_string(lead));
      ++at;
    } else {
      // The lead byte tells the length and, masked, gives the top bits; each further byte adds
      // six. E2 96 88 is three long and goes 0x2, 0x96, 0x2588, the full block.
      const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
      if (at + length > input.size()) {
        pending_ = input.substr(at);
        return;
      }
      char32_t point = length == 1 ? lead : lead & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
      for (std::size_t next = 1; next < length; ++next) {
        point = (point << 6) | (static_cast<unsigned char>(input[at + next]) & 0x3F);
      }
      print(point);
      at += length;
    }
  }
}

}  // namespace vesto::testing
