// Finding the console's device, on a lookout whose clock and devices a script drives: a card
// taken at once, the framebuffer only where no card comes, and the wait for a card that udev is
// still bringing up, which ends when udev has gone quiet or at the bound.
#include "platform/console/console_devices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vesto {
namespace {

using std::chrono::milliseconds;

// Devices and udev's state as functions of the time since the search began.
struct Timeline {
  milliseconds card_at{-1};       // -1: never
  milliseconds udev_busy_until{0};
  bool udev = true;
  bool framebuffer = false;
};

class ScriptedLookout final : public DeviceLookout {
 public:
  explicit ScriptedLookout(Timeline timeline) : timeline_(timeline) {}
  std::vector<std::string> cards() override {
    if (timeline_.card_at < milliseconds(0) || elapsed_ < timeline_.card_at) return {};
    return {"/dev/dri/card0", "/dev/dri/card1"};
  }
  bool framebufferDevice() override { return timeline_.framebuffer; }
  bool udevRunning() override { return timeline_.udev; }
  bool udevBusy() override { return elapsed_ < timeline_.udev_busy_until; }
  std::chrono::steady_clock::time_point now() override {
    return std::chrono::steady_clock::time_point(elapsed_);
  }
  void sleep(milliseconds length) override { elapsed_ += length; }
  milliseconds elapsed() const { return elapsed_; }

 private:
  Timeline timeline_;
  milliseconds elapsed_{0};
};

const std::vector<ConsoleDevice> kCards = {{ConsoleDevice::Kind::Kms, "/dev/dri/card0"},
                                           {ConsoleDevice::Kind::Kms, "/dev/dri/card1"}};
const std::vector<ConsoleDevice> kFramebuffer = {{ConsoleDevice::Kind::Fbdev, "/dev/fb0"}};

TEST(FindConsoleDevices, WaitsForACardOnlyWhileUdevMayStillBringOne) {
  struct Case {
    const char* name;
    Timeline timeline;
    std::vector<ConsoleDevice> expected;
    milliseconds waited;
  };
  const Case cases[] = {
      {"cards at once, every one to try", {.card_at = milliseconds(0)}, kCards, milliseconds(0)},
      {"a card that udev brings after 2.5 s",
       {.card_at = milliseconds(2500), .udev_busy_until = milliseconds(2400)}, kCards,
       milliseconds(2500)},
      {"a card that comes just after udev's queue empties",
       {.card_at = milliseconds(2100), .udev_busy_until = milliseconds(2000)}, kCards,
       milliseconds(2100)},
      {"udev quiet from the start and no card: a short look",
       {.framebuffer = true}, kFramebuffer, kUdevSettled},
      {"udev busy for 1 s, then quiet, never a card",
       {.udev_busy_until = milliseconds(1000)}, {}, milliseconds(1000) + kUdevSettled},
      {"udev busy for ever: the bound",
       {.udev_busy_until = milliseconds(60000), .framebuffer = true}, kFramebuffer,
       kLongestDeviceWait},
      {"no udev: nothing is waited for", {.card_at = milliseconds(100), .udev = false}, {},
       milliseconds(0)},
      {"a framebuffer while a card is still on its way: the card",
       {.card_at = milliseconds(3000), .udev_busy_until = milliseconds(3000), .framebuffer = true},
       kCards, milliseconds(3000)},
  };
  for (const Case& test_case : cases) {
    ScriptedLookout lookout(test_case.timeline);
    EXPECT_EQ(findConsoleDevices(lookout), test_case.expected) << test_case.name;
    EXPECT_EQ(lookout.elapsed(), test_case.waited) << test_case.name;
  }
}

}  // namespace
}  // namespace vesto
