// Fuzzes the sizes a display device gives: a KMS driver's mode and dumb buffer (width, height,
// pitch, size) and a framebuffer device's screen info (resolutions, virtual screen, panning
// offsets, bits a pixel, colour fields, line length, memory length), on the cards in memory the
// unit tests use. A device that is taken has a surface inside its mapping, mapped at the length
// it gave, and the picture painted into it writes nothing past the mapping; one that is not says
// why and maps nothing.
#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "platform/console/console_picture.h"
#include "platform/console/fbdev_scanout.h"
#include "platform/console/kms_scanout.h"
#include "platform/console/scanout_layout.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/platform/console/fake_fbdev_device.h"
#include "tests/platform/console/fake_kms_card.h"

namespace {

using vesto::fuzz::InputReader;

// Enough for the largest sides with the screen's least height, not so much that a run crawls.
constexpr std::size_t kLargestFuzzMemory = 16 * 1024 * 1024;

std::uint16_t uint16(InputReader& input) {
  return static_cast<std::uint16_t>(input.byte() << 8 | input.byte());
}
std::uint32_t uint32(InputReader& input) { return static_cast<std::uint32_t>(input.int32()); }
std::uint64_t uint64(InputReader& input) {
  return std::uint64_t{uint32(input)} << 32 | uint32(input);
}

// A size as a driver might give it: any value at all, or one near what the others need (the
// fuzzer reaches the edges of the checks faster from there). Wraps as a driver's arithmetic would.
std::uint64_t sizeNear(InputReader& input, std::uint64_t needed) {
  const std::uint8_t how = input.byte();
  if (how % 4 == 0) return uint64(input);
  const auto change = static_cast<std::int16_t>(uint16(input));
  return needed + static_cast<std::uint64_t>(static_cast<std::int64_t>(change));
}

// The screen painted whole, then again in an area the input picks, as the console display paints.
void paint(InputReader& input, const vesto::ScanoutSurface& surface) {
  const auto picture = vesto::consolePicture(surface.width, surface.height);
  VESTO_FUZZ_CHECK(picture.has_value());
  VESTO_FUZZ_CHECK(picture->x >= 0 && picture->y >= 0);
  VESTO_FUZZ_CHECK(picture->x + picture->width() <= surface.width);
  VESTO_FUZZ_CHECK(picture->y + picture->height() <= surface.height);
  vesto::Framebuffer screen;
  screen.fill(input.byte() % 16);
  vesto::paintScreenArea(screen, vesto::Framebuffer::kWholeScreen, *picture, surface);
  const vesto::PixelRect area{static_cast<std::int16_t>(uint16(input)),
                              static_cast<std::int16_t>(uint16(input)),
                              static_cast<std::int16_t>(uint16(input)),
                              static_cast<std::int16_t>(uint16(input))};
  vesto::paintScreenArea(screen, area, *picture, surface);
}

// What every surface taken promises: its sides, its rows, and all of it inside the mapping.
void checkSurface(const vesto::ScanoutSurface& surface, const std::uint8_t* mapped,
                  std::size_t mapped_bytes) {
  VESTO_FUZZ_CHECK(surface.width >= vesto::kScreenWidth && surface.height >= vesto::kScreenHeight);
  VESTO_FUZZ_CHECK(static_cast<std::uint64_t>(surface.width) <= vesto::kLargestScanoutSide);
  VESTO_FUZZ_CHECK(static_cast<std::uint64_t>(surface.height) <= vesto::kLargestScanoutSide);
  const auto row_bytes = static_cast<std::size_t>(surface.width) *
                         static_cast<std::size_t>(surface.format.bytes_per_pixel);
  VESTO_FUZZ_CHECK(surface.pitch >= row_bytes);
  VESTO_FUZZ_CHECK(surface.pixels >= mapped);
  const auto first = static_cast<std::size_t>(surface.pixels - mapped);
  VESTO_FUZZ_CHECK(first <= mapped_bytes);
  VESTO_FUZZ_CHECK((static_cast<std::size_t>(surface.height) - 1) * surface.pitch + row_bytes <=
                   mapped_bytes - first);
}

void fuzzKms(InputReader& input) {
  using namespace vesto;
  const std::uint16_t width = uint16(input), height = uint16(input);
  FakeKmsLayout layout = FakeKmsLayout::oneMonitor(width, height);
  layout.largest_memory = kLargestFuzzMemory;
  const std::uint64_t pitch = sizeNear(input, std::uint64_t{width} * 4);
  layout.dumb_pitch = static_cast<std::uint32_t>(pitch);
  layout.dumb_size = sizeNear(input, std::uint64_t{*layout.dumb_pitch} * height);
  auto taken = KmsScanout::take(std::make_unique<FakeKmsCard>(layout), "/dev/dri/card0");
  if (auto* problem = std::get_if<std::string>(&taken)) {
    VESTO_FUZZ_CHECK(!problem->empty());
    VESTO_FUZZ_CHECK(layout.log.back() == "close");
    return;
  }
  KmsScanout& scanout = *std::get<0>(taken);
  VESTO_FUZZ_CHECK(layout.mapped_bytes == *layout.dumb_size);
  VESTO_FUZZ_CHECK(scanout.surface().pitch == *layout.dumb_pitch);
  checkSurface(scanout.surface(), layout.memory.data(), layout.mapped_bytes);
  paint(input, scanout.surface());
  scanout.giveBack();
  VESTO_FUZZ_CHECK(!layout.guardTouched());
}

fb_bitfield fieldFrom(InputReader& input) {
  return {.offset = input.byte(), .length = input.byte(), .msb_right = 0};
}

void fuzzFbdev(InputReader& input) {
  using namespace vesto;
  FakeFramebuffer device;
  device.largest_memory = kLargestFuzzMemory;
  fb_var_screeninfo& variable = device.variable;
  const std::uint8_t how = input.byte();
  variable.xres = how & 1 ? uint32(input) : uint16(input);
  variable.yres = how & 2 ? uint32(input) : uint16(input);
  variable.xoffset = how & 4 ? uint32(input) : input.byte();
  variable.yoffset = how & 8 ? uint32(input) : uint16(input);
  const auto near = [&](std::uint64_t needed) { return static_cast<std::uint32_t>(sizeNear(input, needed)); };
  variable.xres_virtual = near(std::uint64_t{variable.xres} + variable.xoffset);
  variable.yres_virtual = near(std::uint64_t{variable.yres} + variable.yoffset);
  variable.bits_per_pixel = how & 16 ? uint32(input) : input.byte();
  variable.red = fieldFrom(input);
  variable.green = fieldFrom(input);
  variable.blue = fieldFrom(input);
  device.fixed.type = FB_TYPE_PACKED_PIXELS;
  device.fixed.visual = FB_VISUAL_TRUECOLOR;
  const std::uint64_t bytes_per_pixel = (std::uint64_t{variable.bits_per_pixel} + 7) / 8;
  device.fixed.line_length = near((std::uint64_t{variable.xres} + variable.xoffset) * bytes_per_pixel);
  device.fixed.smem_len =
      near((std::uint64_t{variable.yres} + variable.yoffset) * device.fixed.line_length);
  auto taken = FbdevScanout::take(std::make_unique<FakeFbdevDevice>(device), "/dev/fb0");
  if (auto* problem = std::get_if<std::string>(&taken)) {
    // Refused before the mapping, or the mapping (too large for the fake) failed.
    VESTO_FUZZ_CHECK(!problem->empty());
    VESTO_FUZZ_CHECK(device.log.back() == "close");
    VESTO_FUZZ_CHECK(device.log.size() == 1 ||
                     problem->find("cannot map") != std::string::npos);
    return;
  }
  FbdevScanout& scanout = *std::get<0>(taken);
  VESTO_FUZZ_CHECK(device.mapped_bytes == device.fixed.smem_len);
  checkSurface(scanout.surface(), device.memory.data(), device.mapped_bytes);
  paint(input, scanout.surface());
  scanout.giveBack();  // paints black where the picture was
  VESTO_FUZZ_CHECK(!device.guardTouched());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  InputReader input(data, size);
  if (input.byte() % 2 == 0) {
    fuzzKms(input);
  } else {
    fuzzFbdev(input);
  }
  return 0;
}
