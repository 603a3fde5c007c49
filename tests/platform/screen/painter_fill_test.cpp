// The boundary fill: what it fills through (the drawing colour, any colour but the boundary),
// where it stops (boundary colour, 4-connectivity, the viewport edge), the seeds that fill
// nothing, and whole-screen regions that a recursive fill could not survive.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/screen/framebuffer.h"
#include "platform/screen/painter.h"
#include "tests/platform/screen/painter_test_support.h"

namespace vesto {
namespace {

using painter_test::paintRows;
using painter_test::showsRows;
using painter_test::untouchedOutside;

struct FillCase {
  const char* name;
  std::vector<std::string> before;  // painted at (0,0) on a screen of colour 0
  int seed_x, seed_y;
  int boundary_colour;
  int drawing_colour;
  std::vector<std::string> after;
};
void PrintTo(const FillCase& c, std::ostream* os) { *os << c.name; }

class FillPictureTest : public ::testing::TestWithParam<FillCase> {};

TEST_P(FillPictureTest, FillsTheRegionOfTheSeed) {
  const FillCase& c = GetParam();
  Framebuffer screen;
  paintRows(screen, 0, 0, c.before);
  Painter painter(screen);
  painter.setColor(c.drawing_colour);
  painter.floodFill(c.seed_x, c.seed_y, c.boundary_colour);
  EXPECT_TRUE(showsRows(screen, 0, 0, c.after));
  const PixelRect picture{0, 0, static_cast<int>(c.before.front().size()) - 1,
                          static_cast<int>(c.before.size()) - 1};
  EXPECT_TRUE(untouchedOutside(screen, picture, 0)) << "the fill leaked out of its picture";
}

INSTANTIATE_TEST_SUITE_P(
    Regions, FillPictureTest,
    ::testing::Values(
        // A fill that stopped at pixels of its own colour would leave the right half.
        FillCase{"ThroughTheDrawingColourAndOtherColours",
                 {"4444444444",
                  "4000900d04",
                  "4020900004",
                  "4000900204",
                  "4000900004",
                  "4444444444"},
                 1, 1, 4, 9,
                 {"4444444444",
                  "4999999994",
                  "4999999994",
                  "4999999994",
                  "4999999994",
                  "4444444444"}},
        FillCase{"AnEnclosedPocketStaysAsItWas",
                 {"4444444",
                  "4000004",
                  "4044404",
                  "4042404",
                  "4044404",
                  "4000004",
                  "4444444"},
                 1, 1, 4, 9,
                 {"4444444",
                  "4999994",
                  "4944494",
                  "4942494",
                  "4944494",
                  "4999994",
                  "4444444"}},
        // Neighbours are 4-connected: a diagonal line of boundary pixels holds.
        FillCase{"ADiagonalBoundaryHolds",
                 {"4444444440",
                  "4000000400",
                  "4000004000",
                  "4000040000",
                  "4000400000",
                  "4004000000",
                  "4040000000",
                  "4400000000",
                  "4000000000",
                  "0000000000"},
                 1, 1, 4, 9,
                 {"4444444440",
                  "4999999400",
                  "4999994000",
                  "4999940000",
                  "4999400000",
                  "4994000000",
                  "4940000000",
                  "4400000000",
                  "4000000000",
                  "0000000000"}},
        FillCase{"ASeedOnTheBoundaryFillsNothing",
                 {"44444", "40004", "44444"},
                 0, 0, 4, 9,
                 {"44444", "40004", "44444"}},
        FillCase{"DrawingInTheBoundaryColour",
                 {"44444", "40904", "44444"},
                 1, 1, 4, 4,
                 {"44444", "44444", "44444"}},
        FillCase{"TheBoundaryColourIsMaskedToThePalette",
                 {"44444", "40004", "44444"},
                 2, 1, 0x14, 0x19,
                 {"44444", "49994", "44444"}}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

TEST(FillTest, ARectangleOutlineBoundsTheFillFromEitherSide) {
  Framebuffer screen;
  Painter painter(screen);
  painter.setColor(4);
  painter.drawRectangle(ShapeControl::Outline, 2, 1, 7, 4);

  painter.setColor(9);
  painter.floodFill(4, 2, 4);
  EXPECT_TRUE(showsRows(screen, 0, 0,
                        {"0000000000",
                         "0044444400",
                         "0049999400",
                         "0049999400",
                         "0044444400",
                         "0000000000"}));
  EXPECT_TRUE(untouchedOutside(screen, {2, 1, 7, 4}, 0));

  painter.setColor(2);
  painter.floodFill(0, 0, 4);
  EXPECT_TRUE(showsRows(screen, 0, 0,
                        {"2222222222",
                         "2244444422",
                         "2249999422",
                         "2249999422",
                         "2244444422",
                         "2222222222"}));
  EXPECT_TRUE(untouchedOutside(screen, {2, 1, 7, 4}, 2));
}

// The seed is in viewport coordinates and the fill stops at the clip rectangle as if at a
// boundary; the boundary line across the screen also cuts the viewport.
TEST(FillTest, StopsAtTheViewportEdge) {
  Framebuffer screen;
  Painter painter(screen);
  painter.setColor(4);
  painter.moveTo(0, 12);
  painter.lineTo(639, 12);
  painter.setViewport(10, 10, 19, 14);
  painter.setColor(3);
  painter.floodFill(9, 0, 4);
  EXPECT_TRUE(showsRows(screen, 8, 9,
                        {"00000000000000",
                         "00333333333300",
                         "00333333333300",
                         "44444444444444",
                         "00000000000000",
                         "00000000000000",
                         "00000000000000"}));
}

TEST(FillTest, ASeedOutsideTheViewportFillsNothing) {
  struct Seed {
    int x, y;
  };
  for (const Seed seed : {Seed{-1, 0}, Seed{10, 0}, Seed{0, -1}, Seed{0, 5}, Seed{-20, -20}}) {
    Framebuffer screen;
    Painter painter(screen);
    painter.setViewport(10, 10, 19, 14);
    painter.setColor(3);
    painter.floodFill(seed.x, seed.y, 4);
    EXPECT_TRUE(untouchedOutside(screen, painter_test::kNoPixels, 0))
        << "seed (" << seed.x << "," << seed.y << ")";
  }
}

TEST(FillTest, AViewportOffTheScreenFillsNothing) {
  Framebuffer screen;
  Painter painter(screen);
  painter.setViewport(700, 300, 800, 400);
  painter.setColor(3);
  painter.floodFill(0, 0, 4);
  painter.floodFill(-700, -300, 4);
  EXPECT_TRUE(untouchedOutside(screen, painter_test::kNoPixels, 0));
}

// Regions covering the whole screen, shaped so that a recursive fill would go hundreds of
// thousands of calls deep and a scanline fill has the most runs to keep.
struct ScreenPattern {
  const char* name;
  std::function<bool(int x, int y)> is_boundary;  // every other pixel is reachable from (0,0)
};
void PrintTo(const ScreenPattern& c, std::ostream* os) { *os << c.name; }

class WholeScreenFillTest : public ::testing::TestWithParam<ScreenPattern> {};

TEST_P(WholeScreenFillTest, ReachesEveryPixelOfTheRegion) {
  Framebuffer screen;
  for (int y = 0; y < Framebuffer::kHeight; ++y) {
    for (int x = 0; x < Framebuffer::kWidth; ++x) {
      if (GetParam().is_boundary(x, y)) screen.set(x, y, 4);
    }
  }
  Painter painter(screen);
  painter.setColor(3);
  painter.floodFill(0, 0, 4);
  for (int y = 0; y < Framebuffer::kHeight; ++y) {
    for (int x = 0; x < Framebuffer::kWidth; ++x) {
      ASSERT_EQ(screen.at(x, y), GetParam().is_boundary(x, y) ? 4 : 3) << x << "," << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, WholeScreenFillTest,
    ::testing::Values(
        ScreenPattern{"EmptyScreen", [](int, int) { return false; }},
        // Walls on every odd column, open at the bottom and the top in turn: one path that
        // snakes through the whole screen.
        ScreenPattern{"Serpentine",
                      [](int x, int y) {
                        if (x % 2 == 0) return false;
                        return x % 4 == 1 ? y != Framebuffer::kHeight - 1 : y != 0;
                      }},
        ScreenPattern{"GridOfDots", [](int x, int y) { return x % 2 == 1 && y % 2 == 1; }}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

}  // namespace
}  // namespace vesto
