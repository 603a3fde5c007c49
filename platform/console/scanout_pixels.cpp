// Painting the screen into scanout memory: one output row of a screen row's blocks is made once,
// then copied into each row of its block height.
#include "platform/console/scanout_pixels.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace vesto {
namespace {

// An 8-bit colour level scaled to a channel of `length` bits, rounded.
std::uint32_t channelValue(std::uint8_t level, const ColourChannel& channel) {
  // The product is at most 255 * 65535 for a 16-bit channel, so it fits 32 bits. Adding 127 before
  // dividing rounds to the nearest step: level 128 in 5 bits gives (128 * 31 + 127) / 255 = 16,
  // and 255 gives the full 31.
  const std::uint32_t most = (std::uint32_t{1} << channel.length) - 1;
  return ((level * most + 127) / 255) << channel.offset;
}

// Shifting the value out byte by byte puts the lowest byte first whatever the host's byte order,
// and touches no byte beyond the pixel, which matters for 3-byte pixels.
void storePixel(std::uint8_t* at, std::uint32_t value, int bytes_per_pixel) {
  for (int byte = 0; byte < bytes_per_pixel; ++byte) {
    at[byte] = static_cast<std::uint8_t>(value >> (8 * byte));
  }
}

}  // namespace

std::optional<std::string> unpaintableFormat(const PixelFormat& format) {
  if (format.bytes_per_pixel < 2 || format.bytes_per_pixel > 4) {
    return std::to_string(format.bytes_per_pixel * 8) + " bits a pixel";
  }
  const int bits = format.bytes_per_pixel * 8;
  for (const ColourChannel& channel : {format.red, format.green, format.blue}) {
    // Length is checked first, so the subtraction stays in range and channelValue's shifts stay
    // below 32. In 16-bit pixels a 5-bit channel may start at bit 11 (16 - 5) but not at 12.
    if (channel.length < 1 || channel.length > 16 || channel.offset < 0 ||
        channel.offset > bits - channel.length) {
      return "a colour channel of " + std::to_string(channel.length) + " bits at bit " +
             std::to_string(channel.offset) + " in " + std::to_string(bits) + "-bit pixels";
    }
  }
  return std::nullopt;
}

std::array<std::uint32_t, 16> palettePixels(const PixelFormat& format) {
  std::array<std::uint32_t, 16> values{};
  for (std::size_t colour = 0; colour < values.size(); ++colour) {
    const Rgb& rgb = kEgaPalette[colour];
    values[colour] = channelValue(rgb.red, format.red) | channelValue(rgb.green, format.green) |
                     channelValue(rgb.blue, format.blue);
  }
  return values;
}

void paintBlack(const ScanoutSurface& surface) {
  // Only the visible pixels are cleared; bytes between the row's end and the pitch stay as they
  // are.
  const auto row_bytes =
      static_cast<std::size_t>(surface.width) * static_cast<std::size_t>(surface.format.bytes_per_pixel);
  for (int y = 0; y < surface.height; ++y) {
    std::memset(surface.pixels + static_cast<std::size_t>(y) * surface.pitch, 0, row_bytes);
  }
}

PixelRect paintScreenArea(const Framebuffer& screen, const PixelRect& area,
                          const ConsolePicture& picture, const ScanoutSurface& surface) {
  const int left = std::max(area.left, 0), right = std::min(area.right, Framebuffer::kWidth - 1);
  const int top = std::max(area.top, 0), bottom = std::min(area.bottom, Framebuffer::kHeight - 1);
  // Right and bottom are inclusive, so an empty result has them one less than left and top.
  if (left > right || top > bottom) return {0, 0, -1, -1};
  const ConsoleBlock block = picture.block;
  const auto values = palettePixels(surface.format);
  const auto bytes_per_pixel = static_cast<std::size_t>(surface.format.bytes_per_pixel);
  const auto row_bytes = static_cast<std::size_t>(right - left + 1) *
                         static_cast<std::size_t>(block.width) * bytes_per_pixel;
  const auto pixels = screen.pixels();
  // Inclusive too, hence the + 1 and - 1: with picture.x 10 and blocks 2 wide, columns 5 to 6
  // cover output pixels 20 to 23.
  const PixelRect written{picture.x + left * block.width, picture.y + top * block.height,
                          picture.x + (right + 1) * block.width - 1,
                          picture.y + (bottom + 1) * block.height - 1};
  const std::size_t first_byte = static_cast<std::size_t>(written.left) * bytes_per_pixel;

  for (int y = top; y <= bottom; ++y) {
    const std::size_t first_row = static_cast<std::size_t>(picture.y + y * block.height);
    std::uint8_t* const model = surface.pixels + first_row * surface.pitch + first_byte;
    std::uint8_t* out = model;
    const std::uint8_t* in = pixels.data() + static_cast<std::size_t>(y * Framebuffer::kWidth + left);
    for (int x = left; x <= right; ++x, ++in) {
      // The mask keeps the index within the 16 palette entries whatever the screen byte holds.
      const std::uint32_t value = values[*in & 0x0FU];
      for (int repeat = 0; repeat < block.width; ++repeat, out += bytes_per_pixel) {
        // A 4-byte copy would run past a 3-byte pixel, and on a big-endian host would store the
        // bytes reversed.
        if (std::endian::native == std::endian::little && bytes_per_pixel == 4) {
          std::memcpy(out, &value, 4);  // one store: the value's bytes are already in order
        } else {
          storePixel(out, value, surface.format.bytes_per_pixel);
        }
      }
    }
    // Starts at 1 because the model is itself the block's first row; copying only row_bytes leaves
    // the output beside the area untouched.
    for (int repeat = 1; repeat < block.height; ++repeat) {
      std::memcpy(model + static_cast<std::size_t>(repeat) * surface.pitch, model, row_bytes);
    }
  }
  return written;
}

}  // namespace vesto
