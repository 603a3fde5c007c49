// The screen on a framebuffer device (/dev/fb0), for machines whose display has a kernel
// framebuffer but no DRM card: the visible area of the device's memory, mapped and drawn in its
// own pixel format, any common true-colour depth (15, 16, 24 or 32 bits a pixel).
#pragma once

#include <linux/fb.h>

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/console/scanout.h"

namespace vesto {

// The device's calls, in plain values; a fake in memory in tests. Each answers 0 or an errno.
class FbdevDevice {
 public:
  virtual ~FbdevDevice() = default;  // closes the device
  virtual int variableInfo(fb_var_screeninfo& info) = 0;  // FBIOGET_VSCREENINFO
  virtual int fixedInfo(fb_fix_screeninfo& info) = 0;     // FBIOGET_FSCREENINFO
  virtual int map(std::size_t length, std::uint8_t*& memory) = 0;
  virtual void unmap(std::uint8_t* memory, std::size_t length) = 0;
};

// The device at `path` opened for reading and writing, or one line on why not.
std::variant<std::unique_ptr<FbdevDevice>, std::string> systemFbdevDevice(const std::string& path);

class FbdevScanout final : public Scanout {
 public:
  // Takes the device named `name`, or says in one line why it cannot.
  static std::variant<std::unique_ptr<FbdevScanout>, std::string> take(
      std::unique_ptr<FbdevDevice> device, const std::string& name);
  ~FbdevScanout() override;
  FbdevScanout(const FbdevScanout&) = delete;
  FbdevScanout& operator=(const FbdevScanout&) = delete;

  const ScanoutSurface& surface() const override { return surface_; }
  // The device scans its memory out by itself.
  void flush(const std::vector<PixelRect>&) override {}
  // Black where the picture was, the memory unmapped, the device closed; the text console draws
  // its screen again once the terminal is back in text mode.
  void giveBack() override;
  // The memory unmapped and the device closed with the picture still in it.
  void giveBackShowing() override;

 private:
  explicit FbdevScanout(std::unique_ptr<FbdevDevice> device);
  void release(bool black);

  std::unique_ptr<FbdevDevice> device_;
  std::uint8_t* mapped_ = nullptr;
  std::size_t mapped_length_ = 0;
  ScanoutSurface surface_;
};

}  // namespace vesto
