// The opening picture's terminal cells drawn ideally at the cell sizes of real terminals and
// measured against the exact picture scaled to the same size: the eight entry boxes' sides stand
// within two pixels of their places however many boxes are lit, the boxes' bottom stands apart
// from the panel's frame, the frame's, the boxes' and the plate's lines run on through their
// corners, and the keyholes keep their ring.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <queue>
#include <string>
#include <vector>

#include "common/emblem.h"
#include "common/screen.h"
#include "tests/platform/terminal/terminal_variants.h"
#include "tests/support/ideal_rendering.h"
#include "tests/support/in_process_facility.h"
#include "tests/support/model_terminal.h"

namespace vesto {
namespace {

using terminal_test::kTerminalVariants;
using testing::CellSize;
using testing::IndexedPicture;

constexpr std::uint8_t kBrown = 6, kLitGreen = 10, kYellow = 14, kMagenta = 13, kWhite = 15;
constexpr int kBoxesRow = 15;  // the cell row the boxes' sides cross, y 120 - 127

// Cell sizes of the terminals people use: xterm's fixed font (6 x 13), and DejaVu Sans Mono and
// its kin from 7 to 9 pixels wide.
constexpr CellSize kCellSizes[] = {{6, 13}, {7, 15}, {8, 16}, {9, 18}};
// A terminal that draws the one-eighth blocks itself draws every line in its place at any size.
constexpr CellSize kLargeCellSizes[] = {{10, 20}, {12, 24}, {16, 32}};

std::string sizeName(CellSize size) {
  return std::to_string(size.width) + " x " + std::to_string(size.height);
}

// The guard's picture with the first `lit` boxes lit.
Framebuffer guardPicture(int lit) {
  setVideoMode(kGraphicsMode);
  drawEmblem(EmblemFor::Guard);
  drawPasswordPanel();
  setColor(10);
  for (int box = 1; box <= lit; ++box) fillEntryCell(box);
  return testing::captureScreen();
}

struct ColourRun {
  std::uint8_t colour;
  int first, last;  // inclusive
  double middle() const { return (first + last) / 2.0; }
};

std::vector<ColourRun> runsAlongRow(const IndexedPicture& picture, int y, int left, int right) {
  std::vector<ColourRun> runs;
  for (int x = left; x < right; ++x) {
    const std::uint8_t colour = picture.at(x, y);
    if (runs.empty() || runs.back().colour != colour) {
      runs.push_back({colour, x, x});
    } else {
      runs.back().last = x;
    }
  }
  return runs;
}

std::string coloursDownColumn(const IndexedPicture& picture, int x, int top, int bottom) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string colours;
  for (int y = top; y < bottom; ++y) {
    const char colour = kDigits[picture.at(x, y) & 0x0F];
    if (colours.empty() || colours.back() != colour) {
      if (!colours.empty()) colours += '.';
      colours += colour;
    }
  }
  return colours;
}

// The middles of the brown runs across the boxes' row, from the panel's left side to its right.
std::vector<double> sidesOf(const IndexedPicture& picture, CellSize size) {
  const int y = kBoxesRow * size.height + size.height / 2;
  std::vector<double> sides;
  for (const ColourRun& run : runsAlongRow(picture, y, 34 * size.width, 47 * size.width)) {
    if (run.colour == kBrown) sides.push_back(run.middle());
  }
  return sides;
}

class OpeningPictureRenderedIdeally : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::useFacilityInThisProcess(); }
};

void expectBoxesInPlace(const Framebuffer& screen, int lit, const terminal_test::TerminalVariant& variant,
                        CellSize size) {
  const std::string where =
      std::string(variant.name) + ", cells of " + sizeName(size) + ", " + std::to_string(lit) + " lit";
  const IndexedPicture ideal =
      testing::idealRendering(testing::terminalCells(screen, variant.traits), size);
  // Where the sides stand in the exact picture, scaled: the middle of each brown pixel's place.
  std::vector<double> wanted;
  for (const double side : sidesOf(testing::scaledScreen(screen, {8, 8}), {8, 8})) {
    wanted.push_back((side + 0.5) * size.width / 8.0 - 0.5);
  }
  ASSERT_EQ(wanted.size(), 9U) << "the exact picture: nine sides";
  const std::vector<double> sides = sidesOf(ideal, size);
  ASSERT_EQ(sides.size(), 9U) << where << ": nine sides, eight boxes";
  for (std::size_t side = 0; side < sides.size(); ++side) {
    EXPECT_LE(std::abs(sides[side] - wanted[side]), 2.0)
        << where << ": side " << side + 1 << " at " << sides[side] << ", wanted at "
        << wanted[side];
  }
  // Each box lit or dark as in the picture, and the boxes' bottom apart from the frame: down the
  // middle of each box, its inside, its brown bottom, the panel's black, the yellow frame, the
  // plate.
  const int y = kBoxesRow * size.height + size.height / 2;
  for (int box = 0; box < 8; ++box) {
    const auto left = static_cast<int>(std::lround(sides[static_cast<std::size_t>(box)]));
    const auto right = static_cast<int>(std::lround(sides[static_cast<std::size_t>(box) + 1]));
    int green = 0;
    for (int x = left + 1; x < right; ++x) green += ideal.at(x, y) == kLitGreen ? 1 : 0;
    EXPECT_EQ(green > 0, box < lit) << where << ": box " << box + 1 << " has " << green
                                    << " green pixels across";
    // Down the middle of the widest part of the box's inside in its colour.
    const std::uint8_t inside = box < lit ? kLitGreen : 0;
    int middle = (left + right) / 2, widest = 0;
    for (const ColourRun& run : runsAlongRow(ideal, y, left + 1, right)) {
      if (run.colour == inside && run.last - run.first + 1 > widest) {
        widest = run.last - run.first + 1;
        middle = (run.first + run.last) / 2;
      }
    }
    const std::string expected = std::string(box < lit ? "a" : "0") + ".6.0.e.d";
    EXPECT_EQ(coloursDownColumn(ideal, middle, y, 18 * size.height), expected)
        << where << ": down the middle of box " << box + 1;
  }
}

TEST_F(OpeningPictureRenderedIdeally, TheEightBoxesStandInPlaceApartFromTheFrame) {
  for (int lit = 0; lit <= 8; ++lit) {
    const Framebuffer screen = guardPicture(lit);
    for (const auto& variant : kTerminalVariants) {
      if (variant.traits.linux_console) continue;  // its font has no lines but at the halves
      for (const CellSize size : kCellSizes) expectBoxesInPlace(screen, lit, variant, size);
      if (!variant.traits.sextants) continue;
      for (const CellSize size : kLargeCellSizes) expectBoxesInPlace(screen, lit, variant, size);
    }
  }
}

// Whether pixels of `colour` join, within the cells around (row, column), the window's edge on
// the `from` side to its edge on the `to` side: a line running on through its corner.
enum class Side { Left, Right, Top, Bottom };
bool lineRunsThrough(const IndexedPicture& picture, CellSize size, int row, int column,
                     std::uint8_t colour, Side from, Side to) {
  const int left = (column - 1) * size.width, right = (column + 2) * size.width - 1;
  const int top = (row - 1) * size.height, bottom = (row + 2) * size.height - 1;
  auto onSide = [&](Side side, int x, int y) {
    switch (side) {
      case Side::Left: return x == left;
      case Side::Right: return x == right;
      case Side::Top: return y == top;
      case Side::Bottom: return y == bottom;
    }
    return false;
  };
  const int width = right - left + 1;
  std::vector<bool> seen(static_cast<std::size_t>(width * (bottom - top + 1)), false);
  std::queue<std::pair<int, int>> next;
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) {
      if (onSide(from, x, y) && picture.at(x, y) == colour) {
        next.push({x, y});
        seen[static_cast<std::size_t>((y - top) * width + x - left)] = true;
      }
    }
  }
  while (!next.empty()) {
    const auto [x, y] = next.front();
    next.pop();
    if (onSide(to, x, y)) return true;
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        const int nx = x + dx, ny = y + dy;
        if (nx < left || nx > right || ny < top || ny > bottom) continue;
        const auto at = static_cast<std::size_t>((ny - top) * width + nx - left);
        if (seen[at] || picture.at(nx, ny) != colour) continue;
        seen[at] = true;
        next.push({nx, ny});
      }
    }
  }
  return false;
}

TEST_F(OpeningPictureRenderedIdeally, TheFramesLinesRunOnThroughTheirCorners) {
  struct Corner {
    int row, column;
    std::uint8_t colour;
    Side from, to;
    const char* what;
  };
  const Corner corners[] = {
      {8, 34, kYellow, Side::Right, Side::Bottom, "the panel's top left corner"},
      {8, 46, kYellow, Side::Left, Side::Bottom, "the panel's top right corner"},
      {17, 34, kYellow, Side::Right, Side::Top, "the panel's bottom left corner"},
      {17, 46, kYellow, Side::Left, Side::Top, "the panel's bottom right corner"},
      {6, 12, kWhite, Side::Right, Side::Bottom, "the plate's top left corner"},
      {18, 12, kWhite, Side::Right, Side::Top, "the plate's bottom left corner"},
      {6, 68, kWhite, Side::Left, Side::Bottom, "the plate's top right corner"},
      {18, 68, kWhite, Side::Left, Side::Top, "the plate's bottom right corner"},
      {14, 35, kBrown, Side::Right, Side::Bottom, "the first box's top left corner"},
      {16, 35, kBrown, Side::Right, Side::Top, "the first box's bottom left corner"},
      {14, 45, kBrown, Side::Left, Side::Bottom, "the last box's top right corner"},
      {16, 45, kBrown, Side::Left, Side::Top, "the last box's bottom right corner"},
  };
  const Framebuffer screen = guardPicture(0);
  for (const auto& variant : kTerminalVariants) {
    if (variant.traits.linux_console) continue;
    const CellGrid cells = testing::terminalCells(screen, variant.traits);
    for (const CellSize size : kCellSizes) {
      const IndexedPicture ideal = testing::idealRendering(cells, size);
      const IndexedPicture exact = testing::scaledScreen(screen, {8, 8});
      for (const Corner& corner : corners) {
        ASSERT_TRUE(lineRunsThrough(exact, {8, 8}, corner.row, corner.column, corner.colour,
                                    corner.from, corner.to))
            << corner.what << " in the exact picture";
        EXPECT_TRUE(lineRunsThrough(ideal, size, corner.row, corner.column, corner.colour,
                                    corner.from, corner.to))
            << variant.name << ", cells of " << sizeName(size) << ": " << corner.what;
      }
    }
  }
}

TEST_F(OpeningPictureRenderedIdeally, TheKeyholesKeepTheirRing) {
  // Across each keyhole's hole and down from above it: the plate, the grey ring, the black hole,
  // and on across the grey ring again to the plate.
  const Framebuffer screen = guardPicture(0);
  for (const auto& variant : kTerminalVariants) {
    if (variant.traits.linux_console) continue;  // the plate is dimmed there
    const CellGrid cells = testing::terminalCells(screen, variant.traits);
    for (const CellSize size : kCellSizes) {
      const IndexedPicture ideal = testing::idealRendering(cells, size);
      for (const int middle : {216, 434}) {
        const int x = middle * size.width / 8, y = 90 * size.height / 8;
        std::string across;
        for (const ColourRun& run : runsAlongRow(ideal, y, (middle - 40) * size.width / 8,
                                           (middle + 40) * size.width / 8)) {
          if (run.last - run.first + 1 < 2 && run.colour == 0) continue;  // an outline's trace
          if (!across.empty() && across.back() == "0123456789abcdef"[run.colour]) continue;
          if (!across.empty()) across += '.';
          across += "0123456789abcdef"[run.colour];
        }
        EXPECT_EQ(across, "d.8.0.8.d") << variant.name << ", cells of " << sizeName(size)
                                       << ": across the keyhole at x " << middle;
        const std::string down = coloursDownColumn(ideal, x, 60 * size.height / 8, y);
        EXPECT_EQ(down.substr(0, 1), "d") << variant.name << ": above the keyhole";
        EXPECT_NE(down.find("8.0"), std::string::npos)
            << variant.name << ", cells of " << sizeName(size) << ": the ring above the hole at x "
            << middle << " (" << down << ")";
      }
    }
  }
}

}  // namespace
}  // namespace vesto
