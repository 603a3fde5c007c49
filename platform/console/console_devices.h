// Which devices the console display may draw on, as they stand now: the DRM cards, then the
// framebuffer device. Nothing is waited for: a card that comes later is taken when it is ready
// (the facility watches for it while the run goes on).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vesto {

struct ConsoleDevice {
  enum class Kind { Kms, Fbdev };
  Kind kind = Kind::Kms;
  std::string path;
  bool operator==(const ConsoleDevice&) const = default;
};

// The DRM cards (/dev/dri/cardN, in the order of N), then /dev/fb0 where it exists, each to try
// in turn; the files below `root` ("/" but in tests).
std::vector<ConsoleDevice> findConsoleDevices(const std::filesystem::path& root = "/");

// The DRM cards alone, in the same order.
std::vector<std::string> findCards(const std::filesystem::path& root = "/");

// The framebuffer device the text console draws on for the card at `card` ("/dev/dri/cardN"):
// the fbN the card's driver made on the card's device (/sys/class/drm/cardN/device/graphics/fbN,
// read below `root`), as "/dev/fbN"; empty where the driver made none, or for any other name.
std::string textConsoleFramebuffer(const std::string& card, const std::filesystem::path& root = "/");

}  // namespace vesto
