// Finding the console's device, on a lookout whose clock and devices a script drives: a card
// taken at once, the framebuffer only where no card comes, and the wait for a card whose driver
// udev is still loading, which ends when udev has handled the adapter and gone quiet, or at the
// bound.
#include "platform/console/console_devices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vesto {
namespace {

using std::chrono::milliseconds;

// Devices and udev's state as functions of the time since the search began. The adapter's driver
// creates the card, then counts as the adapter's; udev has handled the adapter once it is through
// with the adapter's event.
struct Timeline {
  milliseconds card_at{-1};         // -1: never
  milliseconds udev_handles_at{0};  // -1: never
  milliseconds udev_busy_until{0};
  bool udev = true;
  bool adapter = true;  // a display adapter is there
  bool framebuffer = false;
};

class ScriptedLookout final : public DeviceLookout {
 public:
  explicit ScriptedLookout(Timeline timeline) : timeline_(timeline) {}
  std::vector<std::string> cards() override {
    if (!reached(timeline_.card_at)) return {};
    return {"/dev/dri/card0", "/dev/dri/card1"};
  }
  bool framebufferDevice() override { return timeline_.framebuffer; }
  bool udevRunning() override { return timeline_.udev; }
  bool udevBusy() override { return elapsed_ < timeline_.udev_busy_until; }
  std::vector<std::string> adaptersWithoutDriver() override {
    if (!timeline_.adapter || reached(timeline_.card_at)) return {};
    return {"0000:00:02.0"};
  }
  bool udevHandled(const std::string& adapter) override {
    EXPECT_EQ(adapter, "0000:00:02.0");
    return reached(timeline_.udev_handles_at);
  }
  std::chrono::steady_clock::time_point now() override {
    return std::chrono::steady_clock::time_point(elapsed_);
  }
  void sleep(milliseconds length) override { elapsed_ += length; }
  milliseconds elapsed() const { return elapsed_; }

 private:
  bool reached(milliseconds at) const { return at >= milliseconds(0) && elapsed_ >= at; }
  Timeline timeline_;
  milliseconds elapsed_{0};
};

const std::vector<ConsoleDevice> kCards = {{ConsoleDevice::Kind::Kms, "/dev/dri/card0"},
                                           {ConsoleDevice::Kind::Kms, "/dev/dri/card1"}};
const std::vector<ConsoleDevice> kFramebuffer = {{ConsoleDevice::Kind::Fbdev, "/dev/fb0"}};

TEST(FindConsoleDevices, WaitsForACardOnlyWhileADriverMayStillComeForAnAdapter) {
  struct Case {
    const char* name;
    Timeline timeline;
    std::vector<ConsoleDevice> expected;
    milliseconds waited;
  };
  const Case cases[] = {
      {"cards at once, every one to try", {.card_at = milliseconds(0)}, kCards, milliseconds(0)},
      // As on a QEMU machine whose guard starts before udev: udev's daemon starts 0.8 s later,
      // works through its events and loads the driver, whose card comes at 3.7 s.
      {"udev not started on its events yet, then loading the driver",
       {.card_at = milliseconds(3700), .udev_handles_at = milliseconds(3700),
        .udev_busy_until = milliseconds(3800)},
       kCards, milliseconds(3700)},
      {"udev through with the adapter, no driver came",
       {.udev_handles_at = milliseconds(1000), .udev_busy_until = milliseconds(1200),
        .framebuffer = true},
       kFramebuffer, milliseconds(1200) + kUdevSettled},
      {"udev had handled the adapter before the search, no driver",
       {}, {}, kUdevSettled},
      {"udev never gets to the adapter: the bound",
       {.udev_handles_at = milliseconds(-1), .framebuffer = true}, kFramebuffer,
       kLongestDeviceWait},
      {"udev busy for ever: the bound",
       {.udev_busy_until = milliseconds(60000)}, {}, kLongestDeviceWait},
      {"no adapter without a driver: nothing is on its way",
       {.card_at = milliseconds(100), .adapter = false, .framebuffer = true}, kFramebuffer,
       milliseconds(0)},
      {"no udev: nothing is waited for", {.card_at = milliseconds(100), .udev = false}, {},
       milliseconds(0)},
      {"a framebuffer while the adapter's card is still on its way: the card",
       {.card_at = milliseconds(3000), .udev_handles_at = milliseconds(3000), .framebuffer = true},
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
