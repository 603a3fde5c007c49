// The bare console's output memory and how the screen is painted into it: the pixel format a
// device scans out (bytes a pixel, where each colour channel lies), the EGA palette in that
// format, and the screen's pixels written as whole blocks of the picture's geometry.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/console/console_picture.h"
#include "platform/screen/framebuffer.h"

namespace vesto {

// One colour channel of a pixel: `length` bits from bit `offset` of the pixel's value.
struct ColourChannel {
  int offset = 0, length = 0;
  bool operator==(const ColourChannel&) const = default;
};

// A packed true-colour pixel of 2, 3 or 4 bytes, its value stored least significant byte first.
struct PixelFormat {
  int bytes_per_pixel = 4;
  ColourChannel red, green, blue;
  bool operator==(const PixelFormat&) const = default;
};

// DRM's XRGB8888, the format every KMS driver scans out from a dumb buffer.
inline constexpr PixelFormat kXrgb8888{4, {16, 8}, {8, 8}, {0, 8}};

// Why a format cannot be painted, in a few words; none when it can.
std::optional<std::string> unpaintableFormat(const PixelFormat& format);

// The output's memory: `height` rows of `pitch` bytes, each `width` pixels of `format`. The
// painters trust it: a scanout makes one only of sizes placeInMemory (scanout_layout) accepted.
struct ScanoutSurface {
  std::uint8_t* pixels = nullptr;
  std::size_t pitch = 0;
  int width = 0, height = 0;
  PixelFormat format;
};

// The 16 palette colours as pixel values of `format`.
std::array<std::uint32_t, 16> palettePixels(const PixelFormat& format);

// Every pixel of the surface black.
void paintBlack(const ScanoutSurface& surface);

// The screen's pixels of `area` (screen coordinates, clipped to the screen) painted as blocks of
// `picture` into the surface, which holds the whole picture. Returns the output pixels written.
PixelRect paintScreenArea(const Framebuffer& screen, const PixelRect& area,
                          const ConsolePicture& picture, const ScanoutSurface& surface);

}  // namespace vesto
