// Reads the screen back as text: each 8 x 8 cell becomes the character whose glyph it shows, so
// tests and scripted runs can compare screens as 80 x 25 lines a person can read.
#include "platform/display/screen_dump.h"

#include <array>
#include <cstddef>
#include <optional>
#include <utility>

#include "platform/screen/font.h"
#include "platform/screen/text_screen.h"

namespace vesto {
namespace {

constexpr const char* kUnreadableCell = "\u2591";  // light shade, as in code page 437's 176

// The character one cell shows, or none when it is not one glyph in two colours.
std::optional<std::uint8_t> readCell(const Framebuffer& pixels, int left_x, int top_y) {
  std::array<CellMask, 16> masks{};
  std::array<int, 16> counts{};
  for (int y = 0; y < kCellSize; ++y) {
    for (int x = 0; x < kCellSize; ++x) {
      const std::size_t colour = pixels.at(left_x + x, top_y + y) & 0x0FU;
      masks[colour] |= CellMask{1} << (63 - (y * kCellSize + x));
      ++counts[colour];
    }
  }
  std::array<std::size_t, 2> present{};
  std::size_t colours = 0;
  for (std::size_t colour = 0; colour < counts.size(); ++colour) {
    if (counts[colour] == 0) continue;
    if (colours == present.size()) return std::nullopt;  // three or more colours
    present[colours++] = colour;
  }
  if (colours == 1) return std::uint8_t{' '};
  // The glyph is most likely the colour with fewer pixels (text on a background); on a tie the
  // higher colour, since text is usually brighter than what it stands on. Inverse video, where
  // the background is the smaller part, is caught by trying the other way round.
  std::size_t foreground = present[1];
  std::size_t background = present[0];
  if (counts[present[0]] < counts[present[1]]) std::swap(foreground, background);
  if (const auto code = codeForMask(masks[foreground])) return code;
  return codeForMask(masks[background]);
}

}  // namespace

Framebuffer pixelsOf(const ScreenView& view) {
  if (view.mode == VideoMode::Graphics) return view.graphics;
  return renderTextScreen(view.text);
}

std::string describeScreen(const Framebuffer& pixels) {
  std::string text;
  // Most cells are ASCII; room for a few three-byte characters avoids regrowing.
  text.reserve(static_cast<std::size_t>(kTextRows * (kTextColumns + 1) * 2));
  for (int row = 0; row < kTextRows; ++row) {
    for (int column = 0; column < kTextColumns; ++column) {
      const auto code = readCell(pixels, column * kCellSize, row * kCellSize);
      text += code ? utf8For(*code) : std::string(kUnreadableCell);
    }
    text += '\n';
  }
  return text;
}

}  // namespace vesto
