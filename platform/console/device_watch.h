// What tells the console display that a display device may have come or changed: the kernel's own
// device events (its uevent netlink socket), of DRM cards and their connectors and of framebuffer
// devices. They come before udev has seen them, and without udev at all.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace vesto {

class DeviceWatch {
 public:
  virtual ~DeviceWatch() = default;
  // Readable while an event waits to be taken.
  virtual int fd() const = 0;
  // Takes every event waiting, without blocking: whether one was of a display device (or events
  // were lost, which may have held one).
  virtual bool takeEvents() = 0;
};

// The kernel's device events, or one line on why they cannot be watched.
std::variant<std::unique_ptr<DeviceWatch>, std::string> kernelDeviceWatch();

// Whether one event as the kernel sends it ("add@/devices/...\0ACTION=add\0SUBSYSTEM=drm\0...")
// is of a display device: the drm or the graphics subsystem.
bool isDisplayDeviceEvent(std::string_view message);

}  // namespace vesto
