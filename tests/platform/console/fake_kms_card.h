// A KMS card in memory for the scanout's tests: connectors, encoders and CRTCs as a test lays
// them out, a dumb buffer in plain memory, every call written to a shared log, and any one call
// made to fail.
#pragma once

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/console/kms_card.h"

namespace vesto {

inline drmModeModeInfo testMode(int width, int height, bool preferred) {
  drmModeModeInfo mode{};
  mode.hdisplay = static_cast<std::uint16_t>(width);
  mode.vdisplay = static_cast<std::uint16_t>(height);
  mode.type = preferred ? DRM_MODE_TYPE_PREFERRED | DRM_MODE_TYPE_DRIVER : DRM_MODE_TYPE_DRIVER;
  std::snprintf(mode.name, sizeof mode.name, "%dx%d", width, height);
  return mode;
}

// What the fake card holds; kept by the test, so that it outlives the card the scanout closes.
struct FakeKmsLayout {
  KmsResources resources;
  std::map<std::uint32_t, KmsConnector> connectors;
  std::map<std::uint32_t, KmsEncoder> encoders;
  std::map<std::uint32_t, KmsCrtc> crtcs;
  bool dumb_buffers = true;
  std::string failing_call;  // this call answers `failure`
  int failure = EIO;
  std::vector<std::string> log;
  // What the driver answers for the dumb buffer, when not its own padded rows.
  std::optional<std::uint32_t> dumb_pitch;
  std::optional<std::uint64_t> dumb_size;
  // The dumb buffer's pixels: its size in bytes, then kGuardBytes of 0xEE that no write may reach.
  // A buffer larger than largest_memory cannot be mapped (ENOMEM).
  static constexpr std::size_t kGuardBytes = 4096;
  std::uint64_t largest_memory = 256 * 1024 * 1024;
  std::vector<std::uint8_t> memory;
  std::size_t mapped_bytes = 0;
  int dirty_answer = 0;
  std::vector<std::vector<drmModeClip>> dirty_clips;

  // Whether any byte past the mapped ones was written.
  bool guardTouched() const {
    for (std::size_t at = mapped_bytes; at < memory.size(); ++at) {
      if (memory[at] != 0xEE) return true;
    }
    return false;
  }

  // One monitor of `width` x `height` on connector 30, driven by encoder 20 on CRTC 10, which
  // shows the text console's framebuffer 5.
  static FakeKmsLayout oneMonitor(int width, int height) {
    FakeKmsLayout layout;
    layout.resources = {{10, 11}, {30}};
    layout.connectors[30] = {30, true, 20, {20}, {testMode(width, height, true)}};
    layout.encoders[20] = {20, 10, 0b11};
    layout.crtcs[10] = {10, 5, 0, 0, true, testMode(width, height, true)};
    layout.crtcs[11] = {11, 0, 0, 0, false, {}};
    return layout;
  }
};

class FakeKmsCard final : public KmsCard {
 public:
  explicit FakeKmsCard(FakeKmsLayout& layout) : layout_(layout) {}
  ~FakeKmsCard() override { layout_.log.push_back("close"); }

  int setMaster() override { return call("setMaster"); }
  int dropMaster() override { return call("dropMaster"); }
  bool hasDumbBuffers() override { return layout_.dumb_buffers; }
  int resources(KmsResources& resources) override {
    resources = layout_.resources;
    return call("resources");
  }
  int connector(std::uint32_t id, KmsConnector& connector) override {
    if (!layout_.connectors.contains(id)) return ENOENT;
    connector = layout_.connectors.at(id);
    return 0;
  }
  int encoder(std::uint32_t id, KmsEncoder& encoder) override {
    if (!layout_.encoders.contains(id)) return ENOENT;
    encoder = layout_.encoders.at(id);
    return 0;
  }
  int crtc(std::uint32_t id, KmsCrtc& crtc) override {
    if (!layout_.crtcs.contains(id)) return ENOENT;
    crtc = layout_.crtcs.at(id);
    return 0;
  }
  int createDumb(int width, int height, DumbBuffer& buffer) override {
    if (const int failure = call("createDumb " + std::to_string(width) + "x" + std::to_string(height))) {
      return failure;
    }
    buffer.handle = 77;
    buffer.pitch = static_cast<std::uint32_t>(width * 4 + 64);  // rows padded, as drivers do
    buffer.size = std::uint64_t{buffer.pitch} * static_cast<std::uint64_t>(height);
    buffer.pitch = layout_.dumb_pitch.value_or(buffer.pitch);
    buffer.size = layout_.dumb_size.value_or(buffer.size);
    return 0;
  }

  int addFramebuffer(int, int, const DumbBuffer& buffer, std::uint32_t& fb_id) override {
    if (const int failure = call("addFramebuffer of " + std::to_string(buffer.handle))) return failure;
    fb_id = 40;
    return 0;
  }
  int map(const DumbBuffer& buffer, std::uint8_t*& pixels) override {
    if (const int failure = call("map")) return failure;
    if (buffer.size > layout_.largest_memory) return ENOMEM;
    layout_.mapped_bytes = static_cast<std::size_t>(buffer.size);
    layout_.memory.assign(layout_.mapped_bytes + FakeKmsLayout::kGuardBytes, 0xEE);
    pixels = layout_.memory.data();
    return 0;
  }
  void unmap(std::uint8_t*, std::uint64_t) override { layout_.log.push_back("unmap"); }
  int setCrtc(std::uint32_t crtc_id, std::uint32_t fb_id, std::uint32_t x, std::uint32_t y,
              const std::vector<std::uint32_t>& connectors, const drmModeModeInfo* mode) override {
    std::string entry = "setCrtc " + std::to_string(crtc_id) + " fb " + std::to_string(fb_id) +
                        " at " + std::to_string(x) + "," + std::to_string(y) + " connectors";
    for (std::uint32_t id : connectors) entry += " " + std::to_string(id);
    entry += std::string(" mode ") + (mode != nullptr ? mode->name : "none");
    return call(entry, "setCrtc");
  }
  int dirty(std::uint32_t fb_id, const std::vector<drmModeClip>& clips) override {
    layout_.log.push_back("dirty " + std::to_string(fb_id));
    layout_.dirty_clips.push_back(clips);
    return layout_.dirty_answer;
  }
  void removeFramebuffer(std::uint32_t fb_id) override {
    layout_.log.push_back("removeFramebuffer " + std::to_string(fb_id));
  }
  void destroyDumb(std::uint32_t handle) override {
    layout_.log.push_back("destroyDumb " + std::to_string(handle));
  }

 private:
  // Logs the call; answers the failure when the test made `name` (the entry's first word) fail.
  int call(const std::string& entry, const std::string& name = "") {
    layout_.log.push_back(entry);
    const std::string word = name.empty() ? entry.substr(0, entry.find(' ')) : name;
    return word == layout_.failing_call ? layout_.failure : 0;
  }
  FakeKmsLayout& layout_;
};

}  // namespace vesto
