// Where a device's visible area lies in the memory it maps, from the sizes the device gives (a
// KMS driver's dumb buffer, a framebuffer device's screen info): every size checked, in
// arithmetic that cannot overflow, before a pixel is written, so that what a driver says wrong
// refuses the device instead of sending a write outside its memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

namespace vesto {

// Sides larger than any display's (DRM's own largest framebuffers are 16384 pixels wide), and more
// memory than a framebuffer device can even say it has.
inline constexpr std::uint64_t kLargestScanoutSide = 16384;
inline constexpr std::uint64_t kLargestScanoutMemory =
    SIZE_MAX > (std::uint64_t{1} << 32) ? std::uint64_t{1} << 32 : SIZE_MAX;

// What a device says: `memory_bytes` mapped, rows of `pitch` bytes, and the visible area of
// `width` x `height` pixels of `bytes_per_pixel` with its top-left pixel at (x, y) of the memory.
struct ScanoutSizes {
  std::uint64_t memory_bytes = 0;
  std::uint64_t pitch = 0;
  std::uint64_t x = 0, y = 0;
  std::uint64_t width = 0, height = 0;
  std::uint64_t bytes_per_pixel = 0;
};

// A visible area inside its memory: every one of its `height` rows, `pitch` bytes apart from
// `first_byte` on, holds its `width` pixels, and the last row's `pitch` bytes end within the
// `memory_bytes` mapped.
struct ScanoutPlace {
  std::size_t memory_bytes = 0;
  std::size_t pitch = 0;
  std::size_t first_byte = 0;
  int width = 0, height = 0;
};

// The place of the visible area, or in a few words why the sizes cannot hold it: sides of 1 to
// kLargestScanoutSide pixels, 1 to 4 bytes a pixel, rows at least as long as the pixels up to the
// area's right edge, memory of at most kLargestScanoutMemory holding every row down to its bottom.
std::variant<ScanoutPlace, std::string> placeInMemory(const ScanoutSizes& sizes);

}  // namespace vesto
