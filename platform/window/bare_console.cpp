// The bare console's checks: a DRM card under /dev/dri that opens for reading and writing (group
// video) and a keyboard under /dev/input that opens for reading (group input).
#include "platform/window/bare_console.h"

#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace vesto {
namespace {

// Decides whether the bare console was asked for and, if it was, whether its devices can be used.
// The check lists the device names through ConsoleDevices, keeps those with the right prefix and
// tries to open each until one suits, cards first and then keyboards. The result is either nothing
// or one line of text for the user, so a card problem hides any keyboard problem.
constexpr const char* kCardFolder = "/dev/dri";
constexpr const char* kInputFolder = "/dev/input";

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

std::vector<std::string> namesStartingWith(ConsoleDevices& devices, const std::string& folder,
                                           std::string_view prefix) {
  std::vector<std::string> found;
  for (std::string& name : devices.names(folder)) {
    if (startsWith(name, prefix)) found.push_back(std::move(name));
  }
  return found;
}

std::string refusal(const std::string& path, int error, const char* group) {
  std::string text = "cannot open " + path + ": " +
                     std::error_code(error, std::generic_category()).message();
  // Only a permission error gets the group hint; for others, such as ENODEV, joining a group would
  // not help.
  if (error == EACCES || error == EPERM) {
    text += std::string(" (is the user in the group ") + group + "?)";
  }
  return text;
}

template <std::size_t Bits>
bool bitSet(const std::array<unsigned long, Bits>& bits, unsigned bit) {
  constexpr unsigned kPerWord = sizeof(unsigned long) * CHAR_BIT;
  // With 64-bit words, bit 70 is bit 6 of word 1; a bit beyond the array counts as unset.
  return bit / kPerWord < bits.size() && ((bits[bit / kPerWord] >> (bit % kPerWord)) & 1UL) != 0;
}

}  // namespace

bool bareConsoleAsked(const std::function<const char*(const char*)>& lookup) {
  const char* value = lookup("SDL_VIDEODRIVER");
  if (value == nullptr) return false;
  std::string_view first(value);
  first = first.substr(0, first.find(','));
  constexpr std::string_view kDriver = "kmsdrm";
  // Setting bit 0x20 turns 'K' (0x4B) into 'k' (0x6B), so case is ignored; both ends are given, so
  // an empty or longer name does not match.
  return std::equal(first.begin(), first.end(), kDriver.begin(), kDriver.end(),
                    [](char a, char b) { return (a | 0x20) == b; });
}

std::vector<std::string> SystemConsoleDevices::names(const std::string& folder) {
  std::vector<std::string> found;
  std::error_code error;
  // With the error code passed, a folder that cannot be opened gives an empty range instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    found.push_back(entry.path().filename().string());
  }
  // The order is that of text: event10 comes before event2.
  std::sort(found.begin(), found.end());
  return found;
}

ConsoleDevices::Opened SystemConsoleDevices::open(const std::string& path, bool read_write) {
  const int fd = ::open(path.c_str(), (read_write ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {.error = errno, .keyboard = false};
  Opened opened;
  if (!read_write) {
    constexpr unsigned kPerWord = sizeof(unsigned long) * CHAR_BIT;
    // Rounds up to whole words for bits 0 to EV_MAX: with EV_MAX 31 and 64-bit words, 95 / 64
    // gives 1.
    std::array<unsigned long, (EV_MAX + kPerWord) / kPerWord> event_types{};
    std::array<unsigned long, (KEY_MAX + kPerWord) / kPerWord> keys{};
    opened.keyboard =
        ::ioctl(fd, EVIOCGBIT(0, sizeof event_types), event_types.data()) >= 0 &&
        bitSet(event_types, EV_KEY) &&
        ::ioctl(fd, EVIOCGBIT(EV_KEY, sizeof keys), keys.data()) >= 0 &&
        bitSet(keys, KEY_A) && bitSet(keys, KEY_Z) && bitSet(keys, KEY_ENTER);
  }
  ::close(fd);
  return opened;
}

std::optional<std::string> bareConsoleProblem(ConsoleDevices& devices) {
  const auto cards = namesStartingWith(devices, kCardFolder, "card");
  if (cards.empty()) return std::string("no graphics card (DRM device) under ") + kCardFolder;
  std::optional<std::string> card_refusal;
  for (const std::string& card : cards) {
    const std::string path = std::string(kCardFolder) + "/" + card;
    const auto opened = devices.open(path, true);
    if (opened.error == 0) {
      // One usable card is enough: if card0 was refused and card1 opens, the refusal is forgotten.
      card_refusal.reset();
      break;
    }
    if (!card_refusal) card_refusal = refusal(path, opened.error, "video");
  }
  if (card_refusal) return card_refusal;

  const auto inputs = namesStartingWith(devices, kInputFolder, "event");
  if (inputs.empty()) return std::string("no input devices under ") + kInputFolder;
  std::optional<std::string> input_refusal;
  for (const std::string& input : inputs) {
    const std::string path = std::string(kInputFolder) + "/" + input;
    const auto opened = devices.open(path, false);
    if (opened.error == 0 && opened.keyboard) return std::nullopt;
    if (opened.error != 0 && !input_refusal) input_refusal = refusal(path, opened.error, "input");
  }
  // A refusal comes before the message below, since the refused device may be the keyboard.
  if (input_refusal) return input_refusal;
  return std::string("no keyboard among the input devices under ") + kInputFolder;
}

}  // namespace vesto
