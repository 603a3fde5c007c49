// Taking a framebuffer device in memory: the visible area where the panning offset puts it, the
// pixel format its bit fields give, what it refuses and why, and what giving back leaves.
#include "platform/console/fbdev_scanout.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace vesto {
namespace {

// The test owns this state and the device only refers to it, so memory and log can still be
// examined after the scanout has closed the device.
struct FakeFramebuffer {
  fb_var_screeninfo variable{};
  fb_fix_screeninfo fixed{};
  std::vector<std::uint8_t> memory;
  std::vector<std::string> log;

  // A true-colour screen of `width` x `height` at `bits` a pixel, rows padded by 32 bytes, with
  // room for two screens (the console pans between them).
  static FakeFramebuffer trueColour(int width, int height, int bits, fb_bitfield red,
                                    fb_bitfield green, fb_bitfield blue) {
    FakeFramebuffer device;
    device.variable.xres = static_cast<std::uint32_t>(width);
    device.variable.yres = static_cast<std::uint32_t>(height);
    device.variable.bits_per_pixel = static_cast<std::uint32_t>(bits);
    device.variable.red = red;
    device.variable.green = green;
    device.variable.blue = blue;
    device.fixed.type = FB_TYPE_PACKED_PIXELS;
    device.fixed.visual = FB_VISUAL_TRUECOLOR;
    // Bits are rounded up to whole bytes, so 15 bits take 2: a row of 1024 pixels is 1024 * 2 + 32
    // = 2080 bytes long.
    device.fixed.line_length = static_cast<std::uint32_t>(width * ((bits + 7) / 8) + 32);
    device.fixed.smem_len = device.fixed.line_length * static_cast<std::uint32_t>(height) * 2;
    // A filler other than zero, so that bytes turned black can be told from bytes left alone.
    device.memory.assign(device.fixed.smem_len, 0xEE);
    return device;
  }
};

class FakeFbdevDevice final : public FbdevDevice {
 public:
  explicit FakeFbdevDevice(FakeFramebuffer& state) : state_(state) {}
  // Logged on destruction, which shows the moment the scanout lets go of the device it owns.
  ~FakeFbdevDevice() override { state_.log.push_back("close"); }
  int variableInfo(fb_var_screeninfo& info) override {
    info = state_.variable;
    return 0;
  }
  int fixedInfo(fb_fix_screeninfo& info) override {
    info = state_.fixed;
    return 0;
  }
  int map(std::size_t length, std::uint8_t*& memory) override {
    state_.log.push_back("map " + std::to_string(length));
    // Hands out the test's own vector whatever the length, so drawing lands where the test can
    // look; the length itself is checked through the log.
    memory = state_.memory.data();
    return 0;
  }
  void unmap(std::uint8_t*, std::size_t length) override {
    state_.log.push_back("unmap " + std::to_string(length));
  }

 private:
  FakeFramebuffer& state_;
};

std::variant<std::unique_ptr<FbdevScanout>, std::string> takeFrom(FakeFramebuffer& device) {
  return FbdevScanout::take(std::make_unique<FakeFbdevDevice>(device), "/dev/fb0");
}

TEST(FbdevScanout, DrawsInTheDevicesOwnFormatAtEveryCommonDepth) {
  struct Case {
    int bits;
    fb_bitfield red, green, blue;
    PixelFormat format;
  };
  // The device gives a channel as offset, length and bit order; the expected format keeps the
  // offset and length after the bytes per pixel. The second row swaps red and blue, and 15 bits
  // differ from 16 in green having five bits, though both take 2 bytes.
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
    ASSERT_EQ(taken.index(), 0u) << std::get<std::string>(taken);
    const ScanoutSurface& surface = std::get<0>(taken)->surface();
    EXPECT_EQ(surface.format, test_case.format);
    EXPECT_EQ(surface.width, 1024);
    EXPECT_EQ(surface.height, 768);
    // The pitch has to include the 32 bytes of padding, or rows would drift sideways.
    EXPECT_EQ(surface.pitch, device.fixed.line_length);
  }
}

TEST(FbdevScanout, TheVisibleScreenIsWhereThePanningPutsItAndOnlyItTurnsBlack) {
  auto device = FakeFramebuffer::trueColour(800, 600, 32, {16, 8, 0}, {8, 8, 0}, {0, 8, 0});
  device.variable.yoffset = 600;  // the second screen of the memory is shown
  device.variable.xoffset = 0;
  auto taken = takeFrom(device);
  ASSERT_EQ(taken.index(), 0u) << std::get<std::string>(taken);
  const std::size_t pitch = device.fixed.line_length;
  // A row is 800 * 4 + 32 = 3232 bytes, so the visible screen starts 600 * 3232 = 1,939,200 bytes
  // into the memory.
  EXPECT_EQ(std::get<0>(taken)->surface().pixels, device.memory.data() + 600 * pitch);
  for (std::size_t row = 0; row < 1200; ++row) {
    for (std::size_t byte = 0; byte < pitch; ++byte) {
      // The first 600 rows belong to the other screen, and the last 32 bytes of a row are padding;
      // both must keep their filler.
      const bool visible = row >= 600 && byte < 800 * 4;
      ASSERT_EQ(device.memory[row * pitch + byte], visible ? 0 : 0xEE) << row << ", " << byte;
    }
  }
  // Stands for a picture on the shown screen and for other content beside it: giving back must
  // blacken the first and leave the second.
  std::fill(device.memory.begin(), device.memory.end(), 0x77);
  std::get<0>(taken)->giveBack();
  EXPECT_EQ(device.memory[600 * pitch], 0) << "the picture does not outlive the run";
  EXPECT_EQ(device.memory[0], 0x77);
  // The mapping covers the device's whole memory, both screens, and is undone at the same length
  // before the device is closed. Closing happens in giveBack(), not at destruction.
  EXPECT_EQ(device.log, (std::vector<std::string>{"map " + std::to_string(pitch * 1200),
                                                  "unmap " + std::to_string(pitch * 1200), "close"}));
  std::get<0>(taken).reset();
  EXPECT_EQ(device.log.size(), 3u) << "given back once only";
}

TEST(FbdevScanout, AScreenItCannotDrawSaysWhy) {
  struct Case {
    const char* name;
    void (*spoil)(FakeFramebuffer&);
    const char* message;
  };
  // Each entry spoils one aspect of a device that could otherwise be drawn on. The memory holds 2
  // * 768 = 1536 rows, so an offset of 769 needs row 1537, one too many, where 768 would still
  // fit. A line length of 1000 is short of the 4096 bytes that 1024 pixels take.
  const Case cases[] = {
      {"a palette screen", [](FakeFramebuffer& device) { device.fixed.visual = FB_VISUAL_PSEUDOCOLOR; },
       "/dev/fb0: not a true-colour screen of packed pixels"},
      {"planes", [](FakeFramebuffer& device) { device.fixed.type = FB_TYPE_PLANES; },
       "/dev/fb0: not a true-colour screen of packed pixels"},
      {"8 bits a pixel", [](FakeFramebuffer& device) { device.variable.bits_per_pixel = 8; },
       "/dev/fb0: cannot draw 8 bits a pixel"},
      {"too small",
       [](FakeFramebuffer& device) {
         device.variable.xres = 320;
         device.variable.yres = 200;
       },
       "/dev/fb0: the screen of 320 x 200 is smaller than 640 x 200"},
      {"panned past its memory", [](FakeFramebuffer& device) { device.variable.yoffset = 769; },
       "/dev/fb0: the visible screen lies outside the device's memory"},
      {"rows shorter than the screen", [](FakeFramebuffer& device) { device.fixed.line_length = 1000; },
       "/dev/fb0: the visible screen lies outside the device's memory"},
  };
  for (const Case& test_case : cases) {
    // Built anew for each case, so that one case's spoiling does not reach the next.
    auto device = FakeFramebuffer::trueColour(1024, 768, 32, {16, 8, 0}, {8, 8, 0}, {0, 8, 0});
    test_case.spoil(device);
    auto taken = takeFrom(device);
    ASSERT_EQ(taken.index(), 1u) << test_case.name;
    EXPECT_EQ(std::get<std::string>(taken), test_case.message) << test_case.name;
    // No "map" entry: the refusal comes before any memory is mapped, and the device is closed all
    // the same.
    EXPECT_EQ(device.log, std::vector<std::string>{"close"}) << test_case.name;
  }
}

}  // namespace
}  // namespace vesto
