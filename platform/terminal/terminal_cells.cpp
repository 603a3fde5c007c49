// From pixels to terminal cells: exact glyphs become their characters, whatever third colour
// touches them; every other cell the block symbol and colour pair with the least colour error,
// lines of stripes kept at the cell's edge; and the palette as terminal colours.
#include "platform/terminal/terminal_cells.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>

#include "platform/screen/font.h"
#include "platform/terminal/block_symbols.h"

namespace vesto {
namespace {

constexpr std::uint8_t kColourCount = 16;

// The squared distance of every pair of palette colours, in RGB.
constexpr auto kSquaredDistance = [] {
  std::array<std::array<int, kColourCount>, kColourCount> distances{};
  for (std::size_t a = 0; a < kColourCount; ++a) {
    for (std::size_t b = 0; b < kColourCount; ++b) {
      const Rgb& p = kEgaPalette[a];
      const Rgb& q = kEgaPalette[b];
      const int red = p.red - q.red, green = p.green - q.green, blue = p.blue - q.blue;
      distances[a][b] = red * red + green * green + blue * blue;
    }
  }
  return distances;
}();

// The pixels a mask holds. std::popcount is a library call where the processor's own count is not
// assumed (the build targets every x86-64); this is a few instructions inline.
constexpr int pixelCount(CellMask mask) {
  mask = mask - ((mask >> 1) & 0x5555555555555555ULL);
  mask = (mask & 0x3333333333333333ULL) + ((mask >> 2) & 0x3333333333333333ULL);
  mask = (mask + (mask >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
  return static_cast<int>((mask * 0x0101010101010101ULL) >> 56);
}

// The pixels of one cell, one mask per colour.
struct CellColours {
  std::array<CellMask, kColourCount> masks{};
  std::array<int, kColourCount> counts{};
  std::array<std::uint8_t, kColourCount> present_colours{};  // ascending, `present_count` of them
  std::size_t present_count = 0;

  std::span<const std::uint8_t> present() const { return {present_colours.data(), present_count}; }
};

CellColours coloursOf(const CellPixels& cell) {
  CellColours colours;
  for (std::size_t pixel = 0; pixel < cell.colours.size(); ++pixel) {
    const std::size_t colour = cell.colours[pixel] & 0x0FU;
    colours.masks[colour] |= CellMask{1} << (63 - pixel);
    ++colours.counts[colour];
  }
  for (std::size_t colour = 0; colour < kColourCount; ++colour) {
    if (colours.counts[colour] > 0) {
      colours.present_colours[colours.present_count++] = static_cast<std::uint8_t>(colour);
    }
  }
  return colours;
}

// The colour most pixels outside `mask` have; the lower one on a tie.
std::uint8_t majorityOutside(const CellColours& colours, CellMask mask) {
  std::uint8_t best = 0;
  int best_count = -1;
  for (std::uint8_t colour : colours.present()) {
    const int count = pixelCount(colours.masks[colour] & ~mask);
    if (count > best_count) {
      best = colour;
      best_count = count;
    }
  }
  return best;
}

bool isBlockPattern(CellMask mask, const TerminalTraits& traits) {
  const auto patterns = blockPatternsFor(traits);
  return std::any_of(patterns.begin(), patterns.end(), [mask](const BlockPattern& pattern) {
    return pattern.mask == mask || pattern.mask == ~mask;
  });
}

std::optional<TermCell> glyphCell(const CellColours& colours, const TerminalTraits& traits) {
  // As the screen dump reads a cell: the glyph is most likely the smaller part, on a tie the
  // higher colour; inverse video is caught by trying each colour's complement as well.
  std::array<std::uint8_t, kColourCount> order = colours.present_colours;
  const auto tried = std::span(order.data(), colours.present_count);
  std::sort(tried.begin(), tried.end(), [&colours](std::uint8_t a, std::uint8_t b) {
    return colours.counts[a] != colours.counts[b] ? colours.counts[a] < colours.counts[b] : a > b;
  });
  for (std::uint8_t colour : tried) {
    for (const bool complement : {false, true}) {
      const CellMask mask = complement ? ~colours.masks[colour] : colours.masks[colour];
      const auto code = codeForMask(mask);
      // Outside ASCII the console's font may lack the character; its blocks and shades come out
      // exactly from the patterns anyway.
      if (!code || (traits.linux_console && (*code <= 32 || *code >= 127))) continue;
      // A glyph that is a block symbol of the terminal (a half, or '_' as the lower eighth) is
      // a shape, not text, once a third colour is in the cell: the block match draws it.
      if (colours.present_count > 2 && isBlockPattern(mask, traits)) continue;
      const std::uint8_t rest = majorityOutside(colours, colours.masks[colour]);
      const std::uint8_t glyph_colour = complement ? rest : colour;
      std::uint8_t background = complement ? colour : rest;
      if (!allowedBackground(background, traits)) background &= 7U;
      return TermCell{unicodeFor(*code), glyph_colour, background};
    }
  }
  return std::nullopt;
}

struct Choice {
  std::uint8_t colour = 0;
  long error = 0;
};

using ColourSet = std::uint16_t;  // bit c stands for palette colour c

// The colours a region of a cell may be painted in, ascending, each with its squared distance
// from every colour the cell holds (by the colour's place among them): made once a cell, so that
// weighing a pattern is a few products.
struct PaintOptions {
  std::array<std::uint8_t, kColourCount> colours;
  std::array<std::array<int, kColourCount>, kColourCount> distance;  // [option][held colour]
  int count = 0;
};

PaintOptions paintOptions(const CellColours& colours, ColourSet options) {
  PaintOptions made;
  for (ColourSet rest = options; rest != 0; rest &= static_cast<ColourSet>(rest - 1)) {
    const auto option = static_cast<std::uint8_t>(std::countr_zero(rest));
    const auto at = static_cast<std::size_t>(made.count++);
    made.colours[at] = option;
    for (std::size_t held = 0; held < colours.present_count; ++held) {
      made.distance[at][held] = kSquaredDistance[colours.present_colours[held]][option];
    }
  }
  return made;
}

// Among the options, the colour that paints a region of the cell with the least squared error,
// the lowest one on a tie; `inside` counts the region's pixels of each colour the cell holds.
Choice bestColour(const PaintOptions& options, const std::array<int, kColourCount>& inside,
                  std::size_t held_count) {
  Choice best{0, -1};
  for (std::size_t option = 0; option < static_cast<std::size_t>(options.count); ++option) {
    long error = 0;
    for (std::size_t held = 0; held < held_count; ++held) {
      error += static_cast<long>(inside[held]) * options.distance[option][held];
    }
    if (best.error < 0 || error < best.error) best = {options.colours[option], error};
  }
  return best;
}

// A cell of two colours that one of the terminal's patterns draws exactly: what bestBlock finds
// too (no other pattern draws it without error), found by comparing masks alone. None where the
// colour it would need as background is not allowed there.
std::optional<TermCell> exactBlock(const CellColours& colours, const TerminalTraits& traits) {
  const std::uint8_t first = colours.present_colours[0], second = colours.present_colours[1];
  for (const BlockPattern& pattern : blockPatternsFor(traits)) {
    const bool first_inside = pattern.mask == colours.masks[first];
    if (!first_inside && pattern.mask != colours.masks[second]) continue;
    const std::uint8_t foreground = first_inside ? first : second;
    const std::uint8_t background = first_inside ? second : first;
    if (!allowedBackground(background, traits)) return std::nullopt;
    return TermCell{pattern.symbol, foreground, background};
  }
  return std::nullopt;
}

TermCell bestBlock(const CellColours& colours, const TerminalTraits& traits) {
  // A region is painted in one of the colours the cell holds; a console background, which has no
  // bright colours, in the dark halves of the bright ones.
  ColourSet foreground_set = 0, background_set = 0;
  for (std::uint8_t colour : colours.present()) {
    foreground_set |= static_cast<ColourSet>(1U << colour);
    const std::uint8_t background = allowedBackground(colour, traits) ? colour : colour & 7U;
    background_set |= static_cast<ColourSet>(1U << background);
  }
  const PaintOptions foreground_options = paintOptions(colours, foreground_set);
  const PaintOptions background_options = paintOptions(colours, background_set);
  const std::size_t held_count = colours.present_count;
  TermCell best_cell;
  long best_error = -1;
  for (const BlockPattern& pattern : blockPatternsFor(traits)) {
    std::array<int, kColourCount> in_foreground, in_background;
    for (std::size_t held = 0; held < held_count; ++held) {
      const std::uint8_t colour = colours.present_colours[held];
      in_foreground[held] = pixelCount(colours.masks[colour] & pattern.mask);
      in_background[held] = colours.counts[colour] - in_foreground[held];
    }
    const Choice foreground = pattern.mask == 0
                                  ? Choice{0, 0}
                                  : bestColour(foreground_options, in_foreground, held_count);
    long error = foreground.error;
    std::uint8_t background_colour = foreground.colour;
    if (pattern.mask != ~CellMask{0}) {
      const Choice background = bestColour(background_options, in_background, held_count);
      error += background.error;
      background_colour = background.colour;
    }
    if (best_error >= 0 && error >= best_error) continue;
    best_error = error;
    if (pattern.mask == 0) {
      best_cell = oneColourCell(background_colour, traits);
    } else if (pattern.mask == ~CellMask{0}) {
      best_cell = {kFullBlock, foreground.colour, foreground.colour};
    } else if (foreground.colour == background_colour) {
      best_cell = oneColourCell(background_colour, traits);
    } else {
      best_cell = {pattern.symbol, foreground.colour, background_colour};
    }
  }
  return best_cell;
}

// A cell of stripes: all its rows alike (eight columns, each of one colour) or all its columns
// alike (eight rows), as the edges and lines of boxes make them.
struct Stripes {
  bool columns;
  std::array<std::uint8_t, 8> colours;  // left to right, or top to bottom
};

std::optional<Stripes> stripesOf(const CellColours& colours) {
  constexpr CellMask kEveryRow = 0x0101010101010101ULL;
  bool rows_alike = true, columns_alike = true;
  for (std::uint8_t colour : colours.present()) {
    const CellMask mask = colours.masks[colour];
    rows_alike = rows_alike && mask == (mask >> 56) * kEveryRow;
    for (int row = 0; row < 8; ++row) {
      const auto bits = static_cast<std::uint8_t>(mask >> (56 - 8 * row));
      columns_alike = columns_alike && (bits == 0 || bits == 0xFF);
    }
  }
  if (!rows_alike && !columns_alike) return std::nullopt;
  Stripes stripes{rows_alike, {}};
  for (std::uint8_t colour : colours.present()) {
    const CellMask mask = colours.masks[colour];
    for (int band = 0; band < 8; ++band) {
      const int bit = rows_alike ? 63 - band : 63 - 8 * band;
      if (((mask >> bit) & 1) != 0) stripes.colours[static_cast<std::size_t>(band)] = colour;
    }
  }
  return stripes;
}

// One to three stripes of a colour found nowhere else in the cell, between stripes of others.
struct Line {
  int start, width;
  std::uint8_t colour;
};

// The line that stands out most: the one whose colour is farthest from the nearer in colour of
// its two neighbours; the first of equals.
std::optional<Line> mostVisibleLine(const Stripes& stripes) {
  const auto& bands = stripes.colours;
  std::optional<Line> best;
  long best_contrast = -1;
  auto at = [&bands](int band) { return bands[static_cast<std::size_t>(band)]; };
  for (int start = 0; start < 8;) {
    int end = start;
    while (end < 8 && at(end) == at(start)) ++end;
    const std::uint8_t colour = at(start);
    const bool alone = std::count(bands.begin(), bands.end(), colour) == end - start;
    if (start > 0 && end < 8 && end - start <= 3 && alone) {
      const long contrast = std::min(kSquaredDistance[colour][at(start - 1)],
                                     kSquaredDistance[colour][at(end)]);
      if (contrast > best_contrast) {
        best = Line{start, end - start, colour};
        best_contrast = contrast;
      }
    }
    start = end;
  }
  return best;
}

bool showsColour(const TermCell& cell, std::uint8_t colour) {
  return (cell.symbol != U' ' && cell.foreground == colour) ||
         (cell.symbol != kFullBlock && cell.background == colour);
}

int lightness(std::uint8_t colour) {
  const Rgb& rgb = kEgaPalette[colour & 0x0FU];
  return rgb.red + rgb.green + rgb.blue;
}

bool sameOnBothSides(const Stripes& stripes, const Line& line) {
  return stripes.colours[static_cast<std::size_t>(line.start - 1)] ==
         stripes.colours[static_cast<std::size_t>(line.start + line.width)];
}

// The colour that paints the stripes outside a line with the least error; the lower on a tie.
std::uint8_t restColour(const Stripes& stripes, const Line& line) {
  std::uint8_t rest = 0;
  long least = -1;
  for (int candidate = 0; candidate < 8; ++candidate) {
    if (candidate >= line.start && candidate < line.start + line.width) continue;
    const std::uint8_t option = stripes.colours[static_cast<std::size_t>(candidate)];
    long error = 0;
    for (int band = 0; band < 8; ++band) {
      if (band >= line.start && band < line.start + line.width) continue;
      error += kSquaredDistance[stripes.colours[static_cast<std::size_t>(band)]][option];
    }
    if (least < 0 || error < least || (error == least && option < rest)) {
      rest = option;
      least = error;
    }
  }
  return rest;
}

// A line one stripe wide inside the cell, drawn where a terminal can draw it nearest to its
// place: at an edge as an eighth block, through the middle as a light box-drawing line, or, on
// terminals that draw the legacy-computing blocks themselves, exactly as the one-eighth block of
// its stripe. Of an edge and the middle as near, the edge (an eighth block is drawn exactly).
TermCell placedLine(const Stripes& stripes, const Line& line, const TerminalTraits& traits) {
  // Where the two sides differ (a lit box beside an unlit one, or beside the panel), the cell is
  // the darker: the ground a fill stands on, so that no fill seems to cross the line.
  const std::uint8_t before = stripes.colours[static_cast<std::size_t>(line.start - 1)];
  const std::uint8_t after = stripes.colours[static_cast<std::size_t>(line.start + 1)];
  const std::uint8_t rest = before == after ? restColour(stripes, line)
                            : lightness(before) <= lightness(after) ? before
                                                                    : after;
  if (traits.sextants) {
    const char32_t first = stripes.columns ? U'\U0001FB70' : U'\U0001FB76';  // stripe 2 of 8
    return {static_cast<char32_t>(first + static_cast<char32_t>(line.start - 1)), line.colour,
            rest};
  }
  // Distances in half stripes from the line's middle (2 * start + 1) to where each draws it.
  const int middle = 2 * line.start + 1;
  const int to_start = middle - 1, to_end = 15 - middle, to_centre = std::abs(middle - 8);
  if (to_centre < std::min(to_start, to_end)) {
    return {stripes.columns ? U'\u2502' : U'\u2500', line.colour, rest};
  }
  const CellEdge edge = stripes.columns ? (to_start <= to_end ? CellEdge::Left : CellEdge::Right)
                                        : (to_start <= to_end ? CellEdge::Top : CellEdge::Bottom);
  const EdgeBand band = edgeBand(edge, 1);
  return band.band_in_foreground ? TermCell{band.symbol, line.colour, rest}
                                 : TermCell{band.symbol, rest, line.colour};
}

// The line in its own width at the nearer edge of the cell (the first edge when both are as
// near); what lay between it and that edge gives way, and the stripes on its far side fill the
// rest of the cell, in the one colour that paints them with the least error.
TermCell lineAtEdge(const Stripes& stripes, const Line& line) {
  const int after = 8 - line.start - line.width;
  const bool to_start = line.start <= after;
  const int far_begin = to_start ? line.start + line.width : 0;
  const int far_end = to_start ? 8 : line.start;
  std::uint8_t rest = 0;
  long least = -1;
  for (int candidate = far_begin; candidate < far_end; ++candidate) {
    const std::uint8_t option = stripes.colours[static_cast<std::size_t>(candidate)];
    long error = 0;
    for (int band = far_begin; band < far_end; ++band) {
      error += kSquaredDistance[stripes.colours[static_cast<std::size_t>(band)]][option];
    }
    if (least < 0 || error < least || (error == least && option < rest)) {
      rest = option;
      least = error;
    }
  }
  const CellEdge edge = stripes.columns ? (to_start ? CellEdge::Left : CellEdge::Right)
                                        : (to_start ? CellEdge::Top : CellEdge::Bottom);
  const EdgeBand band = edgeBand(edge, line.width);
  return band.band_in_foreground ? TermCell{band.symbol, line.colour, rest}
                                 : TermCell{band.symbol, rest, line.colour};
}

constexpr int ansiIndex(std::uint8_t ega) {
  // EGA counts blue, green, red from bit 0; ANSI counts red, green, blue.
  return ((ega & 1) << 2) | (ega & 2) | ((ega & 4) >> 2);
}

std::uint8_t pixelOf(const CellPixels& cell, int x, int y) {
  return cell.colours[static_cast<std::size_t>(y * kCellSize + x)] & 0x0FU;
}

// A row of pixels as one word, by the palette bits alone.
std::uint64_t rowWord(const CellPixels& cell, int y) {
  std::uint64_t word;
  std::memcpy(&word, cell.colours.data() + y * kCellSize, sizeof word);
  return word & 0x0F0F0F0F0F0F0F0FULL;
}

bool rowIsOneColour(const CellPixels& cell, int y, std::uint8_t colour) {
  return rowWord(cell, y) == colour * 0x0101010101010101ULL;
}

bool oneColour(const CellPixels& cell) {
  const std::uint8_t first = pixelOf(cell, 0, 0);
  for (int y = 0; y < kCellSize; ++y) {
    if (!rowIsOneColour(cell, y, first)) return false;
  }
  return true;
}

// The row of a horizontal line that the cell cannot show together with what stands above it and
// hands to the cell below: the cell holds three colours or more, two or more above the line, its
// rows below the line are all one colour, and at least three of the line's pixels stand on pixels of another
// colour (a frame's bottom under the bottom of boxes, with a gap of another colour between them).
std::optional<int> rowHandedDown(const CellPixels& cell) {
  const std::uint8_t below = pixelOf(cell, 0, kCellSize - 1);
  if (!rowIsOneColour(cell, kCellSize - 1, below)) return std::nullopt;
  int line = kCellSize - 1;
  while (line >= 0 && rowIsOneColour(cell, line, below)) --line;
  if (line < 1 || line > kCellSize - 2) return std::nullopt;
  // A gap of the colour below is no gap.
  if (rowIsOneColour(cell, line - 1, below)) return std::nullopt;
  // What stands above the line is more than one colour: a line of its own, or an edge.
  ColourSet above = 0;
  for (int pixel = 0; pixel < line * kCellSize; ++pixel) {
    above |= static_cast<ColourSet>(1U << (cell.colours[static_cast<std::size_t>(pixel)] & 0x0FU));
  }
  if (std::popcount(above) < 2) return std::nullopt;
  // Two colours are text or a shape that two colours show; the line goes with it.
  ColourSet held = above;
  for (std::uint8_t colour : cell.colours) held |= static_cast<ColourSet>(1U << (colour & 0x0FU));
  if (std::popcount(held) < 3) return std::nullopt;
  std::array<int, kColourCount> newly{};
  for (int x = 0; x < kCellSize; ++x) {
    const std::uint8_t colour = pixelOf(cell, x, line);
    if (colour != below && colour != pixelOf(cell, x, line - 1)) ++newly[colour];
  }
  const auto most = std::max_element(newly.begin(), newly.end());
  if (*most < 3) return std::nullopt;
  // A straight line across: each of its pixels is the line's colour or goes on from above.
  const auto colour = static_cast<std::uint8_t>(most - newly.begin());
  for (int x = 0; x < kCellSize; ++x) {
    const std::uint8_t here = pixelOf(cell, x, line);
    if (here != colour && here != pixelOf(cell, x, line - 1)) return std::nullopt;
  }
  return line;
}

// Whether a line one stripe wide is drawn as a line near its place, whatever the least error: a
// box's side in one colour or between a lit box and an unlit one, a frame; but not a line darker
// than what stands on both its sides, which is the outline of a shape, left to the least error.
bool keepsLineInPlace(const Stripes& stripes, const Line& line) {
  if (line.width != 1) return false;
  if (sameOnBothSides(stripes, line)) return true;
  const std::uint8_t before = stripes.colours[static_cast<std::size_t>(line.start - 1)];
  const std::uint8_t after = stripes.colours[static_cast<std::size_t>(line.start + 1)];
  return lightness(line.colour) >= std::min(lightness(before), lightness(after));
}

// Whether the pixels are a straight line that turns in the cell, or ends in it: an arm of one
// or two like rows running to the left or right edge, an arm of one or two like columns running
// to the top or bottom (or only one of the two), and nothing else. A slanting line or a curve is
// none.
bool turnsAtCorner(CellMask pixels) {
  constexpr CellMask kTopRow = 0xFF00000000000000ULL;
  constexpr CellMask kLeftColumn = 0x8080808080808080ULL;
  // The bits of one row (left to right as 7 down to 0) or of one column (top to bottom).
  auto rowBits = [](CellMask mask, int y) { return static_cast<unsigned>((mask >> (56 - 8 * y)) & 0xFFU); };
  auto columnBits = [](CellMask mask, int x) {
    unsigned bits = 0;
    for (int y = 0; y < kCellSize; ++y) bits |= ((mask >> (63 - (y * 8 + x))) & 1U) << (7 - y);
    return bits;
  };
  // One run of bits reaching one end of the eight.
  auto runToEdge = [](unsigned bits) {
    if (bits == 0) return true;
    const unsigned low = bits & (~bits + 1U);
    return ((bits + low) & bits) == 0 && ((bits & 1U) != 0 || (bits & 0x80U) != 0);
  };
  for (int top = 0; top < kCellSize; ++top) {
    for (int rows = 1; rows <= 2 && top + rows <= kCellSize; ++rows) {
      const CellMask lying = (rows == 1 ? kTopRow : kTopRow | (kTopRow >> 8)) >> (8 * top);
      for (int left = 0; left < kCellSize; ++left) {
        for (int columns = 1; columns <= 2 && left + columns <= kCellSize; ++columns) {
          const CellMask upright =
              (columns == 1 ? kLeftColumn : kLeftColumn | (kLeftColumn >> 1)) >> left;
          if ((pixels & ~(lying | upright)) != 0) continue;
          const CellMask arm_lying = pixels & lying & ~upright;
          const CellMask arm_upright = pixels & upright & ~lying;
          if ((arm_lying | arm_upright) == 0) continue;
          // Like rows and like columns, each arm one run to an edge, at least as long as wide.
          const unsigned lying_bits = rowBits(arm_lying, top);
          const unsigned upright_bits = columnBits(arm_upright, left);
          if (rowBits(arm_lying, top + rows - 1) != lying_bits ||
              columnBits(arm_upright, left + columns - 1) != upright_bits) {
            continue;
          }
          if ((lying_bits != 0 && std::popcount(lying_bits) < rows) ||
              (upright_bits != 0 && std::popcount(upright_bits) < columns)) {
            continue;
          }
          if (!runToEdge(lying_bits) || !runToEdge(upright_bits)) continue;
          // Two arms meet: the corner where the bands cross is the line's too.
          if (lying_bits != 0 && upright_bits != 0 && (pixels & lying & upright) == 0) continue;
          return true;
        }
      }
    }
  }
  return false;
}

// Whether `drawn` reaches every side of the cell that `line` reaches.
bool leavesByTheSameSides(CellMask line, CellMask drawn) {
  constexpr CellMask kSides[] = {0xFF00000000000000ULL, 0x00000000000000FFULL,
                                 0x8080808080808080ULL, 0x0101010101010101ULL};
  for (const CellMask side : kSides) {
    if ((line & side) != 0 && (drawn & side) == 0) return false;
  }
  return true;
}

// The cell with every row made its row `index` (columns) or every column its column `index`.
CellPixels repeated(const CellPixels& cell, bool columns, int index) {
  CellPixels made;
  for (int y = 0; y < kCellSize; ++y) {
    for (int x = 0; x < kCellSize; ++x) {
      made.colours[static_cast<std::size_t>(y * kCellSize + x)] =
          columns ? cell.colours[static_cast<std::size_t>(index * kCellSize + x)]
                  : cell.colours[static_cast<std::size_t>(y * kCellSize + index)];
    }
  }
  return made;
}

// The cell as lying stripes where half of its columns or more are alike and, repeated, make
// stripes holding a line one stripe wide that is kept in place (upright ones, as the edges of
// curves make them, are left to the least error).
std::optional<CellPixels> nearlyStripes(const CellPixels& cell) {
  for (const bool columns : {false}) {
    for (int index = 0; index < kCellSize; ++index) {
      int alike = 0;
      for (int other = 0; other < kCellSize; ++other) {
        bool same = true;
        for (int at = 0; at < kCellSize && same; ++at) {
          const int here = columns ? index * kCellSize + at : at * kCellSize + index;
          const int there = columns ? other * kCellSize + at : at * kCellSize + other;
          same = cell.colours[static_cast<std::size_t>(here)] ==
                 cell.colours[static_cast<std::size_t>(there)];
        }
        alike += same ? 1 : 0;
      }
      if (alike < 4) continue;
      const CellPixels made = repeated(cell, columns, index);
      const auto stripes = stripesOf(coloursOf(made));
      if (!stripes) continue;
      const auto line = mostVisibleLine(*stripes);
      if (line && keepsLineInPlace(*stripes, *line)) return made;
    }
  }
  return std::nullopt;
}

// The part of a cell a symbol draws in its foreground, for the symbols the renderer gives (a
// light box-drawing line as one stripe through the middle).
CellMask shapeOf(char32_t symbol, const TerminalTraits& traits) {
  if (symbol == U' ') return 0;
  if (symbol == kFullBlock) return ~CellMask{0};
  if (symbol == U'\u2502') return edgeBandMask(CellEdge::Left, 4) & edgeBandMask(CellEdge::Right, 5);
  if (symbol == U'\u2500') return edgeBandMask(CellEdge::Top, 4) & edgeBandMask(CellEdge::Bottom, 5);
  if (symbol >= U'\U0001FB70' && symbol <= U'\U0001FB75') {
    const int stripe = static_cast<int>(symbol - U'\U0001FB70') + 1;
    return edgeBandMask(CellEdge::Left, stripe + 1) & edgeBandMask(CellEdge::Right, 8 - stripe);
  }
  if (symbol >= U'\U0001FB76' && symbol <= U'\U0001FB7B') {
    const int stripe = static_cast<int>(symbol - U'\U0001FB76') + 1;
    return edgeBandMask(CellEdge::Top, stripe + 1) & edgeBandMask(CellEdge::Bottom, 8 - stripe);
  }
  for (const BlockPattern& pattern : blockPatternsFor(traits)) {
    if (pattern.symbol == symbol) return pattern.mask;
  }
  // A character of the font (a stripes cell can be exactly a glyph, '_' say).
  for (int code = 0; code < 256; ++code) {
    const auto pc = static_cast<std::uint8_t>(code);
    if (unicodeFor(pc) == symbol) return maskOf(glyphFor(pc));
  }
  return 0;
}

// The squared colour error of drawing the cell as `shown`.
long errorOf(const TermCell& shown, const CellPixels& cell, const TerminalTraits& traits) {
  const CellMask shape = shapeOf(shown.symbol, traits);
  long error = 0;
  for (std::size_t pixel = 0; pixel < cell.colours.size(); ++pixel) {
    const bool lit = ((shape >> (63 - pixel)) & 1) != 0;
    const std::uint8_t colour = (lit ? shown.foreground : shown.background) & 0x0FU;
    error += kSquaredDistance[cell.colours[pixel] & 0x0FU][colour];
  }
  return error;
}

}  // namespace

LinesHandedDown linesHandedDown(const Framebuffer& pixels) {
  LinesHandedDown lines;
  lines.handed.fill(-1);
  // The colour a cell is all of (-1: more than one), and the pixel under a line's left end.
  std::array<std::int16_t, kCellCount> one_colour;
  std::array<std::uint8_t, kCellCount> bottom_left;
  for (int row = 0; row < kTextRows; ++row) {
    for (int column = 0; column < kTextColumns; ++column) {
      const std::size_t index = cellIndexOf(row, column);
      const CellPixels cell = cellPixelsAt(pixels, row, column);
      const bool one = oneColour(cell);
      one_colour[index] = one ? pixelOf(cell, 0, 0) : std::int16_t{-1};
      bottom_left[index] = pixelOf(cell, 0, kCellSize - 1);
      const auto line = one ? std::nullopt : rowHandedDown(cell);
      lines.holds_line[index] = line.has_value();
      if (line) lines.handed[index] = static_cast<std::int8_t>(*line);
    }
  }
  // A run of cells holding lines hands them down only where every cell under it takes its own.
  for (int row = 0; row < kTextRows; ++row) {
    for (int first = 0; first < kTextColumns; ++first) {
      if (!lines.holds_line[cellIndexOf(row, first)]) continue;
      int last = first;
      bool all_take = true;
      for (;; ++last) {
        const std::size_t index = cellIndexOf(row, last);
        all_take = all_take && row + 1 < kTextRows &&
                   one_colour[index + kTextColumns] == bottom_left[index];
        if (last + 1 == kTextColumns || !lines.holds_line[index + 1]) break;
      }
      if (!all_take) {
        for (int column = first; column <= last; ++column) {
          lines.handed[cellIndexOf(row, column)] = -1;
        }
      }
      first = last;
    }
  }
  return lines;
}

CellPixels cellAsShown(const Framebuffer& pixels, int row, int column,
                       const LinesHandedDown& lines) {
  CellPixels cell = cellPixelsAt(pixels, row, column);
  const std::size_t index = cellIndexOf(row, column);
  if (lines.holds_line[index]) {
    const int line = lines.handed[index];
    if (line < 0) return cell;
    for (int y = line; y < kCellSize; ++y) {
      std::memcpy(cell.colours.data() + y * kCellSize,
                  cell.colours.data() + (line - 1) * kCellSize, kCellSize);
    }
    return cell;
  }
  // A cell under one that hands its line down is all of one colour (the run took it so).
  if (row == 0 || lines.handed[index - kTextColumns] < 0) return cell;
  const int line = lines.handed[index - kTextColumns];
  const auto screen = pixels.pixels();
  std::memcpy(cell.colours.data(),
              screen.data() + static_cast<std::size_t>(((row - 1) * kCellSize + line) *
                                                           Framebuffer::kWidth +
                                                       column * kCellSize),
              kCellSize);
  return cell;
}

bool mayHandLineDown(const Framebuffer& pixels, int row, int column) {
  return rowHandedDown(cellPixelsAt(pixels, row, column)).has_value();
}

CellPixels cellAsShown(const Framebuffer& pixels, int row, int column) {
  CellPixels cell = cellPixelsAt(pixels, row, column);
  // A cell hands its line down only to a cell all of the colour under the line, and only where
  // every cell beside it along the line can hand its own down too: a line is moved whole or not.
  auto takes = [&pixels](const CellPixels& giver, int row_below, int column_below) {
    if (row_below >= kTextRows) return false;
    const CellPixels under = cellPixelsAt(pixels, row_below, column_below);
    return oneColour(under) && pixelOf(under, 0, 0) == pixelOf(giver, 0, kCellSize - 1);
  };
  auto handsDown = [&](int giver_row, int giver_column) -> std::optional<int> {
    const CellPixels giver = cellPixelsAt(pixels, giver_row, giver_column);
    const auto line = rowHandedDown(giver);
    if (!line || !takes(giver, giver_row + 1, giver_column)) return std::nullopt;
    for (const int step : {-1, 1}) {
      for (int beside = giver_column + step; beside >= 0 && beside < kTextColumns; beside += step) {
        const CellPixels next = cellPixelsAt(pixels, giver_row, beside);
        if (!rowHandedDown(next)) break;
        if (!takes(next, giver_row + 1, beside)) return std::nullopt;
      }
    }
    return line;
  };
  if (rowHandedDown(cell)) {
    const auto line = handsDown(row, column);
    if (!line) return cell;
    // What stands above the line goes on down to the cell's bottom.
    for (int y = *line; y < kCellSize; ++y) {
      std::memcpy(cell.colours.data() + y * kCellSize,
                  cell.colours.data() + (*line - 1) * kCellSize, kCellSize);
    }
    return cell;
  }
  if (row == 0 || !oneColour(cell)) return cell;
  const auto line = handsDown(row - 1, column);
  if (!line) return cell;
  const CellPixels above = cellPixelsAt(pixels, row - 1, column);
  std::memcpy(cell.colours.data(), above.colours.data() + *line * kCellSize, kCellSize);
  return cell;
}

CellPixels cellPixelsAt(const Framebuffer& pixels, int row, int column) {
  CellPixels cell;
  const auto screen = pixels.pixels();
  for (int y = 0; y < kCellSize; ++y) {
    const auto offset = static_cast<std::size_t>((row * kCellSize + y) * Framebuffer::kWidth +
                                                 column * kCellSize);
    std::memcpy(cell.colours.data() + y * kCellSize, screen.data() + offset, kCellSize);
  }
  return cell;
}

bool allowedBackground(std::uint8_t colour, const TerminalTraits& traits) {
  return !traits.linux_console || colour < 8;
}

TermCell oneColourCell(std::uint8_t colour, const TerminalTraits& traits) {
  colour &= 0x0FU;
  if (!allowedBackground(colour, traits)) return {kFullBlock, colour, colour};
  return {U' ', colour, colour};
}

TermCell renderCell(const CellPixels& cell, const TerminalTraits& traits) {
  const CellColours colours = coloursOf(cell);
  if (colours.present_count == 1) return oneColourCell(colours.present_colours[0], traits);
  if (auto glyph = glyphCell(colours, traits)) return *glyph;
  if (colours.present_count == 2) {
    if (auto exact = exactBlock(colours, traits)) return *exact;
  }
  // The console's font has no eighths to draw a line at an edge with.
  const auto stripes = traits.linux_console ? std::nullopt : stripesOf(colours);
  if (stripes) {
    const auto line = mostVisibleLine(*stripes);
    if (line && keepsLineInPlace(*stripes, *line)) return placedLine(*stripes, *line, traits);
    const TermCell best = bestBlock(colours, traits);
    if (!line || showsColour(best, line->colour)) return best;
    return lineAtEdge(*stripes, *line);
  }
  if (traits.linux_console) return bestBlock(colours, traits);
  // Where lines cross or turn, a line is drawn at the cell's edge or middle, as the line it meets
  // is, never in its exact stripe: so the two touch.
  TerminalTraits edges_only = traits;
  edges_only.sextants = false;
  // Stripes but for a pixel or two where another line meets them (the top of boxes crossed by
  // their sides) are drawn as those stripes, so that the line is drawn alike all along.
  if (const auto near = nearlyStripes(cell)) return renderCell(*near, edges_only);
  const TermCell best = bestBlock(colours, traits);
  // (Sextants may show a corner's colours in shapes that break its lines: the corner is found by
  // the colours the blocks of every terminal lose.)
  const TermCell plain_best = traits.sextants ? bestBlock(colours, edges_only) : best;
  // A corner, where a line turns: where the least error loses a colour, the cell is drawn as its
  // top or bottom row, or its left or right column, repeated, as the line's cells beside it are
  // drawn, where that shows the lost colour; the one of least error. A pixel or two lost is no
  // line lost.
  ColourSet lost = 0;
  for (std::uint8_t colour : colours.present()) {
    if (colours.counts[colour] >= 3 && !showsColour(plain_best, colour) &&
        turnsAtCorner(colours.masks[colour]))
      lost |= static_cast<ColourSet>(1U << colour);
  }
  if (lost == 0) return best;
  std::optional<TermCell> corner;
  long least = -1;
  // The lost colour's part in the forms of the lying line and of the upright one, for a corner
  // that neither draws without losing an area.
  std::array<CellMask, 2> arm{};
  std::array<int, 2> arm_colour{-1, -1};
  for (const bool columns : {false, true}) {  // of equals, the lying line
    for (const int index : {0, kCellSize - 1}) {
      const CellPixels profile = repeated(cell, columns, index);
      if (coloursOf(profile).present_count < 2) continue;
      const TermCell candidate = renderCell(profile, edges_only);
      // It must show a lost colour, and lose no area of a colour (a quarter of the cell) for it.
      // And the line must leave the cell on every side the picture's line does, to meet the
      // cells beside it.
      bool shows_lost = false, loses_area = false;
      for (std::uint8_t colour : colours.present()) {
        const bool shown = showsColour(candidate, colour);
        const bool lost_shown = ((lost >> colour) & 1U) != 0 && shown;
        loses_area = loses_area || (!shown && colours.counts[colour] >= 16);
        if (lost_shown) {
          const CellMask shape = shapeOf(candidate.symbol, edges_only);
          const CellMask drawn = candidate.foreground == colour ? shape : ~shape;
          arm[columns ? 1 : 0] = drawn;
          arm_colour[columns ? 1 : 0] = colour;
          shows_lost = shows_lost || leavesByTheSameSides(colours.masks[colour], drawn);
        }
      }
      if (!shows_lost || loses_area) continue;
      const long error = errorOf(candidate, cell, traits);
      if (least < 0 || error < least) {
        corner = candidate;
        least = error;
      }
    }
  }
  if (corner) return *corner;
  // Both arms, neither drawn alone: the smallest shape holding both, so that they meet; but not
  // for an outline's corner (a line darker than all else in the cell), which stays a shape's.
  if (arm_colour[0] < 0 || arm_colour[0] != arm_colour[1]) return best;
  const CellMask both = arm[0] | arm[1];
  const auto line_colour = static_cast<std::uint8_t>(arm_colour[0]);
  bool darkest = true;
  for (std::uint8_t colour : colours.present()) {
    darkest = darkest && (colour == line_colour || lightness(line_colour) < lightness(colour));
  }
  if (darkest) return best;
  std::optional<BlockPattern> holding;
  for (const BlockPattern& pattern : blockPatternsFor(edges_only)) {
    for (const CellMask mask : {pattern.mask, static_cast<CellMask>(~pattern.mask)}) {
      if ((both & ~mask) != 0 || mask == ~CellMask{0}) continue;
      if (!holding || pixelCount(mask) < pixelCount(holding->mask)) {
        holding = BlockPattern{mask, pattern.symbol};
      }
    }
  }
  if (!holding) return best;
  // The rest in the colour that paints it with the least error.
  const bool as_foreground = shapeOf(holding->symbol, edges_only) == holding->mask;
  std::uint8_t rest = line_colour;
  long rest_error = -1;
  for (std::uint8_t colour : colours.present()) {
    if (colour == line_colour) continue;
    long error = 0;
    for (std::uint8_t held : colours.present()) {
      error += static_cast<long>(pixelCount(colours.masks[held] & ~holding->mask)) *
               kSquaredDistance[held][colour];
    }
    if (rest_error < 0 || error < rest_error) {
      rest = colour;
      rest_error = error;
    }
  }
  return as_foreground ? TermCell{holding->symbol, line_colour, rest}
                       : TermCell{holding->symbol, rest, line_colour};
}

TermCell renderPixelCell(const Framebuffer& pixels, int row, int column,
                         const TerminalTraits& traits) {
  return renderCell(cellAsShown(pixels, row, column), traits);
}

TermCell renderTextCell(const TextCell& cell) {
  constexpr std::uint8_t kUsualTextColour = 7;
  const char32_t symbol = unicodeFor(cell.code);
  // Black on black shows nothing on the PC; on the terminal's own background it would.
  if (cell.colour == 0 || symbol == U' ' || symbol == U'\u00A0') return TermCell{};
  const std::uint8_t colour = cell.colour == kUsualTextColour ? kTerminalColour : cell.colour;
  return {symbol, colour, kTerminalColour};
}

CellGrid textScreenCells(const TextScreen& screen) {
  CellGrid grid;
  for (int row = 0; row < kTextRows; ++row) {
    for (int column = 0; column < kTextColumns; ++column) {
      grid[cellIndexOf(row, column)] = renderTextCell(screen.cell(row + 1, column + 1));
    }
  }
  return grid;
}

std::string colourParameters(std::uint8_t colour, bool background, const TerminalTraits& traits) {
  if (colour == kTerminalColour) {
    if (background) return "49";
    return traits.linux_console ? "22;39" : "39";  // the console's bold outlives a colour change
  }
  colour &= 0x0F;
  if (traits.colours == ColourDepth::TrueColour && !traits.linux_console) {
    const Rgb& rgb = kEgaPalette[colour];
    return std::string(background ? "48;2;" : "38;2;") + std::to_string(rgb.red) + ";" +
           std::to_string(rgb.green) + ";" + std::to_string(rgb.blue);
  }
  const int ansi = ansiIndex(colour & 7U);
  const bool bright = colour >= 8;
  if (traits.linux_console) {
    // The console brightens the foreground with bold (and keeps bold until told otherwise);
    // its bright backgrounds would blink, so backgrounds stay dark.
    if (background) return std::to_string(40 + ansi);
    return std::string(bright ? "1;" : "22;") + std::to_string(30 + ansi);
  }
  if (background) return std::to_string((bright ? 100 : 40) + ansi);
  return std::to_string((bright ? 90 : 30) + ansi);
}

}  // namespace vesto
