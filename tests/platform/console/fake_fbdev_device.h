// A framebuffer device in memory for the scanout's tests: the screen info a test sets, memory made
// when it is mapped (the length asked for, then guard bytes no write may reach), and its calls in
// a shared log.
#pragma once

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/console/fbdev_scanout.h"

namespace vesto {

struct FakeFramebuffer {
  fb_var_screeninfo variable{};
  fb_fix_screeninfo fixed{};
  // What was mapped: its length in bytes, then kGuardBytes of 0xEE. More than largest_memory
  // cannot be mapped (ENOMEM).
  static constexpr std::size_t kGuardBytes = 4096;
  std::size_t largest_memory = 256 * 1024 * 1024;
  std::vector<std::uint8_t> memory;
  std::size_t mapped_bytes = 0;
  std::vector<std::string> log;

  // A true-colour screen of `width` x `height` at `bits` a pixel, rows padded by 32 bytes, with
  // room for two screens (the console pans between them).
  static FakeFramebuffer trueColour(int width, int height, int bits, fb_bitfield red,
                                    fb_bitfield green, fb_bitfield blue) {
    FakeFramebuffer device;
    device.variable.xres = static_cast<std::uint32_t>(width);
    device.variable.yres = static_cast<std::uint32_t>(height);
    device.variable.xres_virtual = device.variable.xres;
    device.variable.yres_virtual = device.variable.yres * 2;
    device.variable.bits_per_pixel = static_cast<std::uint32_t>(bits);
    device.variable.red = red;
    device.variable.green = green;
    device.variable.blue = blue;
    device.fixed.type = FB_TYPE_PACKED_PIXELS;
    device.fixed.visual = FB_VISUAL_TRUECOLOR;
    device.fixed.line_length = static_cast<std::uint32_t>(width * ((bits + 7) / 8) + 32);
    device.fixed.smem_len = device.fixed.line_length * static_cast<std::uint32_t>(height) * 2;
    return device;
  }

  // Whether any byte past the mapped ones was written.
  bool guardTouched() const {
    for (std::size_t at = mapped_bytes; at < memory.size(); ++at) {
      if (memory[at] != 0xEE) return true;
    }
    return false;
  }
};

class FakeFbdevDevice final : public FbdevDevice {
 public:
  explicit FakeFbdevDevice(FakeFramebuffer& state) : state_(state) {}
  ~FakeFbdevDevice() override { state_.log.push_back("close"); }
  int variableInfo(fb_var_screeninfo& info) override {
    info = state_.variable;
    return 0;
  }
  int fixedInfo(fb_fix_screeninfo& info) override {
    info = state_.fixed;
    return 0;
  }
  int map(std::size_t length, std::uint8_t*& memory) override {
    state_.log.push_back("map " + std::to_string(length));
    if (length > state_.largest_memory) return ENOMEM;
    state_.mapped_bytes = length;
    state_.memory.assign(length + FakeFramebuffer::kGuardBytes, 0xEE);
    memory = state_.memory.data();
    return 0;
  }
  void unmap(std::uint8_t*, std::size_t length) override {
    state_.log.push_back("unmap " + std::to_string(length));
  }

 private:
  FakeFramebuffer& state_;
};

}  // namespace vesto
