// Starting the facility for a unit test and reading its graphics screen back through getImage.
#include "tests/support/in_process_facility.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/screen.h"
#include "platform/facility/facility.h"
#include "platform/display/screen_dump.h"
#include "tests/support/own_terminal.h"
#include "tests/support/process_runner.h"

namespace vesto::testing {

void useFacilityInThisProcess() {
  static const TemporaryFolder drive_c;
  // The headless display takes a terminal on standard input as its keyboard: one of our own.
  standardInputOnOwnTerminal();
  ::setenv("VESTO_VIDEO", "headless", 1);
  ::setenv("VESTO_DRIVE_C", drive_c.path().c_str(), 1);
  ::setenv("VESTO_DELAY_NS", "0", 1);
  for (const char* unused : {"VESTO_SCREEN", "VESTO_FRAMES", "VESTO_RESTART"}) ::unsetenv(unused);
}

Framebuffer captureScreen() {
  // getImage counts from the viewport's origin, which is its clip corner for every viewport that
  // lies on the screen, as all the programs' viewports do.
  const PixelRect viewport = Facility::instance().painter().viewport();
  const int x1 = -viewport.left, y1 = -viewport.top;
  const int x2 = x1 + Framebuffer::kWidth - 1, y2 = y1 + Framebuffer::kHeight - 1;
  std::vector<std::uint8_t> image(static_cast<std::size_t>(imageSize(x1, y1, x2, y2)));
  getImage(x1, y1, x2, y2, image);
  const std::size_t header = image.size() - static_cast<std::size_t>(Framebuffer::kWidth) *
                                                static_cast<std::size_t>(Framebuffer::kHeight);
  Framebuffer pixels;
  for (int y = 0; y < Framebuffer::kHeight; ++y) {
    for (int x = 0; x < Framebuffer::kWidth; ++x) {
      pixels.set(x, y, image[header + static_cast<std::size_t>(y * Framebuffer::kWidth + x)]);
    }
  }
  return pixels;
}

std::string screenText(const Framebuffer& pixels) { return describeScreen(pixels); }

}  // namespace vesto::testing
