// The block symbols as masks: halves, eighths, quadrants and sextants of the Unicode block
// elements and legacy-computing blocks, the sets of each kind of terminal, and their complements.
#include "platform/terminal/block_symbols.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/terminal/terminal_traits.h"

namespace vesto {
namespace {

template <typename Inside>
constexpr CellMask maskWhere(Inside inside) {
  CellMask mask = 0;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      if (inside(x, y)) mask |= CellMask{1} << (63 - (y * 8 + x));
    }
  }
  return mask;
}

// Lower k/8 is U+2580 + k (U+2584 the lower half, U+2588 the full block); left k/8 is
// U+2590 - k (U+258C the left half).
constexpr char32_t lowerEighths(int rows) { return static_cast<char32_t>(0x2580 + rows); }
constexpr char32_t leftEighths(int columns) { return static_cast<char32_t>(0x2590 - columns); }
constexpr char32_t kUpperHalf = U'\u2580';
constexpr char32_t kRightHalf = U'\u2590';
constexpr char32_t kUpperEighth = U'\u2594';
constexpr char32_t kRightEighth = U'\u2595';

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
constexpr int kHalfQuadrants[] = {3, 12, 5, 10};  // upper, lower, left, right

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
constexpr bool isHalfSextant(int sextants) { return sextants == 21 || sextants == 42; }

std::vector<BlockPattern> patternsFor(const TerminalTraits& traits) {
  std::vector<BlockPattern> patterns{{0, U' '}};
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
  // Lower and left eighths; the upper and right ones are their complements.
  for (int depth : {1, 2, 3, 5, 6, 7}) {
    patterns.push_back({edgeBandMask(CellEdge::Bottom, depth), lowerEighths(depth)});
    patterns.push_back({edgeBandMask(CellEdge::Left, depth), leftEighths(depth)});
  }
  if (traits.quadrants) {
    // One of each complementary pair: the pairs are q and 15 - q.
    for (int quadrants = 1; quadrants < 8; ++quadrants) {
      if (std::find(std::begin(kHalfQuadrants), std::end(kHalfQuadrants), quadrants) !=
          std::end(kHalfQuadrants)) {
        continue;
      }
      patterns.push_back({quadrantMask(quadrants), kQuadrantSymbols[quadrants]});
    }
  }
  if (traits.sextants) {
    // The thirds at the top and bottom (and what is left of them) are eighths already.
    auto listed = [&patterns](CellMask mask) {
      return std::any_of(patterns.begin(), patterns.end(), [mask](const BlockPattern& pattern) {
        return pattern.mask == mask || pattern.mask == ~mask;
      });
    };
    for (int sextants = 1; sextants < 32; ++sextants) {
      if (isHalfSextant(sextants) || listed(sextantMask(sextants))) continue;
      patterns.push_back({sextantMask(sextants), sextantSymbol(sextants)});
    }
  }
  return patterns;
}

// The sextant pattern of a symbol, or 0.
int sextantsOf(char32_t symbol) {
  if (symbol < 0x1FB00 || symbol > 0x1FB3B) return 0;
  int sextants = static_cast<int>(symbol - 0x1FB00) + 1;
  if (sextants >= 21) ++sextants;
  if (sextants >= 42) ++sextants;
  return sextants;
}

}  // namespace

CellMask edgeBandMask(CellEdge edge, int width) {
  return maskWhere([edge, width](int x, int y) {
    switch (edge) {
      case CellEdge::Top:
        return y < width;
      case CellEdge::Bottom:
        return y >= 8 - width;
      case CellEdge::Left:
        return x < width;
      case CellEdge::Right:
        return x >= 8 - width;
    }
    return false;
  });
}

EdgeBand edgeBand(CellEdge edge, int width) {
  switch (edge) {
    case CellEdge::Top:
      return {lowerEighths(8 - width), false};
    case CellEdge::Bottom:
      return {lowerEighths(width), true};
    case CellEdge::Left:
      return {leftEighths(width), true};
    case CellEdge::Right:
      return {leftEighths(8 - width), false};
  }
  return {U' ', true};
}

std::span<const BlockPattern> blockPatternsFor(const TerminalTraits& traits) {
  // Each set is made the first time a terminal of its kind asks for it.
  if (traits.linux_console) {
    static const std::vector<BlockPattern> linux_console = patternsFor({.linux_console = true});
    return linux_console;
  }
  if (traits.sextants) {
    static const std::vector<BlockPattern> sextants = patternsFor({.sextants = true});
    return sextants;
  }
  if (traits.quadrants) {
    static const std::vector<BlockPattern> quadrants = patternsFor({});
    return quadrants;
  }
  static const std::vector<BlockPattern> halves = patternsFor({.quadrants = false});
  return halves;
}

int litPixels(char32_t symbol) {
  if (symbol == U' ') return 0;
  if (symbol == kUpperHalf || symbol == kRightHalf) return 32;
  if (symbol == kUpperEighth || symbol == kRightEighth) return 8;
  if (symbol > kUpperHalf && symbol <= kFullBlock) return 8 * static_cast<int>(symbol - 0x2580);
  if (symbol > kFullBlock && symbol < kRightHalf) return 8 * static_cast<int>(0x2590 - symbol);
  for (int quadrants = 1; quadrants < 16; ++quadrants) {
    if (kQuadrantSymbols[quadrants] != symbol) continue;
    int pixels = 0;
    for (int bit = 0; bit < 4; ++bit) pixels += ((quadrants >> bit) & 1) * 16;
    return pixels;
  }
  if (const int sextants = sextantsOf(symbol); sextants != 0) {
    // The bands are three, two and three rows deep, each sextant four columns wide.
    constexpr int kBandPixels[] = {12, 12, 8, 8, 12, 12};
    int pixels = 0;
    for (int bit = 0; bit < 6; ++bit) pixels += ((sextants >> bit) & 1) * kBandPixels[bit];
    return pixels;
  }
  return -1;
}

std::optional<char32_t> swappedSymbol(char32_t symbol, const TerminalTraits& traits) {
  constexpr std::array<std::pair<char32_t, char32_t>, 2> kEveryTerminal = {
      {{kUpperHalf, lowerEighths(4)}, {leftEighths(4), kRightHalf}}};
  constexpr std::array<std::pair<char32_t, char32_t>, 2> kWithEighths = {
      {{lowerEighths(7), kUpperEighth}, {leftEighths(7), kRightEighth}}};
  auto find = [symbol](const auto& pairs) -> std::optional<char32_t> {
    for (const auto& [one, other] : pairs) {
      if (symbol == one) return other;
      if (symbol == other) return one;
    }
    return std::nullopt;
  };
  if (auto found = find(kEveryTerminal)) return found;
  if (traits.linux_console) return std::nullopt;
  if (auto found = find(kWithEighths)) return found;
  if (traits.quadrants || traits.sextants) {
    for (int quadrants = 1; quadrants < 15; ++quadrants) {
      if (kQuadrantSymbols[quadrants] == symbol) return kQuadrantSymbols[15 - quadrants];
    }
  }
  if (traits.sextants) {
    if (const int sextants = sextantsOf(symbol); sextants != 0) return sextantSymbol(63 - sextants);
  }
  return std::nullopt;
}

}  // namespace vesto
