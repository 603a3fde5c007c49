// From pixels to terminal cells: exact glyphs become their characters, whatever third colour
// touches them; every other cell the block symbol and colour pair with the least colour error,
// lines of stripes kept at the cell's edge; and the palette as terminal colours.
#include "platform/terminal/terminal_cells.h"

#include <algorithm>
#include <bit>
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

}  // namespace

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
  const TermCell best = bestBlock(colours, traits);
  // The console's font has no eighths to draw a line at an edge with.
  if (traits.linux_console) return best;
  const auto stripes = stripesOf(colours);
  if (!stripes) return best;
  const auto line = mostVisibleLine(*stripes);
  if (!line || showsColour(best, line->colour)) return best;
  return lineAtEdge(*stripes, *line);
}

TermCell renderPixelCell(const Framebuffer& pixels, int row, int column,
                         const TerminalTraits& traits) {
  return renderCell(cellPixelsAt(pixels, row, column), traits);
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
