// The kernel's device events kept to those of display devices, as the kernel words them; and the
// watch on them, where this machine lets a process open the kernel's event socket.
#include "platform/console/device_watch.h"

#include <poll.h>

#include <gtest/gtest.h>

#include <string>

namespace vesto {
namespace {

using namespace std::string_literals;

TEST(DeviceWatch, OnlyEventsOfDrmAndFramebufferDevicesCount) {
  struct Case {
    std::string message;
    bool display;
  };
  const Case cases[] = {
      {"add@/devices/pci0000:00/0000:00:02.0/drm/card0\0ACTION=add\0DEVPATH=/devices/pci0000:00/"
       "0000:00:02.0/drm/card0\0SUBSYSTEM=drm\0DEVNAME=dri/card0\0DEVTYPE=drm_minor\0SEQNUM=1822\0"s,
       true},
      // A monitor plugged in or seen at last: the card's change.
      {"change@/devices/virtual/drm/card0\0ACTION=change\0SUBSYSTEM=drm\0HOTPLUG=1\0"s, true},
      {"add@/devices/platform/simple-framebuffer.0/graphics/fb0\0ACTION=add\0SUBSYSTEM=graphics\0"
       "DEVNAME=fb0\0"s,
       true},
      {"add@/module/bochs\0ACTION=add\0DEVPATH=/module/bochs\0SUBSYSTEM=module\0"s, false},
      // The word in another field, or a longer subsystem's name, is not the subsystem.
      {"add@/devices/x\0ACTION=add\0DEVNAME=drm\0SUBSYSTEM=drm_dp_aux_dev\0"s, false},
      {"add@/devices/x/SUBSYSTEM=drm\0ACTION=add\0SUBSYSTEM=input\0"s, false},
      {"SUBSYSTEM=graphics"s, true},
      {""s, false},
  };
  for (const Case& test_case : cases) {
    EXPECT_EQ(isDisplayDeviceEvent(test_case.message), test_case.display) << test_case.message;
  }
}

TEST(DeviceWatch, TheKernelsEventsAreWatchedWithoutBlocking) {
  auto watch = kernelDeviceWatch();
  if (auto* problem = std::get_if<std::string>(&watch)) {
    GTEST_SKIP() << *problem;
  }
  DeviceWatch& events = *std::get<0>(watch);
  ASSERT_GE(events.fd(), 0);
  // Whatever the machine sends meanwhile, taking the events never waits and leaves none behind.
  events.takeEvents();
  pollfd watched{.fd = events.fd(), .events = POLLIN, .revents = 0};
  EXPECT_GE(::poll(&watched, 1, 0), 0);
}

}  // namespace
}  // namespace vesto
