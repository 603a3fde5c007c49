// A real DRM card through libdrm's functions (loaded on first use) and the dumb-buffer ioctls.
#include "platform/console/kms_card.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/console/drm_library.h"

namespace vesto {
namespace {

// libdrm answers with -errno, or -1 and errno.
int failureOf(int result) {
  // Gives one positive errno for both styles: -22 becomes 22, and -1 with errno 13 becomes 13.
  // With errno 0, -1 becomes 1, so a failure is never reported as 0.
  if (result >= 0) return 0;
  if (result == -1 && errno != 0) return errno;
  return -result;
}

// Owns the descriptor but only refers to the function table, which must outlive it. What libdrm
// allocates is copied into plain values and freed within the same call, so callers never hold or
// free libdrm's objects.
class SystemKmsCard final : public KmsCard {
 public:
  SystemKmsCard(const DrmLibrary& drm, int fd) : drm_(drm), fd_(fd) {}
  ~SystemKmsCard() override { ::close(fd_); }
  SystemKmsCard(const SystemKmsCard&) = delete;
  SystemKmsCard& operator=(const SystemKmsCard&) = delete;

  int setMaster() override { return failureOf(drm_.drmSetMaster(fd_)); }
  int dropMaster() override { return failureOf(drm_.drmDropMaster(fd_)); }

  // A failed query counts as having none.
  bool hasDumbBuffers() override {
    std::uint64_t has = 0;
    return drm_.drmGetCap(fd_, DRM_CAP_DUMB_BUFFER, &has) == 0 && has != 0;
  }

  int resources(KmsResources& resources) override {
    // These getters report failure only by a null pointer, so errno is cleared first to keep an
    // older error from being taken for this one. Null with errno still 0 becomes ENODEV, since 0
    // would mean success.
    errno = 0;
    drmModeRes* found = drm_.drmModeGetResources(fd_);
    if (found == nullptr) return errno != 0 ? errno : ENODEV;
    // The order must stay as the card gave it: bit i of an encoder's possible_crtcs means entry i
    // here.
    resources.crtcs.assign(found->crtcs, found->crtcs + found->count_crtcs);
    resources.connectors.assign(found->connectors, found->connectors + found->count_connectors);
    drm_.drmModeFreeResources(found);
    return 0;
  }

  int connector(std::uint32_t id, KmsConnector& connector) override {
    errno = 0;
    drmModeConnector* found = drm_.drmModeGetConnector(fd_, id);
    if (found == nullptr) return errno != 0 ? errno : ENODEV;
    connector.id = found->connector_id;
    // A connector whose state the driver reports as unknown counts as not connected.
    connector.connected = found->connection == DRM_MODE_CONNECTED;
    connector.encoder_id = found->encoder_id;
    connector.encoders.assign(found->encoders, found->encoders + found->count_encoders);
    connector.modes.assign(found->modes, found->modes + found->count_modes);
    drm_.drmModeFreeConnector(found);
    return 0;
  }

  int encoder(std::uint32_t id, KmsEncoder& encoder) override {
    errno = 0;
    drmModeEncoder* found = drm_.drmModeGetEncoder(fd_, id);
    if (found == nullptr) return errno != 0 ? errno : ENODEV;
    // Filled by position, so the order must match KmsEncoder's fields.
    encoder = {found->encoder_id, found->crtc_id, found->possible_crtcs};
    drm_.drmModeFreeEncoder(found);
    return 0;
  }

  int crtc(std::uint32_t id, KmsCrtc& crtc) override {
    errno = 0;
    drmModeCrtc* found = drm_.drmModeGetCrtc(fd_, id);
    if (found == nullptr) return errno != 0 ? errno : ENODEV;
    crtc = {found->crtc_id, found->buffer_id, found->x, found->y, found->mode_valid != 0,
            found->mode};
    drm_.drmModeFreeCrtc(found);
    return 0;
  }

  // The driver chooses the pitch and size, and the pitch may exceed the pixels' own bytes: a row
  // 1366 wide needs 5464 bytes but may be padded. Callers must step rows by the pitch answered.
  // `buffer` is set only on success.
  int createDumb(int width, int height, DumbBuffer& buffer) override {
    drm_mode_create_dumb create{};
    create.width = static_cast<std::uint32_t>(width);
    create.height = static_cast<std::uint32_t>(height);
    create.bpp = 32;
    if (const int failure = failureOf(drm_.drmIoctl(fd_, DRM_IOCTL_MODE_CREATE_DUMB, &create))) {
      return failure;
    }
    buffer = {create.handle, create.pitch, create.size};
    return 0;
  }

  int addFramebuffer(int width, int height, const DumbBuffer& buffer,
                     std::uint32_t& fb_id) override {
    // Depth 24 in 32 bits a pixel: the fourth byte carries no colour.
    return failureOf(drm_.drmModeAddFB(fd_, static_cast<std::uint32_t>(width),
                                       static_cast<std::uint32_t>(height), 24, 32, buffer.pitch,
                                       buffer.handle, &fb_id));
  }

  int map(const DumbBuffer& buffer, std::uint8_t*& pixels) override {
    drm_mode_map_dumb request{};
    // This request maps nothing itself; it only answers the offset that mmap on the card's
    // descriptor then needs.
    request.handle = buffer.handle;
    if (const int failure = failureOf(drm_.drmIoctl(fd_, DRM_IOCTL_MODE_MAP_DUMB, &request))) {
      return failure;
    }
    // The offset is the card's token for the buffer; one past off_t's range names no mapping.
    if (request.offset > static_cast<std::uint64_t>(INT64_MAX) || buffer.size > SIZE_MAX) {
      // Where size_t has 32 bits, the cast below would cut a size of 4294971392 to 4096 and map
      // far too little.
      return EINVAL;
    }
    void* mapped = ::mmap(nullptr, static_cast<std::size_t>(buffer.size), PROT_READ | PROT_WRITE, MAP_SHARED, fd_,
                          static_cast<off_t>(request.offset));
    if (mapped == MAP_FAILED) return errno;
    pixels = static_cast<std::uint8_t*>(mapped);
    return 0;
  }

  void unmap(std::uint8_t* pixels, std::uint64_t size) override { ::munmap(pixels, size); }

  int setCrtc(std::uint32_t crtc_id, std::uint32_t fb_id, std::uint32_t x, std::uint32_t y,
              const std::vector<std::uint32_t>& connectors, const drmModeModeInfo* mode) override {
    // libdrm takes non-const pointers, hence this copy and the const_cast of the mode. An empty
    // list is passed as null with count 0, as when the CRTC is turned off.
    std::vector<std::uint32_t> ids = connectors;
    return failureOf(drm_.drmModeSetCrtc(fd_, crtc_id, fb_id, x, y, ids.empty() ? nullptr : ids.data(),
                                         static_cast<int>(ids.size()),
                                         const_cast<drmModeModeInfo*>(mode)));
  }

  int dirty(std::uint32_t fb_id, const std::vector<drmModeClip>& clips) override {
    std::vector<drmModeClip> copy = clips;
    return failureOf(drm_.drmModeDirtyFB(fd_, fb_id, copy.data(),
                                         static_cast<std::uint32_t>(copy.size())));
  }

  void removeFramebuffer(std::uint32_t fb_id) override { drm_.drmModeRmFB(fd_, fb_id); }

  void destroyDumb(std::uint32_t handle) override {
    drm_mode_destroy_dumb destroy{};
    destroy.handle = handle;
    // The result is dropped: the interface returns nothing here, and giving back goes on
    // regardless.
    drm_.drmIoctl(fd_, DRM_IOCTL_MODE_DESTROY_DUMB, &destroy);
  }

 private:
  const DrmLibrary& drm_;
  int fd_;
};

}  // namespace

std::variant<std::unique_ptr<KmsCard>, std::string> systemKmsCard(const std::string& path) {
  // The library comes first, so that a failure to load it leaves no descriptor to close.
  auto loaded = drmLibrary();
  if (auto* problem = std::get_if<std::string>(&loaded)) return std::move(*problem);
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return "cannot open " + path + ": " + std::strerror(errno);
  return std::unique_ptr<KmsCard>(
      std::make_unique<SystemKmsCard>(*std::get<const DrmLibrary*>(loaded), fd));
}

}  // namespace vesto
