// Taking a framebuffer device in memory: the visible area where the panning offset puts it, the
// pixel format its bit fields give, what it refuses and why, and what giving back leaves.
#include "platform/console/fbdev_scanout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "fake_fbdev_device.h"
#include "platform/console/console_picture.h"

namespace vesto {
namespace {

// Runs the framebuffer scanout against a device held in memory and reads the effects from that
// device afterwards. A test lays out a FakeFramebuffer, may spoil one of its fields, and passes it
// through takeFrom, which answers with a variant: index 0 holds the scanout, index 1 the reason
// for refusing. The test keeps the device itself and hands over just a FakeFbdevDevice built on
// it, so memory and log can still be read once the scanout has closed its device. The device
// therefore has to be declared before the variant, which is destroyed first.
std::variant<std::unique_ptr<FbdevScanout>, std::string> takeFrom(FakeFramebuffer& device) {
  return FbdevScanout::take(std::make_unique<FakeFbdevDevice>(device), "/dev/fb0");
}

// Bit fields are written as offset, length and a third value left at 0; the expected format is
// bytes a pixel followed by shift and width for red, green and blue. The second case swaps red and
// blue, which a scanout assuming one fixed order would fail. At 15 bits a pixel still takes 2
// bytes, since the bits are rounded up to whole bytes.
TEST(FbdevScanout, DrawsInTheDevicesOwnFormatAtEveryCommonDepth) {
  struct Case {
    int bits;
    fb_bitfield red, green, blue;
    PixelFormat format;
  };
  const Case cases[] = {
      {32, {16, 8, 0}, {8, 8, 0}, {0, 8, 0}, kXrgb8888},
      {32, {0, 8, 0}, {8, 8, 0}, {16, 8, 0}, {4, {0, 8}, {8, 8}, {16, 8}}},
      {24, {16, 8, 0}, {8, 8, 0}, {0, 8, 0}, {3, {16, 8}, {8, 8}, {0, 8}}},
      {16, {11, 5, 0}, {5, 6, 0}, {0, 5, 0}, {2, {11, 5}, {5, 6}, {0, 5}}},
      {15, {10, 5, 0}, {5, 5, 0}, {0, 5, 0}, {2, {10, 5}, {5, 5}, {0, 5}}},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.bits);
    auto device = FakeFramebuffer::trueColour(1024, 768, test_case.bits, test_case.red,
                                              test_case.green, test_case.blue);
    auto taken = takeFrom(device);
    // The message is streamed when the assertion fails, and then the variant does hold the string.
    // The assertion must come before std::get<0>, which throws on a refused device.
    ASSERT_EQ(taken.index(), 0u) << std::get<std::string>(taken);
    const ScanoutSurface& surface = std::get<0>(taken)->surface();
    EXPECT_EQ(surface.format, test_case.format);
    EXPECT_EQ(surface.width, 1024);
    EXPECT_EQ(surface.height, 768);
    // The pitch has to be the device's own row length, padding included, and not the width times
    // the bytes a pixel.
    EXPECT_EQ(surface.pitch, device.fixed.line_length);
  }
}

TEST(FbdevScanout, TheVisibleScreenIsWhereThePanningPutsItAndOnlyItTurnsBlack) {
  auto device = FakeFramebuffer::trueColour(800, 600, 32, {16, 8, 0}, {8, 8, 0}, {0, 8, 0});
  // The memory holds 1200 rows, so an offset of 600 with 600 visible rows ends exactly at its last
  // row.
  device.variable.yoffset = 600;  // the second screen of the memory is shown
  device.variable.xoffset = 0;
  auto taken = takeFrom(device);
  ASSERT_EQ(taken.index(), 0u) << std::get<std::string>(taken);
  const std::size_t pitch = device.fixed.line_length;
  EXPECT_EQ(std::get<0>(taken)->surface().pixels, device.memory.data() + 600 * pitch);
  for (std::size_t row = 0; row < 1200; ++row) {
    for (std::size_t byte = 0; byte < pitch; ++byte) {
      // A visible row is 800 * 4 = 3200 bytes; what follows up to the pitch is padding. Padding
      // and the first 600 rows must keep the 0xEE they had before the taking, so blackening whole
      // rows or the whole mapping fails here.
      const bool visible = row >= 600 && byte < 800 * 4;
      // An assertion that stops at the first wrong byte, because an expectation could print a line
      // for millions of them.
      ASSERT_EQ(device.memory[row * pitch + byte], visible ? 0 : 0xEE) << row << ", " << byte;
    }
  }
  // The whole memory is overwritten, so a zero found after giving back can come from giveBack
  // alone and not from the blackening at the start. Byte 0 lies on the hidden first screen and has
  // to keep its 0x77.
  std::fill(device.memory.begin(), device.memory.end(), 0x77);
  std::get<0>(taken)->giveBack();
  EXPECT_EQ(device.memory[600 * pitch], 0) << "the picture does not outlive the run";
  EXPECT_EQ(device.memory[0], 0x77);
  EXPECT_EQ(device.log, (std::vector<std::string>{"map " + std::to_string(pitch * 1200),
                                                  "unmap " + std::to_string(pitch * 1200), "close"}));
  // The destructor gives back as well, so it has to notice that giveBack already ran; a second
  // round would add entries to the three in the log.
  std::get<0>(taken).reset();
  EXPECT_EQ(device.log.size(), 3u) << "given back once only";
}

TEST(FbdevScanout, GivingBackShowingLeavesThePictureInTheMemory) {
  auto device = FakeFramebuffer::trueColour(800, 600, 32, {16, 8, 0}, {8, 8, 0}, {0, 8, 0});
  auto taken = takeFrom(device);
  ASSERT_EQ(taken.index(), 0u) << std::get<std::string>(taken);
  const std::size_t pitch = device.fixed.line_length;
  // Spans the first 600 rows, padding included, as the panning offset is left at row 0 here. The
  // iterator is used again after giving back, which holds as long as the device's vector is not
  // reallocated in between.
  const auto visible_end = device.memory.begin() + static_cast<std::ptrdiff_t>(600 * pitch);
  std::fill(device.memory.begin(), visible_end, 0x77);
  std::get<0>(taken)->giveBackShowing();
  // Counting all 600 * pitch bytes shows that not even a part of the picture was blackened, where
  // looking at one byte could miss it.
  EXPECT_EQ(std::count(device.memory.begin(), visible_end, 0x77),
            static_cast<std::ptrdiff_t>(600 * pitch))
      << "the picture stands";
  EXPECT_EQ(device.log, (std::vector<std::string>{"map " + std::to_string(pitch * 1200),
                                                  "unmap " + std::to_string(pitch * 1200), "close"}));
  std::get<0>(taken).reset();
  EXPECT_EQ(device.log.size(), 3u) << "given back once only";
  // The destructor runs after giveBackShowing and must not fall back to the blackening that
  // giveBack does.
  EXPECT_EQ(device.memory[0], 0x77) << "nor blackened at the end";
}

TEST(FbdevScanout, AScreenItCannotDrawSaysWhy) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas below capture nothing; each gets the
    // fresh device of its own case, so the cases do not affect one another.
    void (*spoil)(FakeFramebuffer&);
    const char* message;
  };
  const Case cases[] = {
      {"a palette screen", [](FakeFramebuffer& device) { device.fixed.visual = FB_VISUAL_PSEUDOCOLOR; },
       "/dev/fb0: not a true-colour screen of packed pixels"},
      {"planes", [](FakeFramebuffer& device) { device.fixed.type = FB_TYPE_PLANES; },
       "/dev/fb0: not a true-colour screen of packed pixels"},
      {"8 bits a pixel", [](FakeFramebuffer& device) { device.variable.bits_per_pixel = 8; },
       "/dev/fb0: cannot draw 8 bits a pixel"},
      {"too small",
       [](FakeFramebuffer& device) {
         // The width alone is at fault: 320 is below 640, while 200 rows meet the minimum.
         device.variable.xres = 320;
         device.variable.yres = 200;
       },
       "/dev/fb0: the screen of 320 x 200 is smaller than 640 x 200"},
  };
  for (const Case& test_case : cases) {
    auto device = FakeFramebuffer::trueColour(1024, 768, 32, {16, 8, 0}, {8, 8, 0}, {0, 8, 0});
    test_case.spoil(device);
    auto taken = takeFrom(device);
    ASSERT_EQ(taken.index(), 1u) << test_case.name;
    EXPECT_EQ(std::get<std::string>(taken), test_case.message) << test_case.name;
    // A lone close shows that the refusal came before any mapping and that the device was still
    // released.
    EXPECT_EQ(device.log, std::vector<std::string>{"close"}) << test_case.name;
  }
}

// The screen's sizes as the device gives them, each one hostile in turn on a 1024 x 768 screen of
// 32-bit pixels in rows of 4128 bytes: what it says wrong refuses the device before anything is
// mapped; what holds gives a surface inside the mapping, which the whole picture is painted into
// with no byte past the mapping touched.
TEST(FbdevScanout, TheSizesTheDeviceGivesAreCheckedBeforeAPixelIsWritten) {
  struct Case {
    const char* name;
    void (*spoil)(FakeFramebuffer&);
    const char* message;      // empty: taken
    std::size_t first_byte;  // where the surface starts in the mapping, when taken
  };
  const Case cases[] = {
      {"rows as long as the pixels, memory as large as the screen",
       [](FakeFramebuffer& device) {
         // The tightest layout that holds: 1024 * 4 = 4096 bytes a row with no padding, and 768
         // rows with no second screen. A check that used less-than where equality is allowed would
         // refuse it.
         device.fixed.line_length = 4096;
         device.fixed.smem_len = 4096 * 768;
         device.variable.yres_virtual = 768;
       },
       "", 0},
      {"panned right to the rows' end",
       [](FakeFramebuffer& device) {
         // Pixels 8 to 1031 are shown, and 1032 * 4 = 4128 bytes is exactly one row. The surface
         // starts 8 * 4 = 32 bytes into the mapping.
         device.variable.xres_virtual = 1032;
         device.variable.xoffset = 8;
       },
       "", 32},
      {"panned down to the last screen",
       [](FakeFramebuffer& device) { device.variable.yoffset = 768; }, "", 768 * 4128},
      {"panned right past the rows' end",
       [](FakeFramebuffer& device) {
         // One pixel further than the case that fits: (9 + 1024) * 4 = 4132 bytes, 4 more than a
         // row has. The virtual width is raised to 1040 so that the check against the virtual
         // screen passes and the one against the row length has to catch it.
         device.variable.xres_virtual = 1040;
         device.variable.xoffset = 9;
       },
       "/dev/fb0: the visible screen lies outside the device's memory (rows of 4128 bytes, too "
       "short for 1024 pixels of 4 bytes from pixel 9)", 0},
      {"rows shorter than the screen", [](FakeFramebuffer& device) { device.fixed.line_length = 1000; },
       "/dev/fb0: the visible screen lies outside the device's memory (rows of 1000 bytes, too "
       "short for 1024 pixels of 4 bytes from pixel 0)", 0},
      {"rows of no bytes", [](FakeFramebuffer& device) { device.fixed.line_length = 0; },
       "/dev/fb0: the visible screen lies outside the device's memory (rows of 0 bytes, too short "
       "for 1024 pixels of 4 bytes from pixel 0)", 0},
      {"memory ending inside the last row",
       [](FakeFramebuffer& device) { device.fixed.smem_len = 4128 * 768 - 1; },
       "/dev/fb0: the visible screen lies outside the device's memory (3170303 bytes of memory, "
       "too few for 768 rows of 4128 bytes from row 0)", 0},
      {"no memory", [](FakeFramebuffer& device) { device.fixed.smem_len = 0; },
       "/dev/fb0: the visible screen lies outside the device's memory (0 bytes of memory, too few "
       "for 768 rows of 4128 bytes from row 0)", 0},
      {"panned past its memory",
       [](FakeFramebuffer& device) {
         // Rows 769 to 1536 would be shown, but the memory ends with row 1535. The virtual height
         // of 4000 lets the offset through the virtual screen's check, leaving the memory size to
         // refuse it.
         device.variable.yres_virtual = 4000;
         device.variable.yoffset = 769;
       },
       "/dev/fb0: the visible screen lies outside the device's memory (6340608 bytes of memory, "
       "too few for 768 rows of 4128 bytes from row 769)", 0},
      {"panned as far as 32 bits go",
       [](FakeFramebuffer& device) {
         // The offset plus 768 rows is exactly 0xFFFFFFFF, so it still lies within the virtual
         // screen. The byte count for that many rows of 4128 does not fit in 32 bits and has to be
         // worked out in a wider type.
         device.variable.yres_virtual = 0xFFFFFFFF;
         device.variable.yoffset = 0xFFFFFFFF - 768;
       },
       "/dev/fb0: the visible screen lies outside the device's memory (6340608 bytes of memory, "
       "too few for 768 rows of 4128 bytes from row 4294966527)", 0},
      {"panned outside the virtual screen", [](FakeFramebuffer& device) { device.variable.yoffset = 769; },
       "/dev/fb0: the visible screen lies outside the virtual screen of 1024 x 1536", 0},
      {"a virtual screen narrower than the visible one",
       [](FakeFramebuffer& device) { device.variable.xres_virtual = 1000; },
       "/dev/fb0: the visible screen lies outside the virtual screen of 1000 x 1536", 0},
      {"a width whose bytes a row pass 32 bits",
       [](FakeFramebuffer& device) {
         // Four bytes a pixel make 0x100000004, which wraps to 4 in 32 bits and would then seem to
         // fit any row.
         device.variable.xres = 0x40000001;
         device.variable.xres_virtual = 0x40000001;
       },
       "/dev/fb0: the screen of 1073741825 x 768 is larger than any display's", 0},
      {"a width past int's range",
       [](FakeFramebuffer& device) {
         // As a 32-bit int this width would be negative and slip under an upper limit, so it has
         // to be compared before it is converted.
         device.variable.xres = 0x80000000;
         device.variable.xres_virtual = 0x80000000;
       },
       "/dev/fb0: the screen of 2147483648 x 768 is larger than any display's", 0},
      {"a height past int's range",
       [](FakeFramebuffer& device) {
         device.variable.yres = 0xFFFFFFFF;
         device.variable.yres_virtual = 0xFFFFFFFF;
       },
       "/dev/fb0: the screen of 1024 x 4294967295 is larger than any display's", 0},
      {"bits a pixel that wrap round when rounded to bytes",
       [](FakeFramebuffer& device) { device.variable.bits_per_pixel = 0xFFFFFFF9; },
       "/dev/fb0: cannot draw 4294967289 bits a pixel", 0},
      {"a colour channel past int's range",
       [](FakeFramebuffer& device) { device.variable.red.offset = 0x7FFFFFFF; },
       "/dev/fb0: cannot draw a colour channel of 8 bits at bit 2147483647", 0},
      {"a colour channel wider than the pixel",
       [](FakeFramebuffer& device) { device.variable.green.length = 0xFFFFFFFF; },
       "/dev/fb0: cannot draw a colour channel of 4294967295 bits at bit 8", 0},
  };
  Framebuffer screen;
  screen.fill(15);  // white: every byte of each pixel written
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    auto device = FakeFramebuffer::trueColour(1024, 768, 32, {16, 8, 0}, {8, 8, 0}, {0, 8, 0});
    test_case.spoil(device);
    auto taken = takeFrom(device);
    if (*test_case.message != '\0') {
      // Recorded without ending the test, so the remaining cases still run; the continue keeps
      // std::get<std::string> from throwing on a variant that holds a scanout.
      if (taken.index() != 1) {
        ADD_FAILURE() << "taken";
        continue;
      }
      EXPECT_EQ(std::get<std::string>(taken), test_case.message);
      EXPECT_EQ(device.log, std::vector<std::string>{"close"}) << "nothing mapped";
      continue;
    }
    ASSERT_EQ(taken.index(), 0u) << std::get<std::string>(taken);
    const ScanoutSurface& surface = std::get<0>(taken)->surface();
    // The whole memory is mapped, not just the visible part, which is why first_byte is counted
    // from the start of the memory.
    EXPECT_EQ(device.mapped_bytes, device.fixed.smem_len);
    EXPECT_EQ(surface.pixels, device.memory.data() + test_case.first_byte);
    const auto picture = consolePicture(surface.width, surface.height);
    ASSERT_TRUE(picture);
    paintScreenArea(screen, Framebuffer::kWholeScreen, *picture, surface);
    const auto last_row = static_cast<std::size_t>(picture->y + picture->height() - 1);
    const auto last_column = static_cast<std::size_t>(picture->x + picture->width() - 1);
    // The picture's bottom right pixel is the furthest one painted. Its first byte would be 0 from
    // the blackening or 0xEE if nothing had touched it, so 0xFF proves that the painting got that
    // far.
    EXPECT_EQ(device.memory[test_case.first_byte + last_row * surface.pitch + last_column * 4], 0xFF)
        << "the picture's last pixel is white";
    // Giving back before the guard is checked puts the writes of the closing blackening under the
    // same test as the painting.
    std::get<0>(taken)->giveBack();
    EXPECT_FALSE(device.guardTouched());
  }
}

}  // namespace
}  // namespace vesto
