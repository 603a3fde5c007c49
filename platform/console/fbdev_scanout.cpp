// Taking a framebuffer device: its visible area (where the panning offset puts it) in the
// format its bit fields describe, once its sizes are found to hold it.
#include "platform/console/fbdev_scanout.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/console/scanout_layout.h"
#include "platform/screen/screen_vocabulary.h"

namespace vesto {
namespace {

// Owns the open descriptor: the destructor closes it, and copying is deleted because a second copy
// would close the same descriptor again. Each call turns a failure into its errno value at once.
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
  // Maps from the device's first byte, whatever the panning offset, so the caller must add the
  // offset of the visible screen itself. MAP_SHARED makes the writes reach the device; `memory` is
  // left untouched on failure.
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

// A field of at most 32 bits at bit 32 at most (take checks); unpaintableFormat checks the rest.
ColourChannel channelOf(const fb_bitfield& field) {
  return {static_cast<int>(field.offset), static_cast<int>(field.length)};
}

// The first of the colour fields that lies past any pixel's 32 bits.
const fb_bitfield* fieldPastPixels(const fb_var_screeninfo& variable) {
  // The kernel's offsets and lengths are unsigned 32-bit values, so they are bounded here before
  // channelOf turns them into int. The result points into `variable`, or is null when all three
  // fields pass.
  for (const fb_bitfield* field : {&variable.red, &variable.green, &variable.blue}) {
    if (field->offset > 32 || field->length > 32) return field;
  }
  return nullptr;
}

}  // namespace

std::variant<std::unique_ptr<FbdevDevice>, std::string> systemFbdevDevice(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return "cannot open " + path + ": " + std::strerror(errno);
  return std::unique_ptr<FbdevDevice>(std::make_unique<SystemFbdevDevice>(fd));
}

// Every check comes before the mapping, so a refused device has not been painted on; as `device`
// is held by value, returning early also closes it.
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
  // Only with this type and visual do the bit fields give a pixel's colour directly; in a palette
  // mode the pixel's value would be an index.
  if (fixed.type != FB_TYPE_PACKED_PIXELS || fixed.visual != FB_VISUAL_TRUECOLOR) {
    return name + ": not a true-colour screen of packed pixels";
  }
  const std::uint32_t bits = variable.bits_per_pixel;
  // Bounded before the rounding below, where a huge value plus 7 would wrap around.
  if (bits > 32) return name + ": cannot draw " + std::to_string(bits) + " bits a pixel";
  if (const fb_bitfield* field = fieldPastPixels(variable)) {
    return name + ": cannot draw a colour channel of " + std::to_string(field->length) +
           " bits at bit " + std::to_string(field->offset);
  }
  // Rounds up to whole bytes: 15 bits give 22 / 8 = 2 bytes, 24 give 31 / 8 = 3, and 32 give 39 /
  // 8 = 4.
  const std::uint32_t bits_rounded = bits + 7;  // at most 39
  const PixelFormat format{static_cast<int>(bits_rounded / 8), channelOf(variable.red),
                           channelOf(variable.green), channelOf(variable.blue)};
  if (auto problem = unpaintableFormat(format)) return name + ": cannot draw " + *problem;
  const std::string screen = std::to_string(variable.xres) + " x " + std::to_string(variable.yres);
  if (variable.xres < std::uint32_t{kScreenWidth} || variable.yres < std::uint32_t{kScreenHeight}) {
    return name + ": the screen of " + screen + " is smaller than 640 x 200";
  }
  if (variable.xres > kLargestScanoutSide || variable.yres > kLargestScanoutSide) {
    return name + ": the screen of " + screen + " is larger than any display's";
  }
  // The kernel keeps the visible screen inside the virtual one, which the panning moves it in.
  if (std::uint64_t{variable.xoffset} + variable.xres > variable.xres_virtual ||
      std::uint64_t{variable.yoffset} + variable.yres > variable.yres_virtual) {
    // The sums are made in 64 bits because in 32 an offset of 4294967295 plus a width of 640 would
    // wrap to 639 and seem to lie inside.
    return name + ": the visible screen lies outside the virtual screen of " +
           std::to_string(variable.xres_virtual) + " x " + std::to_string(variable.yres_virtual);
  }
  const auto place = placeInMemory({.memory_bytes = fixed.smem_len,
                                    .pitch = fixed.line_length,
                                    .x = variable.xoffset,
                                    .y = variable.yoffset,
                                    .width = variable.xres,
                                    .height = variable.yres,
                                    .bytes_per_pixel = bits_rounded / 8});
  if (auto* problem = std::get_if<std::string>(&place)) {
    return name + ": the visible screen lies outside the device's memory (" + *problem + ")";
  }
  const ScanoutPlace& visible = std::get<ScanoutPlace>(place);

  // From here the scanout owns the device, so a failure below closes it through the destructor.
  std::unique_ptr<FbdevScanout> scanout(new FbdevScanout(std::move(device)));
  if (const int failure = scanout->device_->map(visible.memory_bytes, scanout->mapped_)) {
    // Null tells release() that there is nothing to paint or unmap, whatever the failed call left
    // in the pointer.
    scanout->mapped_ = nullptr;
    return name + ": cannot map the screen's memory: " + std::strerror(failure);
  }
  // Kept because release() must unmap the same length that was mapped.
  scanout->mapped_length_ = visible.memory_bytes;
  // The surface starts at the visible screen's first byte, while `mapped_` stays at the start of
  // the mapping, which is the address unmap needs.
  scanout->surface_ = {.pixels = scanout->mapped_ + visible.first_byte, .pitch = visible.pitch,
                       .width = visible.width, .height = visible.height, .format = format};
  paintBlack(scanout->surface_);
  return scanout;
}

FbdevScanout::FbdevScanout(std::unique_ptr<FbdevDevice> device) : device_(std::move(device)) {}

// Does nothing more after an explicit giveBack() or giveBackShowing(), so a picture left showing
// is not blackened here.
FbdevScanout::~FbdevScanout() { giveBack(); }

void FbdevScanout::giveBack() { release(true); }

void FbdevScanout::giveBackShowing() { release(false); }

// The order matters: black is painted while the memory is still mapped, and the device goes last
// because unmap is called through it. An empty `device_` marks a scanout already given back, which
// makes a second call harmless.
void FbdevScanout::release(bool black) {
  if (!device_) return;
  if (mapped_ != nullptr) {
    if (black) paintBlack(surface_);
    device_->unmap(mapped_, mapped_length_);
  }
  mapped_ = nullptr;
  // Leaves no pointer to the unmapped memory in what surface() returns.
  surface_ = {};
  device_.reset();
}

}  // namespace vesto
