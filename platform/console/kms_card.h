// One DRM card as the KMS scanout uses it: the handful of libdrm calls it makes, in plain
// values, so that the scanout's choices and the order it gives things back in can be checked on
// a card in memory. systemKmsCard opens a real one.
#pragma once

#include <xf86drmMode.h>

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace vesto {

struct KmsResources {
  std::vector<std::uint32_t> crtcs;       // in the order possible_crtcs' bits count them
  std::vector<std::uint32_t> connectors;
};

struct KmsConnector {
  std::uint32_t id = 0;
  bool connected = false;
  std::uint32_t encoder_id = 0;         // the encoder that drives it now; 0 for none
  std::vector<std::uint32_t> encoders;  // the encoders that can
  std::vector<drmModeModeInfo> modes;
};

struct KmsEncoder {
  std::uint32_t id = 0;
  std::uint32_t crtc_id = 0;         // the CRTC it is on now; 0 for none
  std::uint32_t possible_crtcs = 0;  // bit i: the i-th CRTC of the resources
};

struct KmsCrtc {
  std::uint32_t id = 0;
  std::uint32_t fb_id = 0;
  std::uint32_t x = 0, y = 0;
  bool mode_valid = false;
  drmModeModeInfo mode{};
};

// A buffer of 32-bit pixels in the card's memory, its pitch and size as the driver answered.
struct DumbBuffer {
  std::uint32_t handle = 0;
  std::uint32_t pitch = 0;  // bytes a row
  std::uint64_t size = 0;   // bytes in all
};

// Every call answers 0, or the errno of its failure.
class KmsCard {
 public:
  virtual ~KmsCard() = default;  // closes the card
  virtual int setMaster() = 0;
  virtual int dropMaster() = 0;
  virtual bool hasDumbBuffers() = 0;
  virtual int resources(KmsResources& resources) = 0;
  virtual int connector(std::uint32_t id, KmsConnector& connector) = 0;
  virtual int encoder(std::uint32_t id, KmsEncoder& encoder) = 0;
  virtual int crtc(std::uint32_t id, KmsCrtc& crtc) = 0;
  virtual int createDumb(int width, int height, DumbBuffer& buffer) = 0;
  // An XRGB8888 framebuffer over the buffer.
  virtual int addFramebuffer(int width, int height, const DumbBuffer& buffer,
                             std::uint32_t& fb_id) = 0;
  // Maps the buffer's `size` bytes, as the driver gave them (the scanout checks them first).
  virtual int map(const DumbBuffer& buffer, std::uint8_t*& pixels) = 0;
  virtual void unmap(std::uint8_t* pixels, std::uint64_t size) = 0;
  // fb_id 0 with no connectors and no mode turns the CRTC off.
  virtual int setCrtc(std::uint32_t crtc_id, std::uint32_t fb_id, std::uint32_t x, std::uint32_t y,
                      const std::vector<std::uint32_t>& connectors,
                      const drmModeModeInfo* mode) = 0;
  // Tells the card which parts of the framebuffer changed; ENOSYS where it needs no telling.
  virtual int dirty(std::uint32_t fb_id, const std::vector<drmModeClip>& clips) = 0;
  virtual void removeFramebuffer(std::uint32_t fb_id) = 0;
  virtual void destroyDumb(std::uint32_t handle) = 0;
};

// The card at `path` (/dev/dri/cardN) opened for reading and writing, libdrm loaded the first
// time; or one line on why not.
std::variant<std::unique_ptr<KmsCard>, std::string> systemKmsCard(const std::string& path);

}  // namespace vesto
