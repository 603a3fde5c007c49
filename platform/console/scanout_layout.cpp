// The visible area's place in its memory, each product and sum checked for overflow here, the one
// place where a device's sizes are multiplied.
#include "platform/console/scanout_layout.h"

#include <optional>

namespace vesto {
namespace {

std::optional<std::uint64_t> product(std::uint64_t a, std::uint64_t b) {
  std::uint64_t result = 0;
  if (__builtin_mul_overflow(a, b, &result)) return std::nullopt;
  return result;
}

std::optional<std::uint64_t> sum(std::optional<std::uint64_t> a, std::optional<std::uint64_t> b) {
  std::uint64_t result = 0;
  if (!a || !b || __builtin_add_overflow(*a, *b, &result)) return std::nullopt;
  return result;
}

std::optional<std::uint64_t> product(std::optional<std::uint64_t> a, std::uint64_t b) {
  return a ? product(*a, b) : std::nullopt;
}

std::string number(std::uint64_t value) { return std::to_string(value); }

}  // namespace

std::variant<ScanoutPlace, std::string> placeInMemory(const ScanoutSizes& sizes) {
  if (sizes.width < 1 || sizes.height < 1 || sizes.width > kLargestScanoutSide ||
      sizes.height > kLargestScanoutSide) {
    return "a screen of " + number(sizes.width) + " x " + number(sizes.height) +
           " pixels, outside 1 x 1 to " + number(kLargestScanoutSide) + " x " +
           number(kLargestScanoutSide);
  }
  if (sizes.bytes_per_pixel < 1 || sizes.bytes_per_pixel > 4) {
    return "pixels of " + number(sizes.bytes_per_pixel) + " bytes";
  }
  if (sizes.memory_bytes > kLargestScanoutMemory) {
    return number(sizes.memory_bytes) + " bytes of memory, more than any screen has";
  }
  // The bytes of a row up to the area's right edge, and of the memory down to its bottom.
  const std::optional<std::uint64_t> row_end =
      product(sum(sizes.x, sizes.width), sizes.bytes_per_pixel);
  if (!row_end || *row_end > sizes.pitch) {
    return "rows of " + number(sizes.pitch) + " bytes, too short for " + number(sizes.width) +
           " pixels of " + number(sizes.bytes_per_pixel) + " bytes from pixel " + number(sizes.x);
  }
  const std::optional<std::uint64_t> memory_end = product(sum(sizes.y, sizes.height), sizes.pitch);
  if (!memory_end || *memory_end > sizes.memory_bytes) {
    return number(sizes.memory_bytes) + " bytes of memory, too few for " + number(sizes.height) +
           " rows of " + number(sizes.pitch) + " bytes from row " + number(sizes.y);
  }
  // Every value below is at most memory_bytes, which a size_t holds.
  return ScanoutPlace{.memory_bytes = static_cast<std::size_t>(sizes.memory_bytes),
                      .pitch = static_cast<std::size_t>(sizes.pitch),
                      .first_byte = static_cast<std::size_t>(sizes.y * sizes.pitch +
                                                             sizes.x * sizes.bytes_per_pixel),
                      .width = static_cast<int>(sizes.width),
                      .height = static_cast<int>(sizes.height)};
}

}  // namespace vesto
