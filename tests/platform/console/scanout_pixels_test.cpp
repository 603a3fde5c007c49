// The screen painted into scanout memory of each pixel format a device gives: every output pixel
// of a padded surface checked against the framebuffer, the blocks whole, nothing written outside
// the picture or past a row's pixels.
#include "platform/console/scanout_pixels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vesto {
namespace {

constexpr std::uint8_t kUntouched = 0xEE;

// A surface in memory with room past each row's pixels, all bytes kUntouched at first.
struct MemorySurface {
  MemorySurface(int width, int height, const PixelFormat& format, std::size_t padding)
      : pitch(static_cast<std::size_t>(width * format.bytes_per_pixel) + padding),
        bytes(pitch * static_cast<std::size_t>(height), kUntouched),
        surface{bytes.data(), pitch, width, height, format} {}
  std::uint32_t pixel(int x, int y) const {
    std::uint32_t value = 0;
    const std::uint8_t* at = bytes.data() + static_cast<std::size_t>(y) * pitch +
                             static_cast<std::size_t>(x * surface.format.bytes_per_pixel);
    for (int byte = surface.format.bytes_per_pixel - 1; byte >= 0; --byte) value = value << 8 | at[byte];
    return value;
  }
  std::size_t pitch;
  std::vector<std::uint8_t> bytes;
  ScanoutSurface surface;
};

// Every colour somewhere, in runs of different lengths, so that a block or palette mix-up shows.
Framebuffer patterned() {
  Framebuffer screen;
  for (int y = 0; y < Framebuffer::kHeight; ++y) {
    for (int x = 0; x < Framebuffer::kWidth; ++x) {
      screen.set(x, y, static_cast<std::uint8_t>((x / (1 + y % 3) + y) % 16));
    }
  }
  return screen;
}

struct FormatCase {
  const char* name;
  PixelFormat format;
  // The pixel values of black, blue, brown, dark grey and white.
  std::uint32_t black, blue, brown, dark_grey, white;
};

const FormatCase kFormats[] = {
    {"XRGB8888 (DRM dumb buffers)", kXrgb8888, 0x000000, 0x0000AA, 0xAA5500, 0x555555, 0xFFFFFF},
    {"BGR 32-bit", {4, {0, 8}, {8, 8}, {16, 8}}, 0x000000, 0xAA0000, 0x0055AA, 0x555555, 0xFFFFFF},
    {"RGB888 (24 bits)", {3, {16, 8}, {8, 8}, {0, 8}}, 0x000000, 0x0000AA, 0xAA5500, 0x555555,
     0xFFFFFF},
    {"RGB565", {2, {11, 5}, {5, 6}, {0, 5}}, 0x0000, 0x0015, 0xAAA0, 0x52AA, 0xFFFF},
    {"XRGB1555 (15 bits)", {2, {10, 5}, {5, 5}, {0, 5}}, 0x0000, 0x0015, 0x5540, 0x294A, 0x7FFF},
    {"XRGB2101010", {4, {20, 10}, {10, 10}, {0, 10}}, 0x0, 0x2AA, 0x2AA55400, 0x15555555,
     0x3FFFFFFF},
};

TEST(PalettePixels, TheEgaColoursInEachFormat) {
  for (const FormatCase& test_case : kFormats) {
    const auto values = palettePixels(test_case.format);
    EXPECT_EQ(values[0], test_case.black) << test_case.name;
    EXPECT_EQ(values[1], test_case.blue) << test_case.name;
    EXPECT_EQ(values[6], test_case.brown) << test_case.name;
    EXPECT_EQ(values[8], test_case.dark_grey) << test_case.name;
    EXPECT_EQ(values[15], test_case.white) << test_case.name;
  }
}

TEST(PaintScreenArea, TheWholeScreenLandsExactlyInBlocksOfEveryFormat) {
  const Framebuffer screen = patterned();
  // 2 x 3 blocks, off the corner, on a surface whose rows have bytes past their pixels.
  const ConsolePicture picture{.x = 7, .y = 5, .block = {2, 3}};
  for (const FormatCase& test_case : kFormats) {
    SCOPED_TRACE(test_case.name);
    MemorySurface memory(1300, 610, test_case.format, 12);
    paintBlack(memory.surface);
    const PixelRect written =
        paintScreenArea(screen, Framebuffer::kWholeScreen, picture, memory.surface);
    EXPECT_EQ(written, (PixelRect{7, 5, 7 + 1280 - 1, 5 + 600 - 1}));
    const auto values = palettePixels(test_case.format);
    int wrong = 0;
    for (int y = 0; y < 610 && wrong < 5; ++y) {
      for (int x = 0; x < 1300 && wrong < 5; ++x) {
        std::uint32_t expected = 0;
        if (written.contains(x, y)) expected = values[screen.at((x - 7) / 2, (y - 5) / 3)];
        if (memory.pixel(x, y) != expected) {
          ADD_FAILURE() << "output pixel (" << x << "," << y << ") is " << std::hex
                        << memory.pixel(x, y) << ", not " << expected;
          ++wrong;
        }
      }
      // The bytes past the row's pixels are never written.
      for (std::size_t byte = 1300 * static_cast<std::size_t>(test_case.format.bytes_per_pixel);
           byte < memory.pitch; ++byte) {
        ASSERT_EQ(memory.bytes[static_cast<std::size_t>(y) * memory.pitch + byte], kUntouched);
      }
    }
  }
}

TEST(PaintScreenArea, APartPaintsOnlyItsOwnBlocks) {
  Framebuffer screen;
  screen.fill(15);
  MemorySurface memory(1280, 800, kXrgb8888, 0);
  paintBlack(memory.surface);
  const ConsolePicture picture{.x = 0, .y = 0, .block = {2, 4}};
  // Screen pixels 10..12 of rows 3..4, and an area reaching past the screen's corner.
  EXPECT_EQ(paintScreenArea(screen, {10, 3, 12, 4}, picture, memory.surface),
            (PixelRect{20, 12, 25, 19}));
  EXPECT_EQ(paintScreenArea(screen, {638, 198, 700, 300}, picture, memory.surface),
            (PixelRect{1276, 792, 1279, 799}));
  EXPECT_EQ(paintScreenArea(screen, {5, 5, 4, 4}, picture, memory.surface), (PixelRect{0, 0, -1, -1}));
  for (int y = 0; y < 800; ++y) {
    for (int x = 0; x < 1280; ++x) {
      const bool painted = (x >= 20 && x <= 25 && y >= 12 && y <= 19) || (x >= 1276 && y >= 792);
      ASSERT_EQ(memory.pixel(x, y), painted ? 0xFFFFFFU : 0U) << x << "," << y;
    }
  }
}

TEST(UnpaintableFormat, SaysWhatCannotBeDrawn) {
  EXPECT_EQ(unpaintableFormat(kXrgb8888), std::nullopt);
  EXPECT_EQ(unpaintableFormat({1, {5, 3}, {2, 3}, {0, 2}}), "8 bits a pixel");
  EXPECT_EQ(unpaintableFormat({2, {11, 8}, {5, 6}, {0, 5}}),
            "a colour channel of 8 bits at bit 11 in 16-bit pixels");
  EXPECT_EQ(unpaintableFormat({4, {16, 8}, {8, 0}, {0, 8}}),
            "a colour channel of 0 bits at bit 8 in 32-bit pixels");
}

}  // namespace
}  // namespace vesto
