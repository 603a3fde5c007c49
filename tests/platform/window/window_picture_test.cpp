// Where the picture goes in windows of many sizes, the window's first size, the texels of a small
// screen with and without the bell's flash, and the flash's timing.
#include "platform/window/window_picture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace vesto {
namespace {

// Checks the window's drawing arithmetic without opening a window: where the 640 x 200 picture
// goes, how large the window starts, which texel each pixel becomes, and when the bell's flash
// ends. The size tests compare tables of inputs with results worked out by hand, and a sweep over
// many window sizes checks the rules that largestPcShapedBlock must keep. The texel tests paint a
// Framebuffer into a plain vector, and the flash test passes in its own points in time, so nothing
// waits on a real clock.
std::string describe(const PictureArea& area) {
  return std::to_string(area.width) + "x" + std::to_string(area.height) + " at (" +
         std::to_string(area.x) + "," + std::to_string(area.y) + ")";
}

struct AreaCase {
  const char* name;
  // A scale of 0 asks for the PC's 4:3 shape; a positive one asks for square blocks of that many
  // window pixels.
  int width, height, scale;
  PictureArea expected;
};

TEST(PictureArea, FillsWindowsOfEverySize) {
  // Expected areas are x, y, width, height. Margins are halved and rounded down: scale 3 needs 600
  // rows, so a 1920 x 599 window falls back to scale 2, at x (1920 - 1280) / 2 = 320 and y 199 / 2
  // = 99. Without room for 2 x 5 blocks the tighter side decides: 1280 x 999 gives 1280 * 3 / 4 =
  // 960 rows, at y 39 / 2 = 19.
  const AreaCase cases[] = {
      // A fixed scale: square blocks of that size, centred on black.
      {"scale 2 in its own window", 1280, 400, 2, {0, 0, 1280, 400}},
      {"scale 1 in its own window", 640, 200, 1, {0, 0, 640, 200}},
      {"scale 2 in a larger window", 1300, 500, 2, {10, 50, 1280, 400}},
      {"scale 3 in a window for 2", 1280, 400, 3, {0, 0, 1280, 400}},
      {"scale 3 in a window too low for 3", 1920, 599, 3, {320, 99, 1280, 400}},
      {"scale 2 in a window under 640 x 200", 320, 200, 2, {0, 50, 320, 100}},
      // The PC's shape in whole blocks: 2 x 5 is the smallest within 5 % of 4:3.
      {"2 x 5 blocks exactly", 1280, 1000, 0, {0, 0, 1280, 1000}},
      {"2 x 5 blocks in a wider window", 1600, 1000, 0, {160, 0, 1280, 1000}},
      {"3 x 7 blocks on a 1920 x 1440 screen", 1920, 1440, 0, {0, 20, 1920, 1400}},
      {"4 x 10 blocks on a 2560 x 2000 screen", 2560, 2000, 0, {0, 0, 2560, 2000}},
      {"5 x 12 blocks: exactly 4:3", 3200, 2400, 0, {0, 0, 3200, 2400}},
      // Too small for 2 x 5: the largest 4:3 picture, whole blocks or not.
      {"a 1280 x 999 window", 1280, 999, 0, {0, 19, 1280, 960}},
      {"a 1366 x 768 screen", 1366, 768, 0, {171, 0, 1024, 768}},
      {"a 640 x 480 window", 640, 480, 0, {0, 0, 640, 480}},
      {"a window wider than 4:3", 800, 300, 0, {200, 0, 400, 300}},
      {"a tiny window", 3, 2, 0, {0, 0, 2, 2}},
      {"an empty window", 0, 0, 0, {0, 0, 0, 0}},
  };
  for (const AreaCase& test_case : cases) {
    EXPECT_EQ(describe(pictureArea(test_case.width, test_case.height, test_case.scale)),
              describe(test_case.expected))
        << test_case.name;
  }
}

TEST(PictureArea, WholeBlocksStayNearTheMonitorsShapeAndFillTheWindowBest) {
  // The steps of 37 and 41 are odd, so the sweep meets many sizes that are not whole multiples of
  // 640 or 200.
  for (int width = 640; width <= 4000; width += 37) {
    for (int height = 200; height <= 3000; height += 41) {
      const auto block = largestPcShapedBlock(width, height);
      // Small windows have no such block: 1 x 3 gives 640 / 600, nearly 7 % off 4:3, while 2 x 5
      // gives 1280 / 1000, 4 % off. The checks after the loop pin where that begins.
      if (!block) continue;
      const double aspect = 640.0 * block->width / (200.0 * block->height);
      // ASSERT ends the test at the first bad size, instead of reporting thousands of them.
      ASSERT_LE(std::abs(aspect / (4.0 / 3.0) - 1.0), 0.05) << width << "x" << height;
      ASSERT_LE(640 * block->width, width);
      ASSERT_LE(200 * block->height, height);
      // No larger block of the same shape would have fitted.
      ASSERT_FALSE(640 * 2 * block->width <= width && 200 * 2 * block->height <= height)
          << width << "x" << height << " took " << block->width << "x" << block->height;
    }
  }
  // One pixel short of 2 x 5 blocks in one direction, with plenty of room in the other: 2 * 640 =
  // 1280 and 5 * 200 = 1000.
  EXPECT_FALSE(largestPcShapedBlock(1279, 5000).has_value());
  EXPECT_FALSE(largestPcShapedBlock(5000, 999).has_value());
}

TEST(InitialWindowSize, IsTheFixedScaleOrThePcShapeTheDesktopHolds) {
  struct Case {
    const char* name;
    int usable_width, usable_height, scale;
    WindowSize expected;
  };
  // When the blocks do not fit, the window itself takes the 4:3 shape: 740 rows give 740 * 4 / 3 =
  // 986 columns, rounded down, and 1024 columns give 768 rows. A fixed scale ignores the desktop,
  // and an unknown desktop counts as having room for 2 x 5.
  const Case cases[] = {
      {"scale 2", 1920, 1080, 2, {1280, 400}},
      {"scale 4, whatever the desktop", 800, 600, 4, {2560, 800}},
      {"room for 2 x 5 blocks", 1920, 1050, 0, {1280, 1000}},
      {"a desktop too low for them", 1366, 740, 0, {986, 740}},
      {"a desktop too narrow for them", 1024, 1200, 0, {1024, 768}},
      {"the desktop's size unknown", 0, 0, 0, {1280, 1000}},
  };
  for (const Case& test_case : cases) {
    const WindowSize size =
        initialWindowSize(test_case.usable_width, test_case.usable_height, test_case.scale);
    EXPECT_EQ(size, test_case.expected)
        << test_case.name << ": " << size.width << "x" << size.height;
  }
}

TEST(PaintTexels, TurnsEachColourIndexThroughThePalette) {
  Framebuffer screen;
  for (int colour = 0; colour < 16; ++colour) {
    screen.set(colour, 0, static_cast<std::uint8_t>(colour));
  }
  screen.set(639, 199, 14);
  constexpr std::size_t kPitch = 650;  // textures may have rows longer than the picture
  // The filler is none of the palette's values, so a texel that was not painted can be told from a
  // painted one.
  std::vector<std::uint32_t> texels(kPitch * 200, 0x12345678U);

  paintTexels(screen, false, texels, kPitch);
  const std::uint32_t expected_row[16] = {
      0xFF000000, 0xFF0000AA, 0xFF00AA00, 0xFF00AAAA, 0xFFAA0000, 0xFFAA00AA,
      0xFFAA5500, 0xFFAAAAAA, 0xFF555555, 0xFF5555FF, 0xFF55FF55, 0xFF55FFFF,
      0xFFFF5555, 0xFFFF55FF, 0xFFFFFF55, 0xFFFFFFFF};
  for (std::size_t x = 0; x < 16; ++x) EXPECT_EQ(texels[x], expected_row[x]) << "colour " << x;
  EXPECT_EQ(texels[16], 0xFF000000U);
  // Rows start kPitch texels apart, not 640, so pixel (639, 199) lies at 199 * 650 + 639 = 129989.
  EXPECT_EQ(texels[199 * kPitch + 639], 0xFFFFFF55U) << "the last pixel";
  EXPECT_EQ(texels[640], 0x12345678U) << "the padding past a row is left alone";

  paintTexels(screen, true, texels, kPitch);
  for (std::size_t x = 0; x < 16; ++x) {
    // The flash swaps the colour index, not the RGB value: 6 becomes 9, 0xFF5555FF, where
    // inverting brown's RGB would give 0xFF55AAFF.
    EXPECT_EQ(texels[x], expected_row[15 - x]) << "flashed colour " << x;
  }
  EXPECT_EQ(texels[16], 0xFFFFFFFFU) << "black flashes white";
}

TEST(PaintTexels, StopsAtTheEndOfAShortBuffer) {
  Framebuffer screen;
  screen.fill(15);
  // Room for three full rows and ten texels more. A row that does not fit whole must not be
  // started, so texel 1919 is painted and texel 1920 keeps its 0.
  std::vector<std::uint32_t> texels(640 * 3 + 10, 0);
  paintTexels(screen, false, texels, 640);
  EXPECT_EQ(texels[640 * 3 - 1], 0xFFFFFFFFU);
  EXPECT_EQ(texels[640 * 3], 0U) << "no fourth row was written into the spare texels";
}

TEST(BellFlash, ShowsForItsLengthAndRingingAgainExtendsIt) {
  using namespace std::chrono_literals;
  // A fixed point in time; every later moment is counted from it, so the result does not depend on
  // how fast the test runs.
  const BellFlash::Clock::time_point start{};
  BellFlash flash;
  EXPECT_FALSE(flash.showing(start));
  EXPECT_FALSE(flash.endsAfter(start).has_value());

  flash.ring(start);
  EXPECT_TRUE(flash.showing(start));
  EXPECT_TRUE(flash.showing(start + BellFlash::kLength - 1ms));
  EXPECT_EQ(flash.endsAfter(start + 10ms), start + BellFlash::kLength);
  // The end is exclusive: the flash still shows 1 ms before its full length and is over exactly at
  // it, where endsAfter also stops giving a time.
  EXPECT_FALSE(flash.showing(start + BellFlash::kLength));
  EXPECT_FALSE(flash.endsAfter(start + BellFlash::kLength).has_value());

  // The new ring counts a full length from its own moment. At kLength + 50 ms the first ring alone
  // would be over, but the second runs until 100 ms + kLength.
  flash.ring(start + 100ms);
  EXPECT_TRUE(flash.showing(start + BellFlash::kLength + 50ms));
  EXPECT_FALSE(flash.showing(start + 100ms + BellFlash::kLength));
}

}  // namespace
}  // namespace vesto
