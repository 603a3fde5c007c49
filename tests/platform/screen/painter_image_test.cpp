// Saved images: the size and layout getImage writes (little-endian width and height, then rows
// of colour indices), reading off the screen and outside the viewport, and where putImage draws
// (whole image inside the viewport or nothing) with its Copy and And actions.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/screen/framebuffer.h"
#include "platform/screen/painter.h"
#include "tests/platform/screen/painter_test_support.h"

namespace vesto {
namespace {

using painter_test::kNoPixels;
using painter_test::paintRows;
using painter_test::showsRows;
using painter_test::untouchedOutside;

using Bytes = std::vector<std::uint8_t>;

// The pixels of a saved image as rows of palette digits (the header gives the size).
std::vector<std::string> imageRows(const Bytes& image) {
  // Indexed by a colour of 0 to 15, so a saved row can be compared directly with the digit strings
  // that paintRows takes.
  static constexpr char kDigits[] = "0123456789abcdef";
  // Low byte first: 0x2C, 0x01 gives 0x2C | 0x100 = 300. The reads go through at(), so an image
  // too short for its own header throws and fails the test instead of reading past the end.
  const std::size_t width = image.at(0) | static_cast<std::size_t>(image.at(1)) << 8;
  const std::size_t height = image.at(2) | static_cast<std::size_t>(image.at(3)) << 8;
  std::vector<std::string> rows(height);
  for (std::size_t row = 0; row < height; ++row) {
    for (std::size_t column = 0; column < width; ++column) {
      // Pixels follow the four header bytes row by row without padding: in a 4 x 3 image, row 2,
      // column 1 is byte 4 + 2 * 4 + 1 = 13.
      rows[row] += kDigits[image.at(4 + row * width + column) & 0x0F];
    }
  }
  return rows;
}

// The buffer has exactly the size imageSize gives and starts as 0xEE. If getImage wrote nothing,
// the header would read as 0xEEEE by 0xEEEE and imageRows would throw.
Bytes saveImage(const Painter& painter, int x1, int y1, int x2, int y2) {
  Bytes image(static_cast<std::size_t>(Painter::imageSize(x1, y1, x2, y2)), 0xEE);
  painter.getImage(x1, y1, x2, y2, image);
  return image;
}

// The size is 4 + width * height with both corners included, in either order: (3,-2)-(-3,2) is 7 x
// 5, so 39. The full int range in both directions would need 2^64 + 4 bytes, and the result stops
// at LONG_MAX.
TEST(ImageSizeTest, IsTheHeaderAndOneBytePerPixel) {
  struct Case {
    int x1, y1, x2, y2;
    // The 4294967300 case needs a long of 64 bits; with a narrower one the braces would not
    // compile.
    long bytes;
  };
  for (const Case& c : {Case{0, 0, 0, 0, 5}, Case{0, 0, 9, 4, 54}, Case{9, 4, 0, 0, 54},
                        Case{3, -2, -3, 2, 39}, Case{0, 0, 639, 199, 128004},
                        Case{INT_MIN, 0, INT_MAX, 0, 4294967300L},
                        Case{INT_MIN, INT_MIN, INT_MAX, INT_MAX, LONG_MAX}}) {
    EXPECT_EQ(Painter::imageSize(c.x1, c.y1, c.x2, c.y2), c.bytes)
        << "(" << c.x1 << "," << c.y1 << ")-(" << c.x2 << "," << c.y2 << ")";
  }
}

class ImageTest : public ::testing::Test {
 protected:
  Framebuffer screen_;
  // Declared after screen_, because members are built in order and the painter is constructed from
  // the screen.
  Painter painter_{screen_};
};

TEST_F(ImageTest, ARoundTripCopiesThePixels) {
  const std::vector<std::string> pattern = {"1234", "5678", "9abc"};
  paintRows(screen_, 10, 5, pattern);
  // The corners are given bottom right first; the image still starts at the top-left pixel and is
  // 4 x 3.
  const Bytes image = saveImage(painter_, 13, 7, 10, 5);
  EXPECT_EQ(Bytes(image.begin(), image.begin() + 4), (Bytes{4, 0, 3, 0}));
  EXPECT_EQ(imageRows(image), pattern);

  // Cleared so that the pattern found at (100,50) can only have come from the image.
  screen_.fill(0);
  painter_.putImage(100, 50, image, PutImageAction::Copy);
  EXPECT_TRUE(showsRows(screen_, 100, 50, pattern));
  EXPECT_TRUE(untouchedOutside(screen_, {100, 50, 103, 52}, 0));
}

// Columns 0 to 299 make a width of 300 = 0x012C, which needs both bytes and so shows their order.
TEST_F(ImageTest, TheHeaderIsLittleEndian) {
  const Bytes image = saveImage(painter_, 0, 0, 299, 1);
  EXPECT_EQ(Bytes(image.begin(), image.begin() + 4), (Bytes{0x2C, 0x01, 0x02, 0x00}));
}

TEST_F(ImageTest, SidesBeyondSixteenBitsAreNotSaved) {
  Bytes widest(4 + 65535, 0xEE);
  painter_.getImage(0, 0, 65534, 0, widest);
  EXPECT_EQ(Bytes(widest.begin(), widest.begin() + 4), (Bytes{0xFF, 0xFF, 0x01, 0x00}));

  // Large enough for the header and all 65536 pixels, so it is the width that gets the image
  // refused, not the buffer.
  Bytes too_wide(4 + 65536, 0xEE);
  painter_.getImage(0, 0, 65535, 0, too_wide);
  EXPECT_EQ(too_wide, Bytes(4 + 65536, 0xEE));
}

// getImage takes viewport coordinates but reads the screen, also beyond the viewport.
TEST_F(ImageTest, SavingReadsFromTheViewportOriginWithoutClipping) {
  const std::vector<std::string> pattern = {"1111111",
                                            "1222221",
                                            "1234321",
                                            "1235321",
                                            "1234321",
                                            "1222221",
                                            "1111111"};
  paintRows(screen_, 8, 8, pattern);
  // A 3 x 3 viewport over the middle of the pattern: (-2,-2)-(4,4) becomes (8,8)-(14,14) on the
  // screen, the whole 7 x 7 picture.
  painter_.setViewport(10, 10, 12, 12);
  EXPECT_EQ(imageRows(saveImage(painter_, -2, -2, 4, 4)), pattern);
}

TEST_F(ImageTest, PixelsOffTheScreenReadAsZero) {
  // A colour other than 0, so that pixels off the screen differ from those read from it.
  screen_.fill(7);
  EXPECT_EQ(imageRows(saveImage(painter_, -2, -1, 1, 1)),
            (std::vector<std::string>{"0000", "0077", "0077"}));
  EXPECT_EQ(imageRows(saveImage(painter_, 638, 198, 640, 200)),
            (std::vector<std::string>{"770", "770", "000"}));
}

TEST_F(ImageTest, ABufferOneByteShortIsLeftAlone) {
  screen_.fill(7);
  // A 4 x 3 image needs 16 bytes and gets 15. Not even the header may be written.
  Bytes image(static_cast<std::size_t>(Painter::imageSize(0, 0, 3, 2)) - 1, 0xEE);
  painter_.getImage(0, 0, 3, 2, image);
  EXPECT_EQ(image, Bytes(image.size(), 0xEE));
}

TEST_F(ImageTest, CopyReplacesAndAndKeepsTheCommonBits) {
  struct Case {
    const char* name;
    PutImageAction action;
    std::string after;
  };
  // Brown (6) on light magenta (13) gives red (4); on white it stays brown, on blue (9) black.
  const std::string before = "df09";
  const Bytes image = {4, 0, 1, 0, 6, 6, 6, 6};
  for (const Case& c : {Case{"And", PutImageAction::And, "4600"},
                        Case{"Copy", PutImageAction::Copy, "6666"}}) {
    // Each action starts from the same row, since And depends on what is already on the screen.
    screen_.fill(0);
    paintRows(screen_, 20, 10, {before});
    painter_.putImage(20, 10, image, c.action);
    EXPECT_TRUE(showsRows(screen_, 20, 10, {c.after})) << c.name;
  }
}

TEST_F(ImageTest, ImageBytesAreMaskedToThePalette) {
  // Only the low four bits count: 0x1C draws as c and 0xF3 as 3.
  painter_.putImage(0, 0, Bytes{2, 0, 1, 0, 0x1C, 0xF3}, PutImageAction::Copy);
  EXPECT_TRUE(showsRows(screen_, 0, 0, {"c3"}));
}

struct PlacementCase {
  const char* name;
  PixelRect viewport;
  int x, y;  // viewport coordinates of the 3 x 2 image's top-left corner
  bool drawn;
};
void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds the parameter alone; TestWithParam would bring in a second
// ::testing::Test base beside the one from ImageTest.
class ImagePlacementTest : public ImageTest, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(ImagePlacementTest, TheWholeImageMustLieInsideTheViewport) {
  const PlacementCase& c = GetParam();
  painter_.setViewport(c.viewport.left, c.viewport.top, c.viewport.right, c.viewport.bottom);
  painter_.putImage(c.x, c.y, Bytes{3, 0, 2, 0, 5, 5, 5, 5, 5, 5}, PutImageAction::Copy);
  if (!c.drawn) {
    EXPECT_TRUE(untouchedOutside(screen_, kNoPixels, 0));
    return;
  }
  // Worked out only for images that are drawn: in the FarAway case 50 + INT_MAX would overflow.
  const int left = c.viewport.left + c.x;
  const int top = c.viewport.top + c.y;
  EXPECT_TRUE(showsRows(screen_, left, top, {"555", "555"}));
  EXPECT_TRUE(untouchedOutside(screen_, {left, top, left + 2, top + 1}, 0));
}

// Ten by ten pixels, so a 3 x 2 image fits up to (7,8), where it covers columns 57 to 59 and rows
// 28 to 29.
constexpr PixelRect kSmallViewport{50, 20, 59, 29};
constexpr PixelRect kWholeScreen{0, 0, 639, 199};

INSTANTIATE_TEST_SUITE_P(
    Positions, ImagePlacementTest,
    ::testing::Values(PlacementCase{"AtTheOrigin", kSmallViewport, 0, 0, true},
                      PlacementCase{"InTheBottomRightCorner", kSmallViewport, 7, 8, true},
                      PlacementCase{"OnePixelPastTheRight", kSmallViewport, 8, 8, false},
                      PlacementCase{"OnePixelPastTheBottom", kSmallViewport, 7, 9, false},
                      PlacementCase{"OnePixelPastTheLeft", kSmallViewport, -1, 0, false},
                      PlacementCase{"OnePixelPastTheTop", kSmallViewport, 0, -1, false},
                      PlacementCase{"OnePixelOffTheScreen", kWholeScreen, 638, 0, false},
                      PlacementCase{"AtTheScreenCorner", kWholeScreen, 637, 198, true},
                      PlacementCase{"FarAway", kSmallViewport, INT_MAX, INT_MIN, false}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

TEST_F(ImageTest, ABufferWithoutAWholeImageDrawsNothing) {
  struct Case {
    const char* name;
    Bytes buffer;
    PutImageAction action;
  };
  // Each buffer breaks one condition. PixelsMissing has 7 bytes where 2 x 2 needs 8; UnknownAction
  // holds a complete image, so only its action can stop the drawing.
  const Case cases[] = {
      {"Empty", {}, PutImageAction::Copy},
      {"ShortHeader", {1, 0, 1}, PutImageAction::Copy},
      {"NoWidth", {0, 0, 1, 0, 5}, PutImageAction::Copy},
      {"NoHeight", {1, 0, 0, 0, 5}, PutImageAction::Copy},
      {"PixelsMissing", {2, 0, 2, 0, 5, 5, 5}, PutImageAction::Copy},
      {"UnknownAction", {1, 0, 1, 0, 5}, static_cast<PutImageAction>(2)},
  };
  for (const Case& c : cases) {
    // The screen is not cleared between cases, so after one that draws, the later ones fail too;
    // the first name reported is the one to look at.
    painter_.putImage(0, 0, c.buffer, c.action);
    EXPECT_TRUE(untouchedOutside(screen_, kNoPixels, 0)) << c.name;
  }
}

}  // namespace
}  // namespace vesto
