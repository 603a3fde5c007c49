// The cells a program's bytes show, played on the tests' model terminal, and the plain bytes that
// write the same cells.
#include "tests/emulators/shown_cells.h"

#include <memory>

#include "platform/screen/framebuffer.h"
#include "tests/support/model_terminal.h"

namespace vesto::emulators {
namespace {

// Both sequences are eight bytes long; cellsShownBy steps over either of them with the size of the
// first.
constexpr std::string_view kTakeAlternate = "\x1b[?1049h";
constexpr std::string_view kLeaveAlternate = "\x1b[?1049l";

// The branches give one to four bytes: U+2588 becomes E2 96 88. The value is not checked, so it
// must be a valid code point.
void appendUtf8(std::string& out, char32_t point) {
  const auto code = static_cast<std::uint32_t>(point);
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Palette index to ANSI colour number and back (blue and red change places).
int ansiOf(int ega) { return (ega & 8) | ((ega & 1) << 2) | (ega & 2) | ((ega & 4) >> 2); }

// Gives the parameters only; the caller adds the escape and the final "m". The terminal's own
// colour is tested first, because the masks below would turn it into one of the sixteen palette
// colours.
std::string colourCode(std::uint8_t colour, bool foreground, bool true_colour) {
  if (colour == kTerminalColour) return foreground ? "39" : "49";
  if (true_colour) {
    const Rgb& rgb = kEgaPalette[colour & 0x0F];
    return std::string(foreground ? "38" : "48") + ";2;" + std::to_string(rgb.red) + ";" +
           std::to_string(rgb.green) + ";" + std::to_string(rgb.blue);
  }
  const int ansi = ansiOf(colour & 0x0F);
  // Bright colours have a range of their own: 12 becomes ANSI 9 and so 91 or 101, while 1 becomes
  // ANSI 4 and so 34 or 44.
  const int base = (ansi & 8) != 0 ? (foreground ? 90 : 100) : (foreground ? 30 : 40);
  return std::to_string(base + (ansi & 7));
}

}  // namespace

std::string ShownCells::rowText(int row) const {
  std::string text;
  for (int column = 0; column < columns; ++column) appendUtf8(text, at(row, column).symbol);
  return text;
}

// Looks at each row by itself, so a text that runs on into the next row is not found.
bool ShownCells::shows(std::string_view text) const {
  for (int row = 0; row < rows; ++row) {
    if (rowText(row).find(text) != std::string::npos) return true;
  }
  return false;
}

// Cuts the bytes at each switch between the normal and the alternate screen and plays every
// stretch on the model in front at that point. The cells are those of the model in front at the
// end.
ShownCells cellsShownBy(std::string_view bytes, int columns, int rows) {
  // Every sequence that saves bytes played as it is defined: erasing in colour, REP of any
  // character, the index controls, VT as a line feed, backspaces, synchronized output.
  const TerminalTraits meaning{.sequences = {.erase_cells = true,
                                             .erase_in_colour = true,
                                             .repeats = Repeats::Any,
                                             .index_rows = true,
                                             .vertical_tabs = true,
                                             .backspaces = true,
                                             .synchronized_output = true}};
  testing::ModelTerminal normal(columns, rows, meaning);
  std::unique_ptr<testing::ModelTerminal> alternate;
  testing::ModelTerminal* in_front = &normal;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t take = bytes.find(kTakeAlternate, at);
    const std::size_t leave = bytes.find(kLeaveAlternate, at);
    // npos is the largest value there is, so the smaller of the two is the nearer switch, and npos
    // only when neither follows; then the rest is played and the loop ends.
    const std::size_t next = std::min(take, leave);
    in_front->play(
        bytes.substr(at, next == std::string_view::npos ? bytes.size() - at : next - at));
    if (next == std::string_view::npos) break;
    if (next == take) {
      // Taking it clears it; taking it again while in front keeps it.
      if (in_front == &normal) {
        alternate = std::make_unique<testing::ModelTerminal>(columns, rows, meaning);
        in_front = alternate.get();
      }
    } else {
      // The alternate model is kept, so that its problems can still be added below.
      in_front = &normal;
    }
    // The switch itself is played on neither model.
    at = next + kTakeAlternate.size();
  }
  ShownCells shown;
  shown.columns = columns;
  shown.rows = rows;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column)
      shown.cells.push_back(in_front->at(row, column));
  }
  // Read from the bytes and not from the cells: one 24-bit colour anywhere sets it for the whole
  // screen, and plainBytes then writes all palette colours that way.
  shown.true_colour = bytes.find("38;2;") != std::string_view::npos ||
                      bytes.find("48;2;") != std::string_view::npos;
  shown.problems = normal.problems();
  if (alternate) {
    shown.problems.insert(shown.problems.end(), alternate->problems().begin(),
                          alternate->problems().end());
  }
  return shown;
}

ShownCells blankCells(int columns, int rows, bool marked_corners) {
  ShownCells shown;
  shown.columns = columns;
  shown.rows = rows;
  shown.cells.assign(static_cast<std::size_t>(columns * rows), TermCell{});
  // Marking needs at least one cell, as front() and back() have no meaning on an empty vector.
  // With one cell both are the same.
  if (marked_corners) {
    shown.cells.front() = {U' ', 12, 12};
    shown.cells.back() = {U' ', 12, 12};
  }
  return shown;
}

// Every cell gets its own position and colours, so nothing depends on how far the cursor moved or
// which colours were left. Wrapping is off for the last column and the cursor is hidden. The
// alternate screen is not left at the end, so the picture stays.
std::string plainBytes(const ShownCells& cells) {
  std::string out = "\x1b[?1049h\x1b[?25l\x1b[?7l";
  for (int row = 0; row < cells.rows; ++row) {
    for (int column = 0; column < cells.columns; ++column) {
      const TermCell& cell = cells.at(row, column);
      // Terminal positions count from 1: the first cell is "1;1".
      out += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
      out += "\x1b[" + colourCode(cell.foreground, true, cells.true_colour) + ";" +
             colourCode(cell.background, false, cells.true_colour) + "m";
      appendUtf8(out, cell.symbol);
    }
  }
  return out;
}

// The shape is a mask of 64 bits. With none set only the background shows, with all set only the
// foreground; a mixed shape is one colour only if both are the same, so 12 on 12 gives 12 and 12
// on 1 gives -1. A symbol without a shape gives -1 whatever its colours.
int oneColourOf(const TermCell& cell) {
  const auto shape = testing::blockShape(cell.symbol);
  if (!shape) return -1;
  if (*shape == 0) return cell.background;
  if (*shape == ~std::uint64_t{0} || cell.foreground == cell.background) return cell.foreground;
  return -1;
}

}  // namespace vesto::emulators
