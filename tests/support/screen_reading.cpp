// Screen text split into cells, colour sets of regions, and the bounds of a difference.
#include "tests/support/screen_reading.h"

#include <algorithm>
#include <array>

namespace vesto::testing {

// Splits screen text into cells and compares or summarises pixel screens for the tests. textCells
// cuts UTF-8 text into one string per character and is the base of textAt; the other functions
// read framebuffers and keep nothing between calls. Rows and columns of text count from 1, pixels
// from 0.
std::vector<std::vector<std::string>> textCells(const std::string& screen_text) {
  std::vector<std::vector<std::string>> lines(1);
  for (std::size_t at = 0; at < screen_text.size();) {
    const auto lead = static_cast<unsigned char>(screen_text[at]);
    if (lead == '\n') {
      lines.emplace_back();
      ++at;
      continue;
    }
    // The first byte tells how many bytes the character has: 0xE2, which starts "░", lies below
    // 0xF0 and gives 3.
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    lines.back().push_back(screen_text.substr(at, length));
    at += length;
  }
  // A newline at the end opens one line too many: "a\nb\n" gives three, of which the empty last
  // one goes.
  if (lines.back().empty()) lines.pop_back();
  return lines;
}

std::string textAt(const std::string& screen_text, int row, int column, int count) {
  const auto lines = textCells(screen_text);
  if (row < 1 || static_cast<std::size_t>(row) > lines.size() || column < 1 || count < 0) {
    return "<off screen>";
  }
  const auto& cells = lines[static_cast<std::size_t>(row - 1)];
  const auto first = static_cast<std::size_t>(column - 1);
  // In a row of 80 cells, column 79 with count 3 needs 78 + 3 = 81 cells and is refused.
  if (first + static_cast<std::size_t>(count) > cells.size()) return "<off screen>";
  std::string text;
  for (std::size_t cell = first; cell < first + static_cast<std::size_t>(count); ++cell) {
    text += cells[cell];
  }
  return text;
}

std::string coloursIn(const Framebuffer& pixels, const PixelRect& region) {
  std::array<bool, 16> seen{};
  for (int y = region.top; y <= region.bottom; ++y) {
    for (int x = region.left; x <= region.right; ++x) {
      // The region's edges are inclusive, and parts off the screen are skipped.
      if (Framebuffer::contains(x, y)) seen[pixels.at(x, y) & 0x0FU] = true;
    }
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string colours;
  for (std::size_t colour = 0; colour < seen.size(); ++colour) {
    if (seen[colour]) colours += kDigits[colour];
  }
  return colours;
}

std::optional<PixelRect> differingBounds(const Framebuffer& a, const Framebuffer& b) {
  std::optional<PixelRect> bounds;
  for (int y = 0; y < Framebuffer::kHeight; ++y) {
    for (int x = 0; x < Framebuffer::kWidth; ++x) {
      if (a.at(x, y) == b.at(x, y)) continue;
      if (!bounds) {
        bounds = PixelRect{x, y, x, y};
        continue;
      }
      bounds->left = std::min(bounds->left, x);
      bounds->right = std::max(bounds->right, x);
      // Rows only rise, so the first difference fixes top and the latest one sets bottom.
      bounds->bottom = y;
    }
  }
  return bounds;
}

long differingPixels(const Framebuffer& a, const Framebuffer& b) {
  long count = 0;
  for (int y = 0; y < Framebuffer::kHeight; ++y) {
    for (int x = 0; x < Framebuffer::kWidth; ++x) count += a.at(x, y) != b.at(x, y);
  }
  return count;
}

}  // namespace vesto::testing
