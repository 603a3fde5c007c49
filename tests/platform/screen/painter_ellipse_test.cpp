// Ellipses: exact pictures of small shapes, and over a table of box sizes the properties the
// screens rely on: symmetry, touching all four sides of the box, an outline that a 4-connected
// fill cannot cross in either direction, and filled == outline plus what it encloses.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/screen/framebuffer.h"
#include "platform/screen/painter.h"
#include "tests/platform/screen/painter_test_support.h"

namespace vesto {
namespace {

using painter_test::kNoPixels;
using painter_test::renderRows;
using painter_test::samePixels;
using painter_test::showsRows;
using painter_test::untouchedOutside;

struct PictureCase {
  const char* name;
  ShapeControl control;
  int width, height;              // the box is (1,1)-(width,height)
  std::vector<std::string> rows;  // the screen from (0,0), one pixel of margin all round
};
void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }

class EllipsePictureTest : public ::testing::TestWithParam<PictureCase> {};

TEST_P(EllipsePictureTest, MatchesThePicture) {
  const PictureCase& c = GetParam();
  Framebuffer screen;
  Painter painter(screen);
  painter.setColor(1);
  painter.drawEllipse(c.control, 1, 1, c.width, c.height);
  EXPECT_TRUE(showsRows(screen, 0, 0, c.rows));
  EXPECT_TRUE(untouchedOutside(screen, {1, 1, c.width, c.height}, 0));
}

INSTANTIATE_TEST_SUITE_P(
    SmallBoxes, EllipsePictureTest,
    ::testing::Values(
        PictureCase{"Outline9x5",
                    ShapeControl::Outline,
                    9, 5,
                    {"00000000000",
                     "00011111000",
                     "01100000110",
                     "01000000010",
                     "01100000110",
                     "00011111000",
                     "00000000000"}},
        PictureCase{"Filled9x5",
                    ShapeControl::Filled,
                    9, 5,
                    {"00000000000",
                     "00011111000",
                     "01111111110",
                     "01111111110",
                     "01111111110",
                     "00011111000",
                     "00000000000"}},
        PictureCase{"Outline11x7",
                    ShapeControl::Outline,
                    11, 7,
                    {"0000000000000",
                     "0000111110000",
                     "0011000001100",
                     "0100000000010",
                     "0100000000010",
                     "0100000000010",
                     "0011000001100",
                     "0000111110000",
                     "0000000000000"}},
        PictureCase{"OutlineEven4x4",
                    ShapeControl::Outline,
                    4, 4,
                    {"000000",
                     "001100",
                     "010010",
                     "010010",
                     "001100",
                     "000000"}},
        PictureCase{"Outline3x3IsTheWholeBox",
                    ShapeControl::Outline,
                    3, 3,
                    {"00000",
                     "01110",
                     "01010",
                     "01110",
                     "00000"}},
        // Without its middle columns this shape would miss the top and bottom of its box.
        PictureCase{"Thin2x9", ShapeControl::Outline, 2, 9,
                    {"0000", "0110", "0110", "0110", "0110", "0110", "0110", "0110", "0110", "0110",
                     "0000"}},
        PictureCase{"OnePixel", ShapeControl::Outline, 1, 1, {"000", "010", "000"}},
        PictureCase{"OneColumn", ShapeControl::Filled, 1, 4,
                    {"000", "010", "010", "010", "010", "000"}},
        PictureCase{"OneRow", ShapeControl::Outline, 4, 1, {"000000", "011110", "000000"}}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

TEST(EllipseTest, CornersMayComeInAnyOrder) {
  for (const ShapeControl control : {ShapeControl::Outline, ShapeControl::Filled}) {
    Framebuffer reference_screen;
    Painter reference(reference_screen);
    reference.setColor(1);
    reference.drawEllipse(control, 20, 10, 33, 17);
    for (const auto& [x1, y1, x2, y2] : {std::array{33, 17, 20, 10}, std::array{33, 10, 20, 17},
                                         std::array{20, 17, 33, 10}}) {
      Framebuffer screen;
      Painter painter(screen);
      painter.setColor(1);
      painter.drawEllipse(control, x1, y1, x2, y2);
      EXPECT_TRUE(samePixels(screen, reference_screen))
          << "(" << x1 << "," << y1 << ")-(" << x2 << "," << y2 << ")";
    }
  }
}

// The rule pixel by pixel, as plainly as it can be put: with u and v twice the distance from the
// centre, inside when u^2 H^2 + v^2 W^2 <= W^2 H^2, or on a middle column or row; on the outline
// when inside with a 4-neighbour that is not.
bool insideByRule(const PixelRect& box, int x, int y) {
  if (!box.contains(x, y)) return false;
  const long long width = box.right - box.left + 1, height = box.bottom - box.top + 1;
  const long long u = 2LL * x - box.left - box.right, v = 2LL * y - box.top - box.bottom;
  if (std::llabs(u) <= 1 || std::llabs(v) <= 1) return true;
  return u * u * height * height + v * v * width * width <= width * width * height * height;
}

bool onOutlineByRule(const PixelRect& box, int x, int y) {
  return insideByRule(box, x, y) &&
         (!insideByRule(box, x - 1, y) || !insideByRule(box, x + 1, y) ||
          !insideByRule(box, x, y - 1) || !insideByRule(box, x, y + 1));
}

// Every box up to 24 x 20, the emblem's, and boxes that hang over the screen's edges (the rule is
// the whole box's, cut at the screen), against the rule pixel by pixel, one pixel round the box
// included.
TEST(EllipseTest, EveryPixelFollowsTheRule) {
  std::vector<PixelRect> boxes;
  for (int width = 1; width <= 24; ++width) {
    for (int height = 1; height <= 20; ++height) boxes.push_back({3, 2, 2 + width, 1 + height});
  }
  for (const PixelRect& box :
       {PixelRect{182, 69, 249, 104}, PixelRect{183, 70, 248, 103}, PixelRect{196, 80, 236, 101},
        PixelRect{-30, -7, 25, 12}, PixelRect{600, 150, 700, 260}, PixelRect{-5, 80, 650, 120},
        PixelRect{300, -90, 340, 290}}) {
    boxes.push_back(box);
  }
  Framebuffer screen;
  Painter painter(screen);
  painter.setColor(1);
  for (const ShapeControl control : {ShapeControl::Outline, ShapeControl::Filled}) {
    for (const PixelRect& box : boxes) {
      screen.fill(0);
      painter.drawEllipse(control, box.left, box.top, box.right, box.bottom);
      for (int y = std::max(box.top - 1, 0); y <= std::min(box.bottom + 1, Framebuffer::kHeight - 1);
           ++y) {
        for (int x = std::max(box.left - 1, 0);
             x <= std::min(box.right + 1, Framebuffer::kWidth - 1); ++x) {
          const bool drawn = control == ShapeControl::Filled ? insideByRule(box, x, y)
                                                             : onOutlineByRule(box, x, y);
          ASSERT_EQ(screen.at(x, y), drawn ? 1 : 0)
              << "(" << box.left << "," << box.top << ")-(" << box.right << "," << box.bottom
              << ") control " << static_cast<int>(control) << " at " << x << "," << y;
        }
      }
    }
  }
}

// ---- Properties over a table of boxes ------------------------------------------------------

struct BoxCase {
  const char* name;
  int x1, y1, x2, y2;  // screen coordinates, whole-screen viewport
  int left() const { return std::min(x1, x2); }
  int top() const { return std::min(y1, y2); }
  int right() const { return std::max(x1, x2); }
  int bottom() const { return std::max(y1, y2); }
  int width() const { return right() - left() + 1; }
  int height() const { return bottom() - top() + 1; }
  PixelRect rect() const { return {left(), top(), right(), bottom()}; }
};
void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }

constexpr std::uint8_t kOutlineColour = 4;
constexpr std::uint8_t kFillColour = 9;

class EllipseBoxTest : public ::testing::TestWithParam<BoxCase> {
 protected:
  void draw(Framebuffer& screen, ShapeControl control, int colour) const {
    Painter painter(screen);
    painter.setColor(colour);
    const BoxCase& box = GetParam();
    painter.drawEllipse(control, box.x1, box.y1, box.x2, box.y2);
  }
  std::vector<std::string> picture(const Framebuffer& screen) const {
    const BoxCase& box = GetParam();
    return renderRows(screen, box.left(), box.top(), box.width(), box.height());
  }
};

TEST_P(EllipseBoxTest, IsSymmetricAboutBothAxesOfItsBox) {
  for (const ShapeControl control : {ShapeControl::Outline, ShapeControl::Filled}) {
    Framebuffer screen;
    draw(screen, control, 1);
    const auto rows = picture(screen);
    auto upside_down = rows;
    std::reverse(upside_down.begin(), upside_down.end());
    EXPECT_TRUE(showsRows(screen, GetParam().left(), GetParam().top(), upside_down))
        << "top-bottom mirror, control " << static_cast<int>(control);
    auto mirrored = rows;
    for (auto& row : mirrored) std::reverse(row.begin(), row.end());
    EXPECT_TRUE(showsRows(screen, GetParam().left(), GetParam().top(), mirrored))
        << "left-right mirror, control " << static_cast<int>(control);
  }
}

TEST_P(EllipseBoxTest, TouchesAllFourSidesAndStaysInsideTheBox) {
  const BoxCase& box = GetParam();
  for (const ShapeControl control : {ShapeControl::Outline, ShapeControl::Filled}) {
    Framebuffer screen;
    draw(screen, control, 1);
    EXPECT_TRUE(untouchedOutside(screen, box.rect(), 0));
    const auto rows = picture(screen);
    std::string left_column, right_column;
    for (const std::string& row : rows) {
      left_column += row.front();
      right_column += row.back();
    }
    for (const auto& [side, pixels] :
         {std::pair{"top", rows.front()}, std::pair{"bottom", rows.back()},
          std::pair{"left", left_column}, std::pair{"right", right_column}}) {
      EXPECT_NE(pixels.find('1'), std::string::npos)
          << side << " side untouched, control " << static_cast<int>(control);
    }
  }
}

// Filling from the centre up to the outline gives exactly the filled ellipse: the fill reaches
// everything the outline encloses and escapes nowhere.
TEST_P(EllipseBoxTest, FillingInsideTheOutlineGivesTheFilledEllipse) {
  const BoxCase& box = GetParam();
  Framebuffer filled;
  draw(filled, ShapeControl::Filled, kFillColour);

  Framebuffer screen;
  draw(screen, ShapeControl::Outline, kOutlineColour);
  Painter painter(screen);
  painter.setColor(kFillColour);
  // On thin shapes the centre is itself outline, and nothing is filled.
  painter.floodFill((box.left() + box.right()) / 2, (box.top() + box.bottom()) / 2,
                    kOutlineColour);
  for (int y = 0; y < Framebuffer::kHeight; ++y) {
    for (int x = 0; x < Framebuffer::kWidth; ++x) {
      if (screen.at(x, y) == kOutlineColour) screen.set(x, y, kFillColour);
    }
  }
  EXPECT_TRUE(samePixels(screen, filled));
}

// The other direction: a fill from outside the box never reaches a pixel the outline encloses.
TEST_P(EllipseBoxTest, AFillFromOutsideStaysOutTheOutline) {
  const BoxCase& box = GetParam();
  Framebuffer outline;
  draw(outline, ShapeControl::Outline, kOutlineColour);
  Framebuffer filled;
  draw(filled, ShapeControl::Filled, kOutlineColour);

  Framebuffer screen = outline;
  Painter painter(screen);
  painter.setColor(kFillColour);
  const int seed_x = box.left() > 0 ? box.left() - 1 : 0;
  const int seed_y = box.top() > 0 ? box.top() - 1 : 0;
  painter.floodFill(seed_x, seed_y, kOutlineColour);
  for (int y = 0; y < Framebuffer::kHeight; ++y) {
    for (int x = 0; x < Framebuffer::kWidth; ++x) {
      if (filled.at(x, y) == kOutlineColour && outline.at(x, y) == 0) {
        ASSERT_EQ(screen.at(x, y), 0) << "the fill got in at (" << x << "," << y << ")";
      }
    }
  }
}

TEST_P(EllipseBoxTest, TheOutlineIsPartOfTheFilledShape) {
  Framebuffer outline, filled;
  draw(outline, ShapeControl::Outline, 1);
  draw(filled, ShapeControl::Filled, 1);
  for (int y = 0; y < Framebuffer::kHeight; ++y) {
    for (int x = 0; x < Framebuffer::kWidth; ++x) {
      if (outline.at(x, y) != 0) {
        ASSERT_EQ(filled.at(x, y), 1) << x << "," << y;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, EllipseBoxTest,
    ::testing::Values(BoxCase{"Box68x36", 182, 69, 249, 104},
                      BoxCase{"Box66x34", 183, 70, 248, 103},
                      BoxCase{"Box41x22", 196, 80, 236, 101},
                      BoxCase{"Box1x1", 10, 10, 10, 10},
                      BoxCase{"Box1x9", 10, 10, 10, 18},
                      BoxCase{"Box9x1", 10, 10, 18, 10},
                      BoxCase{"Box2x2", 10, 10, 11, 11},
                      BoxCase{"Box3x3", 10, 10, 12, 12},
                      BoxCase{"Box2x12", 10, 10, 11, 21},
                      BoxCase{"Box12x2", 10, 10, 21, 11},
                      BoxCase{"Box4x5", 10, 10, 13, 14},
                      BoxCase{"Box21x20", 50, 40, 70, 59},
                      BoxCase{"Box100x3", 300, 100, 399, 102},
                      BoxCase{"Box3x60", 300, 100, 302, 159},
                      BoxCase{"Box200x199", 220, 0, 20, 198},
                      BoxCase{"WholeScreen", 0, 0, 639, 199}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

// ---- Viewport ------------------------------------------------------------------------------

// The shape is worked out for its whole box and then cut to the clip rectangle: a clipped
// ellipse is the unclipped one, shifted by the origin, less what lies outside.
TEST(EllipseClipTest, AClippedEllipseIsTheUnclippedOneCut) {
  const PixelRect clip{100, 50, 139, 79};
  struct Case {
    int x1, y1, x2, y2;
  };
  for (const ShapeControl control : {ShapeControl::Outline, ShapeControl::Filled}) {
    for (const Case& c : {Case{-20, -10, 25, 12}, Case{-15, -40, 60, 50}, Case{30, 5, 50, 25},
                          Case{3, 4, 12, 9}}) {
      SCOPED_TRACE(::testing::Message() << "(" << c.x1 << "," << c.y1 << ")-(" << c.x2 << ","
                                        << c.y2 << ") control " << static_cast<int>(control));
      Framebuffer clipped_screen, reference_screen;
      Painter clipped(clipped_screen), reference(reference_screen);
      clipped.setViewport(clip.left, clip.top, clip.right, clip.bottom);
      clipped.setColor(1);
      clipped.drawEllipse(control, c.x1, c.y1, c.x2, c.y2);
      reference.setColor(1);
      reference.drawEllipse(control, c.x1 + clip.left, c.y1 + clip.top, c.x2 + clip.left,
                            c.y2 + clip.top);
      for (int y = 0; y < Framebuffer::kHeight; ++y) {
        for (int x = 0; x < Framebuffer::kWidth; ++x) {
          if (!clip.contains(x, y)) reference_screen.set(x, y, 0);
        }
      }
      EXPECT_TRUE(samePixels(clipped_screen, reference_screen));
    }
  }
}

// Boxes as large as the int range: the squares of their sides need more than 64 bits.
TEST(EllipseClipTest, BoxesAsLargeAsTheIntRangeAreComputedExactly) {
  Framebuffer screen;
  Painter painter(screen);
  painter.setColor(1);
  // Centred by the screen's top-left corner: the screen lies deep inside the shape.
  painter.drawEllipse(ShapeControl::Outline, INT_MIN, INT_MIN, INT_MAX, INT_MAX);
  EXPECT_TRUE(untouchedOutside(screen, kNoPixels, 0));
  painter.drawEllipse(ShapeControl::Filled, INT_MAX, INT_MAX, INT_MIN, INT_MIN);
  EXPECT_TRUE(untouchedOutside(screen, kNoPixels, 1));

  // As wide as the int range and as high as the screen: within the screen's columns every row
  // is inside, so the outline is the top and bottom rows.
  screen.fill(0);
  painter.drawEllipse(ShapeControl::Outline, INT_MIN, 0, INT_MAX, 199);
  std::vector<std::string> top_and_bottom(200, std::string(640, '0'));
  top_and_bottom.front() = top_and_bottom.back() = std::string(640, '1');
  EXPECT_TRUE(showsRows(screen, 0, 0, top_and_bottom));
  painter.drawEllipse(ShapeControl::Filled, INT_MIN, 0, INT_MAX, 199);
  EXPECT_TRUE(untouchedOutside(screen, kNoPixels, 1));
}

}  // namespace
}  // namespace vesto
