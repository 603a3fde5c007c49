// The 8 x 8 font of the PC character set (codes 0-255), the lookup from a cell's pixels back to
// the character it shows, and the Unicode character each code stands for.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace vesto {

using Glyph = std::array<std::uint8_t, 8>;  // rows top first, bit 7 the leftmost pixel

const Glyph& glyphFor(std::uint8_t code);

// A cell's 64 pixels as a mask: bit 63 - (row * 8 + column) set where the pixel is foreground.
using CellMask = std::uint64_t;
CellMask maskOf(const Glyph& glyph);

// The code whose glyph is exactly this mask; where codes share a glyph, printable ASCII wins,
// then the lowest code. None for a mask that is no glyph.
std::optional<std::uint8_t> codeForMask(CellMask mask);

char32_t unicodeFor(std::uint8_t code);  // code 0 reads as a space
std::string utf8For(std::uint8_t code);

}  // namespace vesto
