// The kernel's device events read from its uevent netlink socket, kept to those of the drm and
// graphics subsystems.
#include "platform/console/device_watch.h"

#include <linux/netlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace vesto {
namespace {

constexpr unsigned kKernelEvents = 1;  // the kernel's own group; udev's is 2
// One event is at most a page or two; a larger buffer for the socket rides out a burst of them.
constexpr std::size_t kLargestEvent = 8192;
constexpr int kSocketBuffer = 256 * 1024;

class KernelDeviceWatch final : public DeviceWatch {
 public:
  explicit KernelDeviceWatch(int fd) : fd_(fd) {}
  ~KernelDeviceWatch() override { ::close(fd_); }
  int fd() const override { return fd_; }
  bool takeEvents() override {
    bool display = false;
    char message[kLargestEvent];
    for (;;) {
      const ssize_t length = ::recv(fd_, message, sizeof message, MSG_DONTWAIT);
      if (length < 0) {
        if (errno == EINTR) continue;
        // Lost events (the socket's buffer ran over) may have held one of a display device.
        if (errno == ENOBUFS) {
          display = true;
          continue;
        }
        return display;
      }
      if (isDisplayDeviceEvent(std::string_view(message, static_cast<std::size_t>(length)))) {
        display = true;
      }
    }
  }

 private:
  int fd_;
};

}  // namespace

bool isDisplayDeviceEvent(std::string_view message) {
  std::size_t at = 0;
  while (at < message.size()) {
    std::size_t end = message.find('\0', at);
    if (end == std::string_view::npos) end = message.size();
    const std::string_view field = message.substr(at, end - at);
    if (field == "SUBSYSTEM=drm" || field == "SUBSYSTEM=graphics") return true;
    at = end + 1;
  }
  return false;
}

std::variant<std::unique_ptr<DeviceWatch>, std::string> kernelDeviceWatch() {
  const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC,
                          NETLINK_KOBJECT_UEVENT);
  if (fd < 0) return std::string("cannot watch the kernel's device events: ") + std::strerror(errno);
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kSocketBuffer, sizeof kSocketBuffer);
  sockaddr_nl address{};
  address.nl_family = AF_NETLINK;
  address.nl_groups = kKernelEvents;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const int failure = errno;
    ::close(fd);
    return std::string("cannot watch the kernel's device events: ") + std::strerror(failure);
  }
  return std::unique_ptr<DeviceWatch>(new KernelDeviceWatch(fd));
}

}  // namespace vesto
