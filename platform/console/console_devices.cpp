// Looking for the console's devices under /dev, the display adapters under /sys/bus/pci, and
// udev's state under /run/udev (its queue, as its own settle command watches it, and its record of
// each device it has handled).
#include "platform/console/console_devices.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>

namespace vesto {
namespace {

constexpr const char* kCardFolder = "/dev/dri";
constexpr const char* kFramebufferDevice = "/dev/fb0";
constexpr const char* kUdevControl = "/run/udev/control";
constexpr const char* kUdevQueue = "/run/udev/queue";
constexpr const char* kPciDevices = "/sys/bus/pci/devices";
constexpr const char* kUdevRecords = "/run/udev/data/+pci:";
constexpr std::string_view kDisplayClass = "0x03";  // VGA, XGA, 3D and other display controllers

// N of "cardN"; none for any other name.
std::optional<int> cardNumber(const std::string& name) {
  if (name.size() < 5 || name.compare(0, 4, "card") != 0 || name.size() > 8) return std::nullopt;
  int number = 0;
  for (std::size_t index = 4; index < name.size(); ++index) {
    if (name[index] < '0' || name[index] > '9') return std::nullopt;
    number = number * 10 + (name[index] - '0');
  }
  return number;
}

}  // namespace

std::vector<std::string> SystemDeviceLookout::cards() {
  std::vector<std::pair<int, std::string>> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(kCardFolder, error)) {
    const std::string name = entry.path().filename().string();
    if (const auto number = cardNumber(name)) found.emplace_back(*number, entry.path().string());
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> paths;
  for (auto& [number, path] : found) paths.push_back(std::move(path));
  return paths;
}

bool SystemDeviceLookout::framebufferDevice() { return ::access(kFramebufferDevice, F_OK) == 0; }
bool SystemDeviceLookout::udevRunning() { return ::access(kUdevControl, F_OK) == 0; }
bool SystemDeviceLookout::udevBusy() { return ::access(kUdevQueue, F_OK) == 0; }

std::vector<std::string> SystemDeviceLookout::adaptersWithoutDriver() {
  std::vector<std::string> adapters;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(kPciDevices, error)) {
    std::ifstream class_file(entry.path() / "class");
    std::string device_class;
    if (!(class_file >> device_class) || device_class.rfind(kDisplayClass, 0) != 0) continue;
    if (std::filesystem::exists(entry.path() / "driver", error)) continue;
    adapters.push_back(entry.path().filename().string());
  }
  std::sort(adapters.begin(), adapters.end());
  return adapters;
}

bool SystemDeviceLookout::udevHandled(const std::string& adapter) {
  return ::access((kUdevRecords + adapter).c_str(), F_OK) == 0;
}
std::chrono::steady_clock::time_point SystemDeviceLookout::now() {
  return std::chrono::steady_clock::now();
}
void SystemDeviceLookout::sleep(std::chrono::milliseconds length) {
  const timespec request{.tv_sec = static_cast<time_t>(length.count() / 1000),
                         .tv_nsec = static_cast<long>(length.count() % 1000) * 1'000'000};
  ::clock_nanosleep(CLOCK_MONOTONIC, 0, &request, nullptr);
}

std::vector<ConsoleDevice> findConsoleDevices(DeviceLookout& lookout,
                                              std::chrono::milliseconds longest) {
  const auto started = lookout.now();
  std::optional<std::chrono::steady_clock::time_point> settled_since;
  for (;;) {
    if (auto cards = lookout.cards(); !cards.empty()) {
      std::vector<ConsoleDevice> devices;
      for (auto& path : cards) devices.push_back({ConsoleDevice::Kind::Kms, std::move(path)});
      return devices;
    }
    // Without udev nothing loads a driver later; without an adapter waiting for one, no card is
    // on its way (a driver creates its card before it counts as the adapter's).
    if (!lookout.udevRunning()) break;
    const auto adapters = lookout.adaptersWithoutDriver();
    if (adapters.empty()) break;
    const auto now = lookout.now();
    if (now - started >= longest) break;
    // udev loads an adapter's driver while it handles the adapter's event; once it has handled
    // them all and has nothing more to do, no driver is still loading.
    const bool all_handled = std::all_of(adapters.begin(), adapters.end(), [&](const std::string& adapter) {
      return lookout.udevHandled(adapter);
    });
    if (all_handled && !lookout.udevBusy()) {
      if (!settled_since) settled_since = now;
      if (now - *settled_since >= kUdevSettled) break;
    } else {
      settled_since.reset();
    }
    lookout.sleep(kDeviceLook);
  }
  if (lookout.framebufferDevice()) return {{ConsoleDevice::Kind::Fbdev, kFramebufferDevice}};
  return {};
}

}  // namespace vesto
