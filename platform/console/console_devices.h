// Which devices the console display may draw on: the DRM cards, else the framebuffer device; and
// the bounded wait for a card whose driver udev is still loading when a program starts early in
// the boot (one of udev's events loads it, seconds after the first programs run).
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace vesto {

struct ConsoleDevice {
  enum class Kind { Kms, Fbdev };
  Kind kind = Kind::Kms;
  std::string path;
  bool operator==(const ConsoleDevice&) const = default;
};

// What the search looks at; the system's, or a test's fake with its own clock.
class DeviceLookout {
 public:
  virtual ~DeviceLookout() = default;
  virtual std::vector<std::string> cards() = 0;  // /dev/dri/cardN, in the order of N
  virtual bool framebufferDevice() = 0;          // /dev/fb0 exists
  virtual bool udevRunning() = 0;                // its control socket exists
  virtual bool udevBusy() = 0;                   // its queue of events is not empty
  // The PCI display adapters (class 03) that no driver has taken yet, by address.
  virtual std::vector<std::string> adaptersWithoutDriver() = 0;
  // Whether udev has handled the adapter's own event, the one that loads its driver.
  virtual bool udevHandled(const std::string& adapter) = 0;
  virtual std::chrono::steady_clock::time_point now() = 0;
  virtual void sleep(std::chrono::milliseconds length) = 0;
};

class SystemDeviceLookout final : public DeviceLookout {
 public:
  std::vector<std::string> cards() override;
  bool framebufferDevice() override;
  bool udevRunning() override;
  bool udevBusy() override;
  std::vector<std::string> adaptersWithoutDriver() override;
  bool udevHandled(const std::string& adapter) override;
  std::chrono::steady_clock::time_point now() override;
  void sleep(std::chrono::milliseconds length) override;
};

// How long the search waits at most for a card to appear, and how long udev must stay without
// events, once it has handled every adapter, before the search believes no driver is on its way.
inline constexpr std::chrono::milliseconds kLongestDeviceWait{8000};
inline constexpr std::chrono::milliseconds kUdevSettled{300};
inline constexpr std::chrono::milliseconds kDeviceLook{50};

// The DRM cards, to try in turn; where there are none, the framebuffer device; else nothing.
// While there is no card, udev runs and a display adapter has no driver yet, it waits for the
// card: until one appears, or udev has handled every such adapter and had no events for
// kUdevSettled (no driver came), or at most `longest`.
std::vector<ConsoleDevice> findConsoleDevices(DeviceLookout& lookout,
                                              std::chrono::milliseconds longest = kLongestDeviceWait);

}  // namespace vesto
