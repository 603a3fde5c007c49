// Looking for the console's devices under /dev: the DRM cards by their numbers, and the
// framebuffer device.
#include "platform/console/console_devices.h"

#include <unistd.h>

#include <algorithm>
#include <optional>
#include <system_error>
#include <utility>

namespace vesto {
namespace {

// Builds device lists by scanning directories under a given root, and maps a card to its
// framebuffer through sysfs. One strict name check decides what counts as a card, both in the scan
// and when a caller passes a card path in. The root only redirects where the files are looked up:
// the returned paths always start at /dev. No state is kept, so each call reads the directories
// afresh.
constexpr const char* kCardFolder = "/dev/dri";
constexpr const char* kFramebufferDevice = "/dev/fb0";

// N of "cardN"; none for any other name.
std::optional<int> cardNumber(const std::string& name) {
  // One to four digits may follow "card", so the number stays at 9999 or below and cannot overflow
  // the int.
  if (name.size() < 5 || name.compare(0, 4, "card") != 0 || name.size() > 8) return std::nullopt;
  int number = 0;
  for (std::size_t index = 4; index < name.size(); ++index) {
    if (name[index] < '0' || name[index] > '9') return std::nullopt;
    number = number * 10 + (name[index] - '0');
  }
  return number;
}

std::filesystem::path under(const std::filesystem::path& root, const char* path) {
  // The leading slash is skipped because joining an absolute path with / would discard the root.
  return root / (path + 1);  // path is absolute
}

}  // namespace

std::vector<std::string> findCards(const std::filesystem::path& root) {
  std::vector<std::pair<int, std::string>> found;
  std::error_code error;
  // With the error code passed, a folder that cannot be opened gives an empty loop instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(under(root, kCardFolder), error)) {
    const std::string name = entry.path().filename().string();
    if (const auto number = cardNumber(name)) {
      found.emplace_back(*number, std::string(kCardFolder) + "/" + name);
    }
  }
  // Pairs compare by number first, so card2 comes before card10, which sorting the names would
  // reverse.
  std::sort(found.begin(), found.end());
  std::vector<std::string> paths;
  for (auto& [number, path] : found) paths.push_back(std::move(path));
  return paths;
}

std::vector<ConsoleDevice> findConsoleDevices(const std::filesystem::path& root) {
  std::vector<ConsoleDevice> devices;
  for (auto& path : findCards(root)) devices.push_back({ConsoleDevice::Kind::Kms, std::move(path)});
  // A card not yet ready (no connected monitor) leaves the framebuffer device to show on.
  if (::access(under(root, kFramebufferDevice).c_str(), F_OK) == 0) {
    devices.push_back({ConsoleDevice::Kind::Fbdev, kFramebufferDevice});
  }
  return devices;
}

std::string textConsoleFramebuffer(const std::string& card, const std::filesystem::path& root) {
  const std::string prefix = std::string(kCardFolder) + "/";
  if (card.compare(0, prefix.size(), prefix) != 0) return {};
  const std::string name = card.substr(prefix.size());
  // This also rejects a name with a further slash or "..", so the sysfs path below stays within
  // that card's entry.
  if (!cardNumber(name)) return {};
  std::vector<std::string> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(
           root / "sys/class/drm" / name / "device/graphics", error)) {
    const std::string framebuffer = entry.path().filename().string();
    // The length test is needed because a bare "fb" would pass the digit search.
    if (framebuffer.size() > 2 && framebuffer.compare(0, 2, "fb") == 0 &&
        framebuffer.find_first_not_of("0123456789", 2) == std::string::npos) {
      found.push_back(framebuffer);
    }
  }
  if (found.empty()) return {};
  // Directory order is unspecified; sorting makes the choice repeatable when there are several.
  std::sort(found.begin(), found.end());
  return "/dev/" + found.front();
}

}  // namespace vesto
