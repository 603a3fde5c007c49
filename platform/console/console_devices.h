// Which devices the console display may draw on: the DRM cards, else the framebuffer device; and
// the bounded wait for a card whose driver udev is still loading when a program starts early in
// the boot (one of udev's events loads it, seconds after the first programs run).
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/console/module_aliases.h"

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
  // Whether a display adapter (PCI class 03) still waits for its card: the device a display
  // driver takes (the adapter, or the device the adapter's own driver put on it, such as the
  // virtio device of a virtio-vga adapter, which virtio_gpu takes) has no card yet and the kernel
  // has a module for it (Available), or that module is loaded or a driver has the device
  // already, its card still to come (Loading). The module aliases are read before `deadline`
  // (the search's bound), or count as none.
  enum class Driver { None, Available, Loading };
  virtual Driver awaitedDriver(std::chrono::steady_clock::time_point deadline) = 0;
  virtual std::chrono::steady_clock::time_point now() = 0;
  virtual void sleep(std::chrono::milliseconds length) = 0;
};

class SystemDeviceLookout final : public DeviceLookout {
 public:
  // The system's files, below `root` ("/" but in tests).
  explicit SystemDeviceLookout(std::filesystem::path root = "/") : root_(std::move(root)) {}
  std::vector<std::string> cards() override;
  bool framebufferDevice() override;
  bool udevRunning() override;
  bool udevBusy() override;
  Driver awaitedDriver(std::chrono::steady_clock::time_point deadline) override;
  std::chrono::steady_clock::time_point now() override;
  void sleep(std::chrono::milliseconds length) override;

 private:
  // The module whose alias matches `modalias`, as modprobe would find it; empty for none, and
  // while the aliases cannot be read before `deadline`.
  std::string moduleOf(const std::string& modalias, std::chrono::steady_clock::time_point deadline);
  std::filesystem::path at(const char* path) const { return root_ / (path + 1); }  // path is absolute

  std::filesystem::path root_;
  // Read once, when first needed; again only after a read the deadline cut short.
  std::optional<std::vector<ModuleAlias>> aliases_;
};

// How long the search waits at most for a card to appear, and how long udev, once seen at work
// during the wait, must then stay without events before the search believes no card is coming.
inline constexpr std::chrono::milliseconds kLongestDeviceWait{8000};
inline constexpr std::chrono::milliseconds kUdevSettled{300};
inline constexpr std::chrono::milliseconds kDeviceLook{50};

// The most the search reads of a file: a sysfs attribute is a page at most, and Debian 12's
// modules.alias 1.3 MB; one larger than kLargestAliasFile is not believed, and no module is awaited.
inline constexpr std::size_t kLargestAttribute = 4096;
inline constexpr std::size_t kLargestAliasFile = 8 * 1024 * 1024;

// The DRM cards, to try in turn; where there are none, the framebuffer device; else nothing.
// While there is no card, udev runs and a display adapter waits for a driver the kernel has, it
// waits for the card: until one appears, or udev, seen at work meanwhile, has
// had no events for kUdevSettled (the driver did not take the adapter), or at most `longest`.
std::vector<ConsoleDevice> findConsoleDevices(DeviceLookout& lookout,
                                              std::chrono::milliseconds longest = kLongestDeviceWait);

// The framebuffer device the text console draws on for the card at `card` ("/dev/dri/cardN"):
// the fbN the card's driver made on the card's device (/sys/class/drm/cardN/device/graphics/fbN,
// read below `root`), as "/dev/fbN"; empty where the driver made none, or for any other name.
std::string textConsoleFramebuffer(const std::string& card, const std::filesystem::path& root = "/");

}  // namespace vesto
