// Looking for the console's devices under /dev, the display adapters under /sys/bus/pci and the
// modules that drive them in the kernel's modules.alias, and udev's state under /run/udev (its
// queue, as its own settle command watches it).
#include "platform/console/console_devices.h"

#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/host/whole_file.h"

namespace vesto {
namespace {

constexpr const char* kCardFolder = "/dev/dri";
constexpr const char* kFramebufferDevice = "/dev/fb0";
constexpr const char* kUdevControl = "/run/udev/control";
constexpr const char* kUdevQueue = "/run/udev/queue";
constexpr const char* kPciDevices = "/sys/bus/pci/devices";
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

// The first word of a sysfs attribute; empty when it cannot be read, is longer than a page (one
// read: no deadline needed) or holds none.
std::string firstWordOf(const std::filesystem::path& path) {
  const std::optional<std::string> text = readFileBounded(path.string(), kLargestAttribute);
  std::size_t at = 0;
  return text ? std::string(nextWord(*text, at)) : std::string();
}

}  // namespace

std::vector<std::string> SystemDeviceLookout::cards() {
  std::vector<std::pair<int, std::string>> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(at(kCardFolder), error)) {
    const std::string name = entry.path().filename().string();
    if (const auto number = cardNumber(name)) found.emplace_back(*number, std::string(kCardFolder) + "/" + name);
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> paths;
  for (auto& [number, path] : found) paths.push_back(std::move(path));
  return paths;
}

bool SystemDeviceLookout::framebufferDevice() { return ::access(at(kFramebufferDevice).c_str(), F_OK) == 0; }
bool SystemDeviceLookout::udevRunning() { return ::access(at(kUdevControl).c_str(), F_OK) == 0; }
bool SystemDeviceLookout::udevBusy() { return ::access(at(kUdevQueue).c_str(), F_OK) == 0; }

DeviceLookout::Driver SystemDeviceLookout::awaitedDriver(
    std::chrono::steady_clock::time_point deadline) {
  namespace fs = std::filesystem;
  std::error_code error;
  Driver awaited = Driver::None;
  for (const auto& adapter : fs::directory_iterator(at(kPciDevices), error)) {
    const std::string device_class = firstWordOf(adapter.path() / "class");
    if (device_class.rfind(kDisplayClass, 0) != 0) continue;
    // The device a display driver takes: the adapter, or the devices its own driver put on it.
    std::vector<fs::path> devices;
    if (fs::exists(adapter.path() / "driver", error)) {
      for (const auto& child : fs::directory_iterator(adapter.path(), error)) {
        if (fs::exists(child.path() / "modalias", error)) devices.push_back(child.path());
      }
    }
    if (devices.empty()) devices.push_back(adapter.path());
    for (const fs::path& device : devices) {
      if (fs::exists(device / "drm", error)) continue;  // its card is there
      // A driver counts as the device's from the start of its probe, which may take seconds
      // (virtio_gpu waits for the host) before the card is made.
      if (fs::exists(device / "driver", error)) return Driver::Loading;
      const std::string modalias = firstWordOf(device / "modalias");
      if (modalias.empty()) continue;
      std::string module = moduleOf(modalias, deadline);
      if (module.empty()) continue;
      std::replace(module.begin(), module.end(), '-', '_');  // as /sys/module names it
      if (fs::exists(at("/sys/module") / module, error)) return Driver::Loading;
      awaited = Driver::Available;
    }
  }
  return awaited;
}

std::string SystemDeviceLookout::moduleOf(const std::string& modalias,
                                          std::chrono::steady_clock::time_point deadline) {
  if (!aliases_) {
    utsname kernel{};
    std::optional<std::string> file;
    if (::uname(&kernel) == 0) {
      file = readFileBounded((at("/lib/modules") / kernel.release / "modules.alias").string(),
                             kLargestAliasFile, deadline);
      if (!file && errno == ETIMEDOUT) return {};  // a later search may read it in time
    }
    aliases_ = file ? parseModuleAliases(*file) : std::vector<ModuleAlias>{};
  }
  return moduleFor(*aliases_, modalias);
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
  bool udev_seen_busy = false;
  bool quiet = false;  // since quiet_since
  auto quiet_since = started;
  for (;;) {
    if (auto cards = lookout.cards(); !cards.empty()) {
      std::vector<ConsoleDevice> devices;
      for (auto& path : cards) devices.push_back({ConsoleDevice::Kind::Kms, std::move(path)});
      return devices;
    }
    // Without udev nothing loads a driver later; without an adapter still waiting for its card
    // and a driver the kernel has, no card is on its way.
    if (!lookout.udevRunning()) break;
    const DeviceLookout::Driver driver = lookout.awaitedDriver(started + longest);
    if (driver == DeviceLookout::Driver::None) break;
    const auto now = lookout.now();
    if (now - started >= longest) break;
    // udev loads the module while it handles the device's event. A udev seen at work that has
    // then nothing more to do has loaded all it will; one not seen at work may not have started on
    // its events yet (its daemon starts after the first programs of the boot). A module that is
    // loaded may take its device after udev is done (virtio_gpu does, once the host has answered).
    if (lookout.udevBusy() || driver == DeviceLookout::Driver::Loading) {
      udev_seen_busy = true;
      quiet = false;
    } else if (udev_seen_busy) {
      if (!quiet) quiet_since = now;
      quiet = true;
      if (now - quiet_since >= kUdevSettled) break;
    }
    lookout.sleep(kDeviceLook);
  }
  if (lookout.framebufferDevice()) return {{ConsoleDevice::Kind::Fbdev, kFramebufferDevice}};
  return {};
}

std::string textConsoleFramebuffer(const std::string& card, const std::filesystem::path& root) {
  const std::string prefix = std::string(kCardFolder) + "/";
  if (card.compare(0, prefix.size(), prefix) != 0) return {};
  const std::string name = card.substr(prefix.size());
  if (!cardNumber(name)) return {};
  std::vector<std::string> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(
           root / "sys/class/drm" / name / "device/graphics", error)) {
    const std::string framebuffer = entry.path().filename().string();
    if (framebuffer.size() > 2 && framebuffer.compare(0, 2, "fb") == 0 &&
        framebuffer.find_first_not_of("0123456789", 2) == std::string::npos) {
      found.push_back(framebuffer);
    }
  }
  if (found.empty()) return {};
  std::sort(found.begin(), found.end());
  return "/dev/" + found.front();
}

}  // namespace vesto
