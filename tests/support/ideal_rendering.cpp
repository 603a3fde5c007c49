// The ideal rendering: the symbols' shapes as Unicode defines them, written here apart from the
// terminal display's own tables, drawn at any cell size, and the PNG of such a picture.
#include "tests/support/ideal_rendering.h"

#include <algorithm>
#include <optional>

#include "platform/headless/png_writer.h"
#include "platform/screen/font.h"

namespace vesto::testing {
namespace {

// Where k eighths of `span` pixels end: the nearest pixel boundary. (A one-eighth line is at
// least a pixel wide, as a terminal draws it.)
int eighths(int k, int span) { return (k * span + 4) / 8; }
// Rounds k thirds of the span to the nearest pixel boundary in whole numbers, the 3 in 6 being the
// half that is added before the division cuts down. A span of 16 gives 5 and 11, so its bands are
// 5, 6 and 5 pixels high.
int thirds(int k, int span) { return (2 * k * span + 3) / 6; }

// The light box-drawing line's place: its thickness and where it starts across the cell.
struct LightLine {
  // The upright line starts at column across_x and the level one at row across_y; both share one
  // thickness.
  int thickness, across_x, across_y;
};
// The thickness comes from the width alone, so level and upright lines match in a cell that is
// taller than wide. A cell of 8 x 16 gives thickness 1, column 3 and row 7.
LightLine lightLine(CellSize size) {
  const int thickness = std::max(1, (size.width + 4) / 8);
  return {thickness, (size.width - thickness) / 2, (size.height - thickness) / 2};
}

// The four arms of a light box-drawing character, from the cell's middle.
struct Arms {
  bool up, down, left, right;
};
// The flags stand in the order up, down, left, right: 0x250C, the upper left corner, has its arms
// down and right.
std::optional<Arms> boxArms(char32_t symbol) {
  switch (static_cast<std::uint32_t>(symbol)) {
    case 0x2500: return Arms{false, false, true, true};
    case 0x2502: return Arms{true, true, false, false};
    case 0x250C: return Arms{false, true, false, true};
    case 0x2510: return Arms{false, true, true, false};
    case 0x2514: return Arms{true, false, false, true};
    case 0x2518: return Arms{true, false, true, false};
    case 0x251C: return Arms{true, true, false, true};
    case 0x2524: return Arms{true, true, true, false};
    case 0x252C: return Arms{false, true, true, true};
    case 0x2534: return Arms{true, false, true, true};
    case 0x253C: return Arms{true, true, true, true};
    case 0x2574: return Arms{false, false, true, false};
    case 0x2575: return Arms{true, false, false, false};
    case 0x2576: return Arms{false, false, false, true};
    case 0x2577: return Arms{false, true, false, false};
    default: return std::nullopt;
  }
}

// Searches the font's 256 codes for the one that maps to the symbol; the lowest code wins if
// several do. Values below 0x20 are refused before the search.
std::optional<std::uint64_t> glyphMask(char32_t symbol) {
  if (symbol < 0x20) return std::nullopt;
  for (int code = 0; code < 256; ++code) {
    const auto pc = static_cast<std::uint8_t>(code);
    if (unicodeFor(pc) == symbol) return maskOf(glyphFor(pc));
  }
  return std::nullopt;
}

// Whether pixel (x, y) of a cell of `size` is inside the symbol's shape; none for a symbol
// without one here.
std::optional<bool> inside(char32_t symbol, int x, int y, CellSize size) {
  // The tests run from the block shapes to the font, so a symbol with a shape of its own is never
  // drawn from its glyph. Whether there is an answer depends on the symbol alone, not on the pixel
  // or the size; idealShapeKnown relies on this.
  const int w = size.width, h = size.height;
  const auto point = static_cast<std::uint32_t>(symbol);
  if (symbol == U' ') return false;
  if (point == 0x2588) return true;
  // The lower blocks grow from the bottom: 0x2582 is two eighths, so in a cell 16 high it fills
  // the rows from 12 down.
  if (point >= 0x2581 && point <= 0x2587) return y >= h - eighths(static_cast<int>(point - 0x2580), h);
  // The left blocks shrink as the code rises: 0x2589 is seven eighths wide and 0x258F one eighth.
  if (point >= 0x2589 && point <= 0x258F) return x < eighths(static_cast<int>(0x2590 - point), w);
  // On an odd width the middle pixel belongs to the left half: 9 pixels split into 5 and 4.
  const bool left = x < eighths(4, w), top = y < eighths(4, h);
  switch (point) {
    case 0x2580: return top;
    case 0x2590: return !left;
    case 0x2594: return y < eighths(1, h);
    case 0x2595: return x >= w - eighths(1, w);
    default: break;
  }
  if (point >= 0x2596 && point <= 0x259F) {
    // Quadrant bits: 1 upper left, 2 upper right, 4 lower left, 8 lower right.
    static constexpr int kQuadrants[10] = {4, 8, 1, 1 | 4 | 8, 1 | 8, 1 | 2 | 4, 1 | 2 | 8, 2, 2 | 4, 2 | 4 | 8};
    const int bit = (top ? 0 : 2) + (left ? 0 : 1);
    return ((kQuadrants[point - 0x2596] >> bit) & 1) != 0;
  }
  if (point >= 0x1FB00 && point <= 0x1FB3B) {
    // The sextants are numbered by their bit pattern, two bits to a band, left before right, from
    // the top band down. Patterns 21 (the whole left column) and 42 (the whole right column) have
    // no code in this range, being the half blocks, so the count steps over them. The second step
    // must see the result of the first: 0x1FB28 counts 41, becomes 42 and then 43.
    int bits = static_cast<int>(point - 0x1FB00) + 1;
    if (bits >= 21) ++bits;
    if (bits >= 42) ++bits;
    const int band = y < thirds(1, h) ? 0 : (y < thirds(2, h) ? 1 : 2);
    return ((bits >> (band * 2 + (left ? 0 : 1))) & 1) != 0;
  }
  if (point >= 0x1FB70 && point <= 0x1FB75) {  // vertical one eighth block 2 to 7
    const int n = static_cast<int>(point - 0x1FB70) + 2;
    // The lower bound of one pixel keeps the line visible in narrow cells: at width 4 the second
    // eighth would start and end at 1, and is drawn as column 1.
    return x >= eighths(n - 1, w) && x < std::max(eighths(n, w), eighths(n - 1, w) + 1);
  }
  if (point >= 0x1FB76 && point <= 0x1FB7B) {  // horizontal one eighth block 2 to 7
    const int n = static_cast<int>(point - 0x1FB76) + 2;
    return y >= eighths(n - 1, h) && y < std::max(eighths(n, h), eighths(n - 1, h) + 1);
  }
  if (const auto arms = boxArms(symbol)) {
    const LightLine line = lightLine(size);
    const bool in_column = x >= line.across_x && x < line.across_x + line.thickness;
    const bool in_row = y >= line.across_y && y < line.across_y + line.thickness;
    // Each arm runs from its edge through the full thickness of the crossing, so that arms meet
    // without a notch. In a cell of 8 x 16, 0x250C fills column 3 from row 7 down and row 7 from
    // column 3 on, sharing pixel (3, 7).
    return (in_column && ((arms->up && y < line.across_y + line.thickness) ||
                          (arms->down && y >= line.across_y))) ||
           (in_row && ((arms->left && x < line.across_x + line.thickness) ||
                       (arms->right && x >= line.across_x)));
  }
  if (const auto glyph = glyphMask(symbol)) {
    // Scales the 8 x 8 glyph to the cell; its top left pixel is bit 63 and the rows follow one
    // another. In a cell of 8 x 16 pixel (3, 5) reads glyph column 3 of row 2, bit 44.
    const int gx = x * 8 / w, gy = y * 8 / h;
    return ((*glyph >> (63 - (gy * 8 + gx))) & 1) != 0;
  }
  return std::nullopt;
}

std::uint8_t shown(std::uint8_t colour) { return colour == kTerminalColour ? 0 : colour & 0x0F; }

}  // namespace

// One pixel at one size is enough to ask, since every pixel of a known symbol has an answer.
bool idealShapeKnown(char32_t symbol) { return inside(symbol, 0, 0, {8, 16}).has_value(); }

// Both sides of the size must be above zero, as the glyph scaling divides by them.
IndexedPicture idealRendering(const CellGrid& cells, CellSize size) {
  IndexedPicture picture{kTextColumns * size.width, kTextRows * size.height, {}};
  picture.pixels.resize(static_cast<std::size_t>(picture.width) *
                        static_cast<std::size_t>(picture.height));
  for (int row = 0; row < kTextRows; ++row) {
    for (int column = 0; column < kTextColumns; ++column) {
      const TermCell& cell = cells[cellIndexOf(row, column)];
      for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
          const std::optional<bool> lit = inside(cell.symbol, x, y, size);
          std::uint8_t colour;
          if (!lit) {
            // Comparing the products finds the diagonal without a division: at 8 x 16 it is black
            // where y is twice x.
            colour = x * size.height == y * size.width ? 0 : 5;
          } else {
            colour = shown(*lit ? cell.foreground : cell.background);
          }
          const auto at = static_cast<std::size_t>(row * size.height + y) *
                              static_cast<std::size_t>(picture.width) +
                          static_cast<std::size_t>(column * size.width + x);
          picture.pixels[at] = colour;
        }
      }
    }
  }
  return picture;
}

IndexedPicture scaledScreen(const Framebuffer& screen, CellSize size) {
  IndexedPicture picture{kTextColumns * size.width, kTextRows * size.height, {}};
  picture.pixels.reserve(static_cast<std::size_t>(picture.width) *
                         static_cast<std::size_t>(picture.height));
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      // Multiplying before dividing keeps the fraction of a cell, and a cell's first pixel lands
      // exactly on the first pixel of the same cell on the screen. Pixels are picked, not blended,
      // because a mean of palette indices is no colour.
      picture.pixels.push_back(screen.at(x * kCellSize / size.width, y * kCellSize / size.height) &
                               0x0F);
    }
  }
  return picture;
}

IndexedPicture besideEachOther(const IndexedPicture& left, const IndexedPicture& right, int gap) {
  IndexedPicture picture{left.width + gap + right.width, std::max(left.height, right.height), {}};
  // The black fill also shows below the shorter picture when the heights differ.
  picture.pixels.assign(static_cast<std::size_t>(picture.width) *
                            static_cast<std::size_t>(picture.height),
                        0);
  auto copy = [&picture](const IndexedPicture& part, int offset) {
    for (int y = 0; y < part.height; ++y) {
      for (int x = 0; x < part.width; ++x) {
        picture.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) +
                       static_cast<std::size_t>(offset + x)] = part.at(x, y);
      }
    }
  };
  copy(left, 0);
  copy(right, left.width + gap);
  return picture;
}

bool writeIndexedPng(const std::string& path, const IndexedPicture& picture) {
  return writePalettePng(path, picture.width, picture.height, picture.pixels);
}

}  // namespace vesto::testing
