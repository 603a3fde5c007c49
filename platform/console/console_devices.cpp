// Looking for the console's devices under /dev, and udev's state under /run/udev (the files its
// own settle command watches).
#include "platform/console/console_devices.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>

namespace vesto {
namespace {

constexpr const char* kCardFolder = "/dev/dri";
constexpr const char* kFramebufferDevice = "/dev/fb0";
constexpr const char* kUdevControl = "/run/udev/control";
constexpr const char* kUdevQueue = "/run/udev/queue";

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
  std::optional<std::chrono::steady_clock::time_point> idle_since;
  for (;;) {
    if (auto cards = lookout.cards(); !cards.empty()) {
      std::vector<ConsoleDevice> devices;
      for (auto& path : cards) devices.push_back({ConsoleDevice::Kind::Kms, std::move(path)});
      return devices;
    }
    // Without udev nothing loads a driver later; a quiet udev has loaded all it was asked to.
    if (!lookout.udevRunning()) break;
    const auto now = lookout.now();
    if (lookout.udevBusy()) {
      idle_since.reset();
    } else if (!idle_since) {
      idle_since = now;
    }
    if (idle_since && now - *idle_since >= kUdevSettled) break;
    if (now - started >= longest) break;
    lookout.sleep(kDeviceLook);
  }
  if (lookout.framebufferDevice()) return {{ConsoleDevice::Kind::Fbdev, kFramebufferDevice}};
  return {};
}

}  // namespace vesto
