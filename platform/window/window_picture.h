// How the window shows the 640 x 200 screen: where the picture goes in a window of a given size
// (the PC monitor's 4:3 shape in whole-number pixel blocks, or a fixed scale), the window's first
// size, the colours as the texture takes them, and the visible bell's timing.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/screen/framebuffer.h"

namespace vesto {

struct PictureArea {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const PictureArea&) const = default;
};

struct WindowSize {
  int width = 0, height = 0;
  bool operator==(const WindowSize&) const = default;
};

// The largest block of w x h window pixels per screen pixel that fits `width` x `height` and
// keeps the picture within 5 % of the 4:3 shape a PC monitor gave it (2 x 5, 3 x 7, 4 x 10, ...).
struct PixelBlock {
  int width = 0, height = 0;
  bool operator==(const PixelBlock&) const = default;
};
std::optional<PixelBlock> largestPcShapedBlock(int width, int height);

// Where the picture goes in an output of `width` x `height` pixels, centred on black.
// `fixed_scale` 0: the largest PC-shaped block that fits, else the largest 4:3 picture (pixels of
// uneven size). `fixed_scale` N: N x N blocks, or the largest whole scale below N that fits, or
// (in an output under 640 x 200) the largest picture of the screen's own shape.
PictureArea pictureArea(int width, int height, int fixed_scale);

// The window's size when it opens, on a desktop whose usable area is `usable_width` x
// `usable_height` (0 when unknown): 640N x 200N for a fixed scale N; otherwise the smallest
// PC-shaped size of whole blocks (1280 x 1000) where the desktop holds it, else the largest 4:3
// size it holds.
WindowSize initialWindowSize(int usable_width, int usable_height, int fixed_scale);

// The screen as 0xAARRGGBB texels, `pitch` texels a row. A flash shows every colour c as 15 - c.
void paintTexels(const Framebuffer& screen, bool flash, std::span<std::uint32_t> texels,
                 std::size_t pitch);

// The bell without a sound: the picture flashes for a moment. Bells during a flash extend it.
class BellFlash {
 public:
  static constexpr std::chrono::milliseconds kLength{120};
  using Clock = std::chrono::steady_clock;

  void ring(Clock::time_point now) { ends_ = now + kLength; }
  bool showing(Clock::time_point now) const { return ends_ && now < *ends_; }
  // When the flash that shows now ends; none when none shows.
  std::optional<Clock::time_point> endsAfter(Clock::time_point now) const {
    return showing(now) ? ends_ : std::nullopt;
  }

 private:
  std::optional<Clock::time_point> ends_;
};

}  // namespace vesto
