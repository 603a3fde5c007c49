// Taking a framebuffer device: its visible area (where the panning offset puts it) in the
// format its bit fields describe.
#include "platform/console/fbdev_scanout.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/screen/screen_vocabulary.h"

namespace vesto {
namespace {

class SystemFbdevDevice final : public FbdevDevice {
 public:
  explicit SystemFbdevDevice(int fd) : fd_(fd) {}
  ~SystemFbdevDevice() override { ::close(fd_); }
  SystemFbdevDevice(const SystemFbdevDevice&) = delete;
  SystemFbdevDevice& operator=(const SystemFbdevDevice&) = delete;

  int variableInfo(fb_var_screeninfo& info) override {
    return ::ioctl(fd_, FBIOGET_VSCREENINFO, &info) == 0 ? 0 : errno;
  }
  int fixedInfo(fb_fix_screeninfo& info) override {
    return ::ioctl(fd_, FBIOGET_FSCREENINFO, &info) == 0 ? 0 : errno;
  }
  int map(std::size_t length, std::uint8_t*& memory) override {
    void* mapped = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (mapped == MAP_FAILED) return errno;
    memory = static_cast<std::uint8_t*>(mapped);
    return 0;
  }
  void unmap(std::uint8_t* memory, std::size_t length) override { ::munmap(memory, length); }

 private:
  int fd_;
};

ColourChannel channelOf(const fb_bitfield& field) {
  return {static_cast<int>(field.offset), static_cast<int>(field.length)};
}

}  // namespace

std::variant<std::unique_ptr<FbdevDevice>, std::string> systemFbdevDevice(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return "cannot open " + path + ": " + std::strerror(errno);
  return std::unique_ptr<FbdevDevice>(std::make_unique<SystemFbdevDevice>(fd));
}

std::variant<std::unique_ptr<FbdevScanout>, std::string> FbdevScanout::take(
    std::unique_ptr<FbdevDevice> device, const std::string& name) {
  fb_var_screeninfo variable{};
  fb_fix_screeninfo fixed{};
  if (const int failure = device->variableInfo(variable)) {
    return name + ": cannot read the screen's mode: " + std::strerror(failure);
  }
  if (const int failure = device->fixedInfo(fixed)) {
    return name + ": cannot read the screen's layout: " + std::strerror(failure);
  }
  if (fixed.type != FB_TYPE_PACKED_PIXELS || fixed.visual != FB_VISUAL_TRUECOLOR) {
    return name + ": not a true-colour screen of packed pixels";
  }
  const PixelFormat format{static_cast<int>((variable.bits_per_pixel + 7) / 8),
                           channelOf(variable.red), channelOf(variable.green),
                           channelOf(variable.blue)};
  if (auto problem = unpaintableFormat(format)) return name + ": cannot draw " + *problem;
  const auto width = static_cast<int>(variable.xres), height = static_cast<int>(variable.yres);
  if (width < kScreenWidth || height < kScreenHeight) {
    return name + ": the screen of " + std::to_string(width) + " x " + std::to_string(height) +
           " is smaller than 640 x 200";
  }
  const std::size_t first = static_cast<std::size_t>(variable.yoffset) * fixed.line_length +
                            static_cast<std::size_t>(variable.xoffset) *
                                static_cast<std::size_t>(format.bytes_per_pixel);
  const std::size_t needed = first + static_cast<std::size_t>(height) * fixed.line_length;
  if (fixed.line_length < static_cast<std::size_t>(width * format.bytes_per_pixel) ||
      needed > fixed.smem_len) {
    return name + ": the visible screen lies outside the device's memory";
  }

  std::unique_ptr<FbdevScanout> scanout(new FbdevScanout(std::move(device)));
  if (const int failure = scanout->device_->map(fixed.smem_len, scanout->mapped_)) {
    scanout->mapped_ = nullptr;
    return name + ": cannot map the screen's memory: " + std::strerror(failure);
  }
  scanout->mapped_length_ = fixed.smem_len;
  scanout->surface_ = {.pixels = scanout->mapped_ + first, .pitch = fixed.line_length,
                       .width = width, .height = height, .format = format};
  paintBlack(scanout->surface_);
  return scanout;
}

FbdevScanout::FbdevScanout(std::unique_ptr<FbdevDevice> device) : device_(std::move(device)) {}

FbdevScanout::~FbdevScanout() { giveBack(); }

void FbdevScanout::giveBack() {
  if (!device_) return;
  if (mapped_ != nullptr) {
    paintBlack(surface_);
    device_->unmap(mapped_, mapped_length_);
  }
  mapped_ = nullptr;
  surface_ = {};
  device_.reset();
}

}  // namespace vesto
