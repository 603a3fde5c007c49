// The screen's pixels: 640 x 200 colour indices 0-15, and the default EGA palette that shows them.
// Drawing state and primitives live in Painter; this type only stores pixels.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "common/screen.h"

namespace vesto {

struct Rgb {
  std::uint8_t red, green, blue;
  bool operator==(const Rgb&) const = default;
};

inline constexpr std::array<Rgb, 16> kEgaPalette = {{
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
}};

class Framebuffer {
 public:
  static constexpr int kWidth = kScreenWidth;
  static constexpr int kHeight = kScreenHeight;

  Framebuffer() : pixels_(static_cast<std::size_t>(kWidth * kHeight), 0) {}

  static constexpr bool contains(int x, int y) {
    return x >= 0 && x < kWidth && y >= 0 && y < kHeight;
  }
  // Unchecked: callers clip first.
  std::uint8_t at(int x, int y) const { return pixels_[index(x, y)]; }
  void set(int x, int y, std::uint8_t colour) { pixels_[index(x, y)] = colour; }

  void fill(std::uint8_t colour) { std::fill(pixels_.begin(), pixels_.end(), colour); }
  std::span<const std::uint8_t> pixels() const { return pixels_; }

  bool operator==(const Framebuffer&) const = default;

 private:
  static std::size_t index(int x, int y) { return static_cast<std::size_t>(y * kWidth + x); }
  std::vector<std::uint8_t> pixels_;
};

}  // namespace vesto
