// Where the 640 x 200 screen goes on the bare console's outputs: the modes monitors offer, with
// the block each gives, and the properties every output of a range keeps.
#include "platform/console/console_picture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace vesto {
namespace {

std::string describe(const std::optional<ConsolePicture>& picture) {
  if (!picture) return "none";
  return std::to_string(picture->block.width) + " x " + std::to_string(picture->block.height) +
         " blocks at (" + std::to_string(picture->x) + "," + std::to_string(picture->y) + ")";
}

struct PictureCase {
  int width, height;
  const char* expected;
};

TEST(ConsolePicture, CommonModesGiveTheBlockClosestToTheMonitorsShape) {
  const PictureCase cases[] = {
      // Wider than 4:3: as tall as whole blocks allow, then the width nearest to 4:3.
      {1280, 800, "2 x 4 blocks at (0,0)"},      // 1280 x 800: 1.6, against 0.8 for 1 x 4
      {1920, 1080, "2 x 5 blocks at (320,40)"},  // 1280 x 1000: 1.28; 3 x 5 would be 1.92
      {1280, 720, "1 x 3 blocks at (320,60)"},   // 640 x 600: 1.07; 2 x 3 would be 2.13
      {1366, 768, "1 x 3 blocks at (363,84)"},
      {1920, 1200, "3 x 6 blocks at (0,0)"},     // 1.6 is nearer to 4:3 than 2 x 6's 1.07
      {2560, 1440, "3 x 7 blocks at (320,20)"},  // 1920 x 1400: 1.37
      {3840, 2160, "4 x 10 blocks at (640,80)"}, // 2560 x 2000: 1.28
      {640, 480, "1 x 2 blocks at (0,40)"},
      // 4:3 itself: the height limits as much as the width.
      {1024, 768, "1 x 3 blocks at (192,84)"},
      {800, 600, "1 x 3 blocks at (80,0)"},
      {3200, 2400, "5 x 12 blocks at (0,0)"},    // exactly 4:3
      // Narrower than 4:3: as wide as whole blocks allow, then the height nearest to 4:3.
      {1280, 1024, "2 x 5 blocks at (0,12)"},
      {768, 1024, "1 x 2 blocks at (64,312)"},   // a monitor turned upright
      // The screen itself, and outputs it does not fit.
      {640, 200, "1 x 1 blocks at (0,0)"},
      {639, 480, "none"},
      {1280, 199, "none"},
      {0, 0, "none"},
  };
  for (const PictureCase& test_case : cases) {
    EXPECT_EQ(describe(consolePicture(test_case.width, test_case.height)), test_case.expected)
        << test_case.width << " x " << test_case.height;
  }
}

TEST(ConsolePicture, EveryOutputGetsACentredPictureOfTheLargestBlocksAlongItsLimitingSide) {
  const double monitor = 4.0 / 3.0;
  for (int width = 640; width <= 4200; width += 23) {
    for (int height = 200; height <= 2600; height += 19) {
      const auto picture = consolePicture(width, height);
      ASSERT_TRUE(picture) << width << " x " << height;
      SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height) + ": " + describe(picture));
      // Inside, centred to the pixel.
      EXPECT_GE(picture->x, 0);
      EXPECT_GE(picture->y, 0);
      EXPECT_LE(picture->x + picture->width(), width);
      EXPECT_LE(picture->y + picture->height(), height);
      EXPECT_LE(std::abs((width - picture->width()) - 2 * picture->x), 1);
      EXPECT_LE(std::abs((height - picture->height()) - 2 * picture->y), 1);
      // The side that limits a 4:3 picture is filled with the largest block that fits it.
      if (width * 3 >= height * 4) {
        EXPECT_EQ(picture->block.height, height / 200);
      } else {
        EXPECT_EQ(picture->block.width, width / 640);
      }
      // No other block across that side that fits comes nearer to 4:3.
      const double stray = std::abs(std::log(double(picture->width()) / picture->height() / monitor));
      for (int other = 1; other <= (width * 3 >= height * 4 ? width / 640 : height / 200); ++other) {
        const double other_width = 640.0 * (width * 3 >= height * 4 ? other : picture->block.width);
        const double other_height = 200.0 * (width * 3 >= height * 4 ? picture->block.height : other);
        EXPECT_GE(std::abs(std::log(other_width / other_height / monitor)), stray - 1e-12);
      }
    }
  }
}

}  // namespace
}  // namespace vesto
