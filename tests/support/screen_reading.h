// Reading a screen as the tests compare it: the 80 x 25 text cell by cell (a "░" is one column
// although it takes three bytes), the colours found in a region, and where two screens differ.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/screen/framebuffer.h"
#include "platform/screen/painter.h"

namespace vesto::testing {

// The 25 lines of a screen's text (as BASE.txt holds it), each split into its cells.
std::vector<std::vector<std::string>> textCells(const std::string& screen_text);

// `count` cells of row `row` from column `column`, both 1-based, joined; "<off screen>" when the
// range leaves the screen.
std::string textAt(const std::string& screen_text, int row, int column, int count);

// The distinct colours of the region as rising palette digits, e.g. "0e" for black and yellow.
std::string coloursIn(const Framebuffer& pixels, const PixelRect& region);

// The smallest rectangle holding every pixel in which the screens differ; none when equal.
std::optional<PixelRect> differingBounds(const Framebuffer& a, const Framebuffer& b);

// How many pixels differ between the screens.
long differingPixels(const Framebuffer& a, const Framebuffer& b);

}  // namespace vesto::testing
