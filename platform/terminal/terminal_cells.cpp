// From pixels to terminal cells and bytes: exact glyphs become their characters, every other cell
// the block symbol and colour pair with the least colour error, and the encoder sends colours only
// where they change.
#include "platform/terminal/terminal_cells.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/screen/font.h"

namespace vesto {
namespace {

constexpr char32_t kFullBlock = U'\u2588';
constexpr std::uint8_t kColourCount = 16;

// A way of splitting a cell in two: `mask` is the part drawn in the foreground colour.
struct Pattern {
  CellMask mask;
  char32_t symbol;
};

template <typename Inside>
constexpr CellMask maskWhere(Inside inside) {
  CellMask mask = 0;
  for (int y = 0; y < kCellSize; ++y) {
    for (int x = 0; x < kCellSize; ++x) {
      if (inside(x, y)) mask |= CellMask{1} << (63 - (y * kCellSize + x));
    }
  }
  return mask;
}

// Quadrant bits: 1 upper left, 2 upper right, 4 lower left, 8 lower right.
constexpr CellMask quadrantMask(int quadrants) {
  return maskWhere([quadrants](int x, int y) {
    const int bit = (y < 4 ? 0 : 2) + (x < 4 ? 0 : 1);
    return ((quadrants >> bit) & 1) != 0;
  });
}

constexpr char32_t kQuadrantSymbols[16] = {
    U' ',      U'\u2598', U'\u259D', U'\u2580', U'\u2596', U'\u258C', U'\u259E', U'\u259B',
    U'\u2597', U'\u259A', U'\u2590', U'\u259C', U'\u2584', U'\u2599', U'\u259F', kFullBlock,
};

// Sextant bits: 1 and 2 the top third (left, right), 4 and 8 the middle, 16 and 32 the bottom.
// Eight pixel rows split 3 + 2 + 3, so the middle band sits where a terminal draws it.
constexpr CellMask sextantMask(int sextants) {
  return maskWhere([sextants](int x, int y) {
    const int band = y <= 2 ? 0 : (y <= 4 ? 1 : 2);
    const int bit = band * 2 + (x < 4 ? 0 : 1);
    return ((sextants >> bit) & 1) != 0;
  });
}

// U+1FB00 is sextant pattern 1; Unicode leaves out the two half blocks (21 and 42), which have
// symbols of their own, and the empty and full cells.
constexpr char32_t sextantSymbol(int sextants) {
  return static_cast<char32_t>(0x1FB00 + sextants - 1 - (sextants > 21 ? 1 : 0) -
                               (sextants > 42 ? 1 : 0));
}

constexpr int kHalfQuadrants[] = {3, 12, 5, 10};  // upper, lower, left, right

std::vector<Pattern> patternsFor(const TerminalTraits& traits) {
  std::vector<Pattern> patterns{{0, U' '}};
  if (traits.linux_console) patterns.push_back({~CellMask{0}, kFullBlock});
  for (int quadrants : kHalfQuadrants) {
    patterns.push_back({quadrantMask(quadrants), kQuadrantSymbols[quadrants]});
  }
  if (traits.linux_console) {
    // The console's font has the three shades; as patterns they are the font's own glyphs.
    for (std::uint8_t code : {std::uint8_t{176}, std::uint8_t{177}, std::uint8_t{178}}) {
      patterns.push_back({maskOf(glyphFor(code)), unicodeFor(code)});
    }
    return patterns;
  }
  if (traits.quadrants) {
    for (int quadrants = 1; quadrants < 15; ++quadrants) {
      if (std::find(std::begin(kHalfQuadrants), std::end(kHalfQuadrants), quadrants) !=
          std::end(kHalfQuadrants)) {
        continue;
      }
      patterns.push_back({quadrantMask(quadrants), kQuadrantSymbols[quadrants]});
    }
  }
  if (traits.sextants) {
    for (int sextants = 1; sextants < 63; ++sextants) {
      if (sextants == 21 || sextants == 42) continue;  // the left and right halves
      patterns.push_back({sextantMask(sextants), sextantSymbol(sextants)});
    }
  }
  return patterns;
}

// Each set is made the first time a terminal of its kind asks for it.
const std::vector<Pattern>& cachedPatterns(const TerminalTraits& traits) {
  if (traits.linux_console) {
    static const std::vector<Pattern> linux_console = patternsFor({.linux_console = true});
    return linux_console;
  }
  if (traits.sextants) {
    static const std::vector<Pattern> sextants = patternsFor({.sextants = true});
    return sextants;
  }
  if (traits.quadrants) {
    static const std::vector<Pattern> quadrants = patternsFor({});
    return quadrants;
  }
  static const std::vector<Pattern> halves = patternsFor({.quadrants = false});
  return halves;
}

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

// The console's background has only the eight dark colours (its ninth bit means blinking).
bool allowedBackground(std::uint8_t colour, const TerminalTraits& traits) {
  return !traits.linux_console || colour < 8;
}

std::optional<TermCell> exactGlyph(const CellColours& colours, const TerminalTraits& traits) {
  if (colours.present_count != 2) return std::nullopt;
  // As the screen dump reads it: the glyph is most likely the smaller part, on a tie the higher
  // colour; inverse video is caught by trying the other way round.
  std::uint8_t glyph_colour = colours.present_colours[1];
  std::uint8_t other = colours.present_colours[0];
  if (colours.counts[other] < colours.counts[glyph_colour]) std::swap(glyph_colour, other);
  for (int attempt = 0; attempt < 2; ++attempt, std::swap(glyph_colour, other)) {
    const auto code = codeForMask(colours.masks[glyph_colour]);
    if (!code) continue;
    if (traits.linux_console) {
      // Outside ASCII the console's font may lack the character; its blocks and shades come out
      // exactly from the patterns anyway.
      if (*code <= 32 || *code >= 127) return std::nullopt;
      return TermCell{unicodeFor(*code), glyph_colour, static_cast<std::uint8_t>(other & 7U)};
    }
    return TermCell{unicodeFor(*code), glyph_colour, other};
  }
  return std::nullopt;
}

struct Choice {
  std::uint8_t colour = 0;
  long error = 0;
};

using ColourSet = std::uint16_t;  // bit c stands for palette colour c

// Among `options`, the colour that paints a region of the cell with the least squared error, the
// lowest one on a tie; `inside` counts the region's pixels of each colour the cell holds.
Choice bestColour(const CellColours& colours, const std::array<int, kColourCount>& inside,
                  ColourSet options) {
  Choice best{0, -1};
  for (ColourSet rest = options; rest != 0; rest &= static_cast<ColourSet>(rest - 1)) {
    const auto option = static_cast<std::uint8_t>(std::countr_zero(rest));
    long error = 0;
    for (std::uint8_t colour : colours.present()) {
      error += static_cast<long>(inside[colour]) * kSquaredDistance[colour][option];
    }
    if (best.error < 0 || error < best.error) best = {option, error};
  }
  return best;
}

TermCell bestBlock(const CellColours& colours, const TerminalTraits& traits) {
  // A region is painted in one of the colours the cell holds; a console background, which has no
  // bright colours, in the dark halves of the bright ones.
  ColourSet foreground_options = 0, background_options = 0;
  for (std::uint8_t colour : colours.present()) {
    foreground_options |= static_cast<ColourSet>(1U << colour);
    const std::uint8_t background = allowedBackground(colour, traits) ? colour : colour & 7U;
    background_options |= static_cast<ColourSet>(1U << background);
  }
  TermCell best_cell;
  long best_error = -1;
  for (const Pattern& pattern : cachedPatterns(traits)) {
    std::array<int, kColourCount> in_foreground{}, in_background{};
    for (std::uint8_t colour : colours.present()) {
      in_foreground[colour] = std::popcount(colours.masks[colour] & pattern.mask);
      in_background[colour] = colours.counts[colour] - in_foreground[colour];
    }
    const Choice foreground = pattern.mask == 0
                                  ? Choice{0, 0}
                                  : bestColour(colours, in_foreground, foreground_options);
    long error = foreground.error;
    std::uint8_t background_colour = foreground.colour;
    if (pattern.mask != ~CellMask{0}) {
      const Choice background = bestColour(colours, in_background, background_options);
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

constexpr int ansiIndex(std::uint8_t ega) {
  // EGA counts blue, green, red from bit 0; ANSI counts red, green, blue.
  return ((ega & 1) << 2) | (ega & 2) | ((ega & 4) >> 2);
}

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

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

TerminalTraits traitsFromEnvironment(const std::function<const char*(const char*)>& lookup) {
  auto value = [&lookup](const char* name) -> std::string_view {
    const char* text = lookup(name);
    return text != nullptr ? std::string_view(text) : std::string_view();
  };
  TerminalTraits traits;
  const std::string_view term = value("TERM");
  traits.linux_console = startsWith(term, "linux");
  if (traits.linux_console) {
    traits.quadrants = false;
    return traits;
  }
  const std::string_view colour_term = value("COLORTERM");
  if (colour_term == "truecolor" || colour_term == "24bit") traits.colours = ColourDepth::TrueColour;
  // Terminals that draw the legacy-computing blocks themselves, whatever the font.
  traits.sextants = term == "xterm-kitty" || !value("KITTY_WINDOW_ID").empty() ||
                    startsWith(term, "foot") || term == "wezterm" ||
                    value("TERM_PROGRAM") == "WezTerm";
  return traits;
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

TermCell oneColourCell(std::uint8_t colour, const TerminalTraits& traits) {
  colour &= 0x0FU;
  if (!allowedBackground(colour, traits)) return {kFullBlock, colour, colour};
  return {U' ', colour, colour};
}

TermCell renderCell(const CellPixels& cell, const TerminalTraits& traits) {
  const CellColours colours = coloursOf(cell);
  if (colours.present_count == 1) return oneColourCell(colours.present_colours[0], traits);
  if (auto glyph = exactGlyph(colours, traits)) return *glyph;
  return bestBlock(colours, traits);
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

// ---- CellEncoder -----------------------------------------------------------------------------

void CellEncoder::moveTo(std::string& out, int row, int column) const {
  out += "\x1b[";
  if (row != 0 || column != 0) {
    out += std::to_string(row + 1);
    if (column != 0) {
      out += ';';
      out += std::to_string(column + 1);
    }
  }
  out += 'H';
}

void CellEncoder::put(std::string& out, const TermCell& cell) {
  const bool shows_foreground = cell.symbol != U' ';
  const bool shows_background = cell.symbol != kFullBlock;
  std::string parameters;
  if (shows_foreground && (!colours_known_ || foreground_ != cell.foreground)) {
    parameters = colourParameters(cell.foreground, false, traits_);
  }
  if (shows_background && (!colours_known_ || background_ != cell.background)) {
    if (!parameters.empty()) parameters += ';';
    parameters += colourParameters(cell.background, true, traits_);
  }
  if (!colours_known_) {
    // Until both are set, the one this cell leaves alone is still unknown.
    if (shows_foreground && shows_background) colours_known_ = true;
  }
  if (!parameters.empty()) {
    out += "\x1b[";
    out += parameters;
    out += 'm';
  }
  if (shows_foreground) foreground_ = cell.foreground;
  if (shows_background) background_ = cell.background;
  appendUtf8(out, cell.symbol);
}

void CellEncoder::resetColours(std::string& out) {
  out += "\x1b[0m";
  colours_known_ = true;
  foreground_ = kTerminalColour;
  background_ = kTerminalColour;
}

}  // namespace vesto
