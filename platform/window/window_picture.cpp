// The window's picture geometry and colours: pure arithmetic, so that what a window of any size
// shows can be checked without one.
#include "platform/window/window_picture.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vesto {
namespace {

// The picture's shape on the PC's monitor, and how far a picture of whole blocks may stray from it.
constexpr double kMonitorAspect = 4.0 / 3.0;
// With this tolerance 2 x 5 blocks pass, since 1280 / 1000 = 1.28 is 4 % under 4:3, while 1 x 2
// and 1 x 3 blocks are each 20 % off.
constexpr double kAspectTolerance = 0.05;
constexpr PixelBlock kSmallestPcBlock{2, 5};

// An odd remainder leaves its extra pixel of border on the right or at the bottom, as the division
// rounds down.
PictureArea centred(int width, int height, int picture_width, int picture_height) {
  return {(width - picture_width) / 2, (height - picture_height) / 2, picture_width,
          picture_height};
}

// The largest picture of shape `shape_width` : `shape_height` inside width x height.
PictureArea fitted(int width, int height, int shape_width, int shape_height) {
  if (width <= 0 || height <= 0) return {};
  // Cross products compare the two shapes without rounding, and long long keeps them from
  // overflowing. For 4:3 in 1366 x 768, across is 4098 and down 3072, so the height limits the
  // picture and its width becomes 3072 / 3 = 1024.
  const long long across = static_cast<long long>(width) * shape_height;
  const long long down = static_cast<long long>(height) * shape_width;
  int picture_width = width;
  int picture_height = height;
  if (across <= down) {
    picture_height = static_cast<int>(across / shape_width);
  } else {
    picture_width = static_cast<int>(down / shape_height);
  }
  // In a sliver such as 1 x 100 the 4:3 height rounds down to 0; the picture keeps at least one
  // pixel each way.
  return centred(width, height, std::max(picture_width, 1), std::max(picture_height, 1));
}

}  // namespace

// Tries each block that fits and keeps the one of largest area. Below 1280 x 1000 none qualifies
// and the caller has to fall back.
std::optional<PixelBlock> largestPcShapedBlock(int width, int height) {
  std::optional<PixelBlock> best;
  for (int block_width = 1; block_width <= width / kScreenWidth; ++block_width) {
    for (int block_height = 1; block_height <= height / kScreenHeight; ++block_height) {
      const double aspect = static_cast<double>(kScreenWidth * block_width) /
                            static_cast<double>(kScreenHeight * block_height);
      if (std::abs(aspect / kMonitorAspect - 1.0) > kAspectTolerance) continue;
      if (!best || block_width * block_height > best->width * best->height) {
        best = PixelBlock{block_width, block_height};
      }
    }
  }
  return best;
}

PictureArea pictureArea(int width, int height, int fixed_scale) {
  if (fixed_scale > 0) {
    // Scale 3 in 1300 x 700 gives min(3, 2, 3) = 2: a 1280 x 400 picture at (10, 150).
    const int fits = std::min({fixed_scale, width / kScreenWidth, height / kScreenHeight});
    if (fits >= 1) return centred(width, height, kScreenWidth * fits, kScreenHeight * fits);
    return fitted(width, height, kScreenWidth, kScreenHeight);
  }
  if (const auto block = largestPcShapedBlock(width, height)) {
    return centred(width, height, kScreenWidth * block->width, kScreenHeight * block->height);
  }
  return fitted(width, height, 4, 3);
}

WindowSize initialWindowSize(int usable_width, int usable_height, int fixed_scale) {
  // A fixed scale is taken as asked, even where the window outgrows the desktop.
  if (fixed_scale > 0) return {kScreenWidth * fixed_scale, kScreenHeight * fixed_scale};
  const WindowSize smallest{kScreenWidth * kSmallestPcBlock.width,
                            kScreenHeight * kSmallestPcBlock.height};
  if (usable_width <= 0 || usable_height <= 0) return smallest;
  if (smallest.width <= usable_width && smallest.height <= usable_height) return smallest;
  const PictureArea area = fitted(usable_width, usable_height, 4, 3);
  return {area.width, area.height};
}

void paintTexels(const Framebuffer& screen, bool flash, std::span<std::uint32_t> texels,
                 std::size_t pitch) {
  // The sixteen colours are converted once per call, so each pixel costs only a lookup.
  std::array<std::uint32_t, 16> texel_of{};
  for (std::size_t colour = 0; colour < texel_of.size(); ++colour) {
    const Rgb& rgb = kEgaPalette[flash ? 15 - colour : colour];
    texel_of[colour] = 0xFF000000U | (std::uint32_t{rgb.red} << 16) |
                       (std::uint32_t{rgb.green} << 8) | std::uint32_t{rgb.blue};
  }
  const auto pixels = screen.pixels();
  const auto width = static_cast<std::size_t>(kScreenWidth);
  for (std::size_t y = 0; y < static_cast<std::size_t>(kScreenHeight); ++y) {
    // Stops before a row that would run past the end of the buffer; the rows already painted stay.
    if (y * pitch + width > texels.size()) return;
    for (std::size_t x = 0; x < width; ++x) {
      // The mask keeps the index within the sixteen entries.
      texels[y * pitch + x] = texel_of[pixels[y * width + x] & 0x0FU];
    }
  }
}

}  // namespace vesto
