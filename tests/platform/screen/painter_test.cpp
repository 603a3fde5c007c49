// Painter state and the straight primitives: colour, viewport origin and clipping, pixels, lines
// (ends, direction, slope, clipping) and rectangles (corner order, outline, clipping).
// Ellipses, the boundary fill and images have test files of their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "platform/screen/framebuffer.h"
#include "platform/screen/painter.h"
#include "tests/platform/screen/painter_test_support.h"

namespace vesto {
namespace {

using painter_test::kNoPixels;
using painter_test::samePixels;
using painter_test::showsRows;
using painter_test::untouchedOutside;

// Draws through a Painter and then reads the Framebuffer beneath it, so state such as colour,
// position and viewport is judged mainly by the pixels it leads to. Tests usually pair two checks:
// the expected picture inside a region, and an unchanged colour everywhere outside it. The screen
// is taken to start as all zeros, which is why drawing uses a non-zero colour. Rectangles of type
// PixelRect include both corners, and drawing coordinates count from the viewport's origin while
// the checks use screen coordinates.
constexpr PixelRect kWholeScreen{0, 0, Framebuffer::kWidth - 1, Framebuffer::kHeight - 1};

// GoogleTest builds a new fixture for each test and each parameter, so no pixels or painter state
// carry over from one to the next.
class PainterTest : public ::testing::Test {
 protected:
  // Must stay declared before painter_, which is constructed from it; members are initialised in
  // declaration order.
  Framebuffer screen_;
  Painter painter_{screen_};
};

// Only the low four bits of the requested colour count: 18 gives 2, 0x2A (42) gives 10 and -1,
// with all bits set, gives 15.
TEST_F(PainterTest, ColoursAreMaskedToThePalette) {
  struct Case {
    int requested;
    int drawn;
  };
  // The order matters, because all cases draw on the same pixel. Each expected colour differs from
  // the one before it, so a setPixel that did nothing would be noticed, even for 16, which must
  // replace 15 by 0.
  for (const Case& c : {Case{2, 2}, Case{15, 15}, Case{16, 0}, Case{18, 2}, Case{0x2A, 10},
                        Case{-1, 15}}) {
    painter_.setColor(c.requested);
    painter_.setPixel(3, 3);
    EXPECT_EQ(screen_.at(3, 3), c.drawn) << "setColor(" << c.requested << ")";
  }
}

TEST_F(PainterTest, ResetGivesColourZeroWholeScreenAndPositionAtTheOrigin) {
  painter_.setColor(5);
  painter_.setViewport(10, 10, 20, 20);
  painter_.moveTo(3, 3);
  painter_.reset();

  EXPECT_EQ(painter_.color(), 0);
  EXPECT_EQ(painter_.viewport(), kWholeScreen);
  // Reset left colour 0, which would be invisible on the zero screen, so a colour is chosen again
  // before the line shows where the position is. A leftover position of (3,3) or origin of (10,10)
  // would put pixels outside the four expected ones.
  painter_.setColor(5);
  painter_.lineTo(3, 0);  // from the reset position, in screen coordinates
  EXPECT_TRUE(showsRows(screen_, 0, 0, {"55550", "00000"}));
  EXPECT_TRUE(untouchedOutside(screen_, {0, 0, 3, 0}, 0));
}

// One setViewport call with the clip rectangle it must yield. The corners may come in either order
// and may lie off the screen; clip is the sorted rectangle cut to the screen.
struct ViewportCase {
  const char* name;
  int x1, y1, x2, y2;
  PixelRect clip;
  // Viewport coordinates count from the smaller corner before it is cut to the screen. With corner
  // (-10,-5), the point (10,5) is therefore screen pixel (0,0), although the clip itself starts at
  // (0,0).
  int viewport_x, viewport_y;  // a point in viewport coordinates ...
  int screen_x, screen_y;      // ... and the screen pixel it lands on
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case's name instead
// of the raw bytes of the struct.
void PrintTo(const ViewportCase& c, std::ostream* os) { *os << c.name; }

class ViewportTest : public PainterTest, public ::testing::WithParamInterface<ViewportCase> {};

TEST_P(ViewportTest, CornersAreNormalisedAndTheClipLiesOnTheScreen) {
  const ViewportCase& c = GetParam();
  painter_.setViewport(c.x1, c.y1, c.x2, c.y2);
  EXPECT_EQ(painter_.viewport(), c.clip);

  painter_.setColor(1);
  painter_.setPixel(c.viewport_x, c.viewport_y);
  EXPECT_EQ(screen_.at(c.screen_x, c.screen_y), 1);
  // The region is a single pixel, as both its corners are included, so this proves that setPixel
  // painted nothing else.
  EXPECT_TRUE(untouchedOutside(screen_, {c.screen_x, c.screen_y, c.screen_x, c.screen_y}, 0));
}

TEST_P(ViewportTest, NothingIsDrawnJustOutsideTheClip) {
  const ViewportCase& c = GetParam();
  painter_.setViewport(c.x1, c.y1, c.x2, c.y2);
  painter_.setColor(1);
  // The origin is the smaller requested corner, not clip.left, which may have been cut. For
  // OriginAboveAndLeftOfTheScreen it is -10, so the point left of the clip is 0 - 1 + 10 = 9 in
  // viewport coordinates, which is screen x -1.
  const int origin_x = std::min(c.x1, c.x2);
  const int origin_y = std::min(c.y1, c.y2);
  // One pixel beyond each edge, given in viewport coordinates.
  painter_.setPixel(c.clip.left - 1 - origin_x, c.clip.top - origin_y);
  painter_.setPixel(c.clip.right + 1 - origin_x, c.clip.top - origin_y);
  painter_.setPixel(c.clip.left - origin_x, c.clip.top - 1 - origin_y);
  painter_.setPixel(c.clip.left - origin_x, c.clip.bottom + 1 - origin_y);
  // kNoPixels has its right and bottom below its left and top and so contains nothing, which makes
  // this check cover the whole screen.
  EXPECT_TRUE(untouchedOutside(screen_, kNoPixels, 0));
}

// The cases cover an end one past the last pixel (640,200 is cut to 639,199), swapped corners, and
// corners beyond the screen on either side. In ReversedCorners the point (100,61) plus origin
// (275,69) gives (375,130), the last pixel of the clip. The names become part of the test names,
// so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Corners, ViewportTest,
    ::testing::Values(
        ViewportCase{"WholeScreen", 0, 0, 640, 200, kWholeScreen, 5, 5, 5, 5},
        ViewportCase{"ReversedCorners", 375, 130, 275, 69, {275, 69, 375, 130}, 100, 61, 375, 130},
        ViewportCase{"OriginAboveAndLeftOfTheScreen", -10, -5, 20, 30, {0, 0, 20, 30}, 10, 5, 0, 0},
        ViewportCase{"PastTheBottomRight", 600, 150, 700, 250, {600, 150, 639, 199}, 39, 49, 639,
                     199}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

TEST_F(PainterTest, ViewportCoordinatesRunFromZeroToTheViewportSize) {
  painter_.setViewport(275, 69, 375, 130);
  painter_.setColor(6);
  // Larger than the viewport on all four sides: it would span screen x 270 to 475 and y 64 to 269,
  // so the edges of the painted area can come only from clipping.
  painter_.drawRectangle(ShapeControl::Filled, -5, -5, 200, 200);

  const PixelRect clip{275, 69, 375, 130};  // 0..100 x 0..61 in viewport coordinates
  EXPECT_TRUE(untouchedOutside(screen_, clip, 0));
  for (int y = clip.top; y <= clip.bottom; ++y) {
    // ASSERT rather than EXPECT ends the test at the first wrong pixel, as there are 101 x 62 =
    // 6262 of them to report.
    for (int x = clip.left; x <= clip.right; ++x) ASSERT_EQ(screen_.at(x, y), 6) << x << "," << y;
  }
}

TEST_F(PainterTest, AViewportOffTheScreenDrawsNothing) {
  painter_.setViewport(700, 300, 800, 400);
  painter_.setColor(1);
  painter_.setPixel(0, 0);
  painter_.lineTo(-1000, -1000);
  // With the origin at (700,300) this spans screen (-300,-700) to (1700,1300) and would cover the
  // whole screen if it were not clipped to the empty viewport.
  painter_.drawRectangle(ShapeControl::Filled, -1000, -1000, 1000, 1000);
  painter_.clearViewport();
  EXPECT_TRUE(untouchedOutside(screen_, kNoPixels, 0));
}

TEST_F(PainterTest, ClearViewportPaintsOnlyTheClipRectangle) {
  // A non-zero background makes the cleared cells, which become 0, stand out. The viewport
  // includes both corners: columns 2 to 5 and rows 1 to 3.
  screen_.fill(7);
  painter_.setViewport(2, 1, 5, 3);
  painter_.clearViewport();
  EXPECT_TRUE(showsRows(screen_, 0, 0,
                        {"77777777",
                         "77000077",
                         "77000077",
                         "77000077",
                         "77777777"}));
  EXPECT_TRUE(untouchedOutside(screen_, {2, 1, 5, 3}, 7));
}

TEST_F(PainterTest, PixelsFarOffTheIntRangeAreIgnored) {
  // The negative origin is the point of this test: INT_MIN + -5 does not fit in an int, so the sum
  // of coordinate and origin must not be formed in plain int arithmetic. The -6 is the ordinary
  // case, landing at screen -11.
  painter_.setViewport(-5, -5, 700, 300);
  painter_.setColor(3);
  for (const int coordinate : {INT_MIN, INT_MAX, -6}) {
    painter_.setPixel(coordinate, 10);
    painter_.setPixel(10, coordinate);
  }
  EXPECT_TRUE(untouchedOutside(screen_, kNoPixels, 0));
}

// ---- Lines ---------------------------------------------------------------------------------

struct LineCase {
  const char* name;
  int from_x, from_y, to_x, to_y;
  // All rows must have the same length, since the width of the compared region is taken from the
  // first one.
  std::vector<std::string> rows;  // the screen from (0,0)
};
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class LinePictureTest : public PainterTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LinePictureTest, DrawsBothEndsAndTheBresenhamPixelsBetween) {
  const LineCase& c = GetParam();
  painter_.setColor(1);
  painter_.moveTo(c.from_x, c.from_y);
  painter_.lineTo(c.to_x, c.to_y);
  EXPECT_TRUE(showsRows(screen_, 0, 0, c.rows));
  // The region is as large as the picture, with inclusive corners, hence the -1. Together with
  // showsRows this fixes the colour of every pixel on the screen.
  const PixelRect region{0, 0, static_cast<int>(c.rows.front().size()) - 1,
                         static_cast<int>(c.rows.size()) - 1};
  EXPECT_TRUE(untouchedOutside(screen_, region, 0));
}

// The slopes include exact ties, where the ideal line runs midway between two pixels. Shallow has
// y = 0.5 at x = 1 and draws row 1; ShallowRising has y = 1.5 at x = 1 and also draws row 1. Going
// from left to right, a half step thus counts as taken. LongShallow has no ties: y is 4/9 at x = 4
// and 5/9 at x = 5, so the row changes between them.
INSTANTIATE_TEST_SUITE_P(
    Slopes, LinePictureTest,
    ::testing::Values(
        LineCase{"Horizontal", 1, 1, 5, 1, {"0000000", "0111110", "0000000"}},
        LineCase{"VerticalUpwards", 1, 4, 1, 0, {"010", "010", "010", "010", "010"}},
        LineCase{"Diagonal", 0, 0, 3, 3, {"1000", "0100", "0010", "0001"}},
        LineCase{"AntiDiagonal", 3, 0, 0, 3, {"0001", "0010", "0100", "1000"}},
        LineCase{"Shallow", 0, 0, 4, 2, {"10000", "01100", "00011"}},
        LineCase{"ShallowRising", 0, 2, 4, 0, {"00011", "01100", "10000"}},
        LineCase{"Steep", 0, 0, 2, 4, {"100", "010", "010", "001", "001"}},
        LineCase{"LongShallow", 0, 0, 9, 1, {"1111100000", "0000011111"}},
        LineCase{"SinglePoint", 2, 1, 2, 1, {"000", "001"}}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

// Every pair of end points in a small grid: A->B and B->A give the same pixels, both ends are
// drawn, and there is exactly one pixel per step along the longer axis.
TEST(LineDirectionTest, EveryLineIsTheSameDrawnEitherWay) {
  // Gives 36 start points and 36 end points, 1296 pairs, including pairs whose two points
  // coincide.
  constexpr int kGrid = 6;
  Framebuffer forward_screen, backward_screen;
  Painter forward(forward_screen), backward(backward_screen);
  for (int a = 0; a < kGrid * kGrid; ++a) {
    for (int b = 0; b < kGrid * kGrid; ++b) {
      const int ax = a % kGrid, ay = a / kGrid;
      const int bx = 2 * (b % kGrid), by = b / kGrid;  // wider, for slopes below 1/2
      // The screens are reused for all pairs, so the area that holds the lines, 12 x 6 pixels, is
      // first painted over with colour 0. Without this, pixels of earlier lines would be counted
      // in lit.
      for (Painter* painter : {&forward, &backward}) {
        painter->setColor(0);
        painter->drawRectangle(ShapeControl::Filled, 0, 0, 2 * kGrid - 1, kGrid - 1);
        painter->setColor(1);
      }
      forward.moveTo(ax, ay);
      forward.lineTo(bx, by);
      backward.moveTo(bx, by);
      backward.lineTo(ax, ay);
      const auto picture = painter_test::renderRows(forward_screen, 0, 0, 2 * kGrid, kGrid);
      SCOPED_TRACE(::testing::Message() << "(" << ax << "," << ay << ")-(" << bx << "," << by
                                        << ")");
      ASSERT_TRUE(showsRows(backward_screen, 0, 0, picture));
      ASSERT_EQ(forward_screen.at(ax, ay), 1);
      ASSERT_EQ(forward_screen.at(bx, by), 1);
      long lit = 0;
      for (const std::string& row : picture) lit += std::count(row.begin(), row.end(), '1');
      // For (0,0)-(10,3) this is max(10,3) + 1 = 11 pixels; for coinciding ends it is 1. A gap, or
      // a doubled pixel at a step, would change the count.
      ASSERT_EQ(lit, std::max(std::abs(bx - ax), std::abs(by - ay)) + 1);
    }
  }
}

// lineTo leaves the position at its end point, so the second and third lines need no moveTo. The
// shared corners (4,1) and (4,3) are drawn twice without harm.
TEST_F(PainterTest, LinesContinueFromTheGraphicsPosition) {
  painter_.setColor(2);
  painter_.moveTo(1, 1);
  painter_.lineTo(4, 1);
  painter_.lineTo(4, 3);
  painter_.lineTo(1, 3);
  painter_.moveTo(0, 4);  // moves without drawing
  EXPECT_TRUE(showsRows(screen_, 0, 0,
                        {"000000",
                         "022220",
                         "000020",
                         "022220",
                         "000000"}));
}

TEST_F(PainterTest, ALineLeavingTheViewportIsCutNotMoved) {
  painter_.setViewport(10, 10, 14, 14);
  painter_.setColor(1);
  painter_.moveTo(-3, -3);
  painter_.lineTo(2, 2);
  // The picture starts at screen (8,8), two pixels before the viewport. The line runs from screen
  // (7,7) to (12,12), so only (10,10) to (12,12) remain; a line moved to the viewport's edge
  // instead would start elsewhere or have another length.
  EXPECT_TRUE(showsRows(screen_, 8, 8,
                        {"0000000",
                         "0000000",
                         "0010000",
                         "0001000",
                         "0000100",
                         "0000000",
                         "0000000"}));
}

// A clipped line is exactly the unclipped line (drawn on the whole screen, shifted by the
// origin) less what lies outside the clip rectangle.
TEST(LineClipTest, ClippedLinesKeepTheirUnclippedPixels) {
  struct Case {
    int from_x, from_y, to_x, to_y;
  };
  const PixelRect clip{100, 50, 120, 60};
  // The cases enter and leave through different sides of the 21 x 11 clip. The fourth is the first
  // with its ends swapped, the million-pixel ones have very small or very steep slopes, and the
  // last is a single point on the clip's bottom right corner, which must be kept.
  for (const Case& c : {Case{-30, -7, 40, 19}, Case{5, -20, 12, 40}, Case{-100, 3, 300, 4},
                        Case{40, 19, -30, -7}, Case{-1000000, 5, 1000000, 6},
                        Case{3, -1000000, 4, 1000000}, Case{20, 10, 20, 10}}) {
    SCOPED_TRACE(::testing::Message() << "(" << c.from_x << "," << c.from_y << ")-(" << c.to_x
                                      << "," << c.to_y << ")");
    // New screens for each case, so that a pixel left by an earlier line cannot hide a missing
    // one.
    Framebuffer clipped_screen, reference_screen;
    Painter clipped(clipped_screen), reference(reference_screen);
    clipped.setViewport(clip.left, clip.top, clip.right, clip.bottom);
    clipped.setColor(1);
    clipped.moveTo(c.from_x, c.from_y);
    clipped.lineTo(c.to_x, c.to_y);
    reference.setColor(1);
    // The clipped painter adds its origin (100,50) to each point; the reference has origin (0,0),
    // so the same shift is added by hand.
    reference.moveTo(c.from_x + clip.left, c.from_y + clip.top);
    reference.lineTo(c.to_x + clip.left, c.to_y + clip.top);
    for (int y = 0; y < Framebuffer::kHeight; ++y) {
      for (int x = 0; x < Framebuffer::kWidth; ++x) {
        // Removes from the reference what the clip should have removed, after the line was chosen
        // pixel by pixel without regard to that clip.
        if (!clip.contains(x, y)) reference_screen.set(x, y, 0);
      }
    }
    EXPECT_TRUE(samePixels(clipped_screen, reference_screen));
  }
}

// The horizontal distance is 2^32 - 1, which overflows an int, and stepping from the far end would
// take over four billion steps. The visible part therefore has to be computed in a wider type and
// reached without walking there.
TEST_F(PainterTest, LinesAcrossTheWholeIntRangeDrawOnlyTheirVisiblePart) {
  painter_.setColor(1);
  painter_.moveTo(INT_MIN, 100);
  painter_.lineTo(INT_MAX, 100);
  EXPECT_TRUE(untouchedOutside(screen_, {0, 100, 639, 100}, 0));
  EXPECT_EQ(screen_.at(0, 100), 1);
  EXPECT_EQ(screen_.at(639, 100), 1);
}

// ---- Rectangles ----------------------------------------------------------------------------

struct RectangleCase {
  const char* name;
  ShapeControl control;
  int x1, y1, x2, y2;
  std::vector<std::string> rows;  // the screen from (0,0)
};
void PrintTo(const RectangleCase& c, std::ostream* os) { *os << c.name; }

class RectanglePictureTest : public PainterTest,
                             public ::testing::WithParamInterface<RectangleCase> {};

TEST_P(RectanglePictureTest, IncludesBothCornersWhicheverOrderTheyCome) {
  const RectangleCase& c = GetParam();
  // The two opposite corners can be named in four ways: either diagonal, from either end. All four
  // must give the same picture.
  const struct {
    int x1, y1, x2, y2;
  } orders[] = {{c.x1, c.y1, c.x2, c.y2},
                {c.x2, c.y2, c.x1, c.y1},
                {c.x2, c.y1, c.x1, c.y2},
                {c.x1, c.y2, c.x2, c.y1}};
  for (const auto& corners : orders) {
    SCOPED_TRACE(::testing::Message() << "(" << corners.x1 << "," << corners.y1 << ")-("
                                      << corners.x2 << "," << corners.y2 << ")");
    // The previous order drew the same picture, so without clearing, its pixels would hide any
    // that this order misses.
    screen_.fill(0);
    painter_.setColor(1);
    painter_.drawRectangle(c.control, corners.x1, corners.y1, corners.x2, corners.y2);
    EXPECT_TRUE(showsRows(screen_, 0, 0, c.rows));
  }
}

// Besides plain shapes this holds the degenerate ones, where edges of the outline coincide or no
// interior is left: a single pixel, one column, and two rows, which an outline fills completely.
INSTANTIATE_TEST_SUITE_P(
    Shapes, RectanglePictureTest,
    ::testing::Values(
        RectangleCase{"Outline",
                      ShapeControl::Outline,
                      1, 1, 5, 4,
                      {"0000000",
                       "0111110",
                       "0100010",
                       "0100010",
                       "0111110",
                       "0000000"}},
        RectangleCase{"Filled",
                      ShapeControl::Filled,
                      1, 1, 3, 2,
                      {"00000",
                       "01110",
                       "01110",
                       "00000"}},
        RectangleCase{"SinglePixelOutline", ShapeControl::Outline, 1, 1, 1, 1,
                      {"000", "010", "000"}},
        RectangleCase{"OneColumnOutline", ShapeControl::Outline, 1, 0, 1, 2, {"010", "010", "010"}},
        RectangleCase{"TwoRowsOutline", ShapeControl::Outline, 0, 0, 3, 1,
                      {"1111", "1111", "0000"}},
        RectangleCase{"OneRowFilled", ShapeControl::Filled, 0, 1, 3, 1, {"0000", "1111", "0000"}}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

TEST_F(PainterTest, ARectangleLeavingTheViewportLosesTheEdgesOutside) {
  painter_.setViewport(10, 10, 19, 19);
  painter_.setColor(1);
  // Spans screen x 8 to 15 and y 12 to 16. The left edge at x 8 lies outside and is lost, so the
  // top and bottom edges begin at x 10 and no upright is drawn there in its place.
  painter_.drawRectangle(ShapeControl::Outline, -2, 2, 5, 6);  // left edge at screen x 8
  EXPECT_TRUE(showsRows(screen_, 8, 10,
                        {"0000000000",
                         "0000000000",
                         "0011111100",
                         "0000000100",
                         "0000000100",
                         "0000000100",
                         "0011111100",
                         "0000000000",
                         "0000000000"}));
  EXPECT_TRUE(untouchedOutside(screen_, {10, 10, 19, 19}, 0));
}

}  // namespace
}  // namespace vesto
