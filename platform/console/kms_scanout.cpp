// Taking a KMS card for the console picture, as the DRM modesetting walk-through does it: master,
// connector, preferred mode, CRTC, one dumb buffer; and giving it all back in the reverse order.
#include "platform/console/kms_scanout.h"

#include <cerrno>
#include <cstring>

#include "platform/console/scanout_layout.h"
#include "platform/screen/screen_vocabulary.h"

namespace vesto {
namespace {

std::string reason(int error) { return std::strerror(error); }

// A mode's name as the driver gave it, which need not end within its field.
std::string nameOf(const drmModeModeInfo& mode) {
  return std::string(mode.name, ::strnlen(mode.name, sizeof mode.name));
}

// The connected connector with modes that drives a CRTC now (the text console's), else the first
// connected one with modes.
const KmsConnector* chosenConnector(const std::vector<KmsConnector>& connectors) {
  const KmsConnector* first = nullptr;
  for (const KmsConnector& connector : connectors) {
    if (!connector.connected || connector.modes.empty()) continue;
    // A connector already driving something ends the search at once, even after an idle one was
    // noted. With A connected but idle and B connected on encoder 5, B is chosen; with both idle,
    // A is.
    if (connector.encoder_id != 0) return &connector;
    if (first == nullptr) first = &connector;
  }
  return first;
}

// The mode the monitor prefers, else the first the driver lists.
const drmModeModeInfo& preferredMode(const KmsConnector& connector) {
  for (const drmModeModeInfo& mode : connector.modes) {
    if ((mode.type & DRM_MODE_TYPE_PREFERRED) != 0) return mode;
  }
  // front() needs a non-empty list, which chosenConnector ensures by passing over connectors
  // without modes.
  return connector.modes.front();
}

}  // namespace

std::variant<std::unique_ptr<KmsScanout>, std::string> KmsScanout::take(
    std::unique_ptr<KmsCard> card, const std::string& name) {
  std::unique_ptr<KmsScanout> scanout(new KmsScanout(std::move(card), name));
  // start() can stop at any step and leave earlier steps done. giveBack() reads the flags and
  // handles set so far and undoes just those, so a new step in start() needs its own mark there.
  if (auto problem = scanout->start()) {
    scanout->giveBack();
    return name + ": " + *problem;
  }
  return scanout;
}

KmsScanout::KmsScanout(std::unique_ptr<KmsCard> card, std::string name)
    : card_(std::move(card)), name_(std::move(name)) {}

// Does nothing after an explicit giveBack(), which leaves card_ null.
KmsScanout::~KmsScanout() { giveBack(); }

std::optional<std::string> KmsScanout::start() {
  if (const int failure = card_->setMaster()) {
    return "cannot become the DRM master (" + reason(failure) +
           "): another program holds the display";
  }
  master_ = true;
  if (!card_->hasDumbBuffers()) return "the driver has no dumb buffers";

  KmsResources resources;
  if (const int failure = card_->resources(resources)) {
    return "cannot read the card's resources: " + reason(failure);
  }
  std::vector<KmsConnector> connectors;
  for (const std::uint32_t id : resources.connectors) {
    KmsConnector connector;
    if (card_->connector(id, connector) == 0) connectors.push_back(std::move(connector));
  }
  const KmsConnector* connector = chosenConnector(connectors);
  if (connector == nullptr) return "no connected monitor";
  const drmModeModeInfo& mode = preferredMode(*connector);
  if (mode.hdisplay < kScreenWidth || mode.vdisplay < kScreenHeight) {
    return "the monitor's mode " + nameOf(mode) + " is smaller than 640 x 200";
  }
  if (mode.hdisplay > kLargestScanoutSide || mode.vdisplay > kLargestScanoutSide) {
    return "the monitor's mode " + nameOf(mode) + " is larger than any display's";
  }

  // The CRTC the connector is on, else the first one one of its encoders can drive.
  KmsEncoder encoder;
  if (connector->encoder_id != 0 && card_->encoder(connector->encoder_id, encoder) == 0) {
    crtc_id_ = encoder.crtc_id;
  }
  for (std::size_t index = 0; crtc_id_ == 0 && index < connector->encoders.size(); ++index) {
    if (card_->encoder(connector->encoders[index], encoder) != 0) continue;
    for (std::size_t crtc = 0; crtc < resources.crtcs.size() && crtc < 32; ++crtc) {
      if ((encoder.possible_crtcs & (1U << crtc)) != 0) {
        crtc_id_ = resources.crtcs[crtc];
        break;
      }
    }
  }
  if (crtc_id_ == 0) return "no display controller (CRTC) can drive the monitor";

  KmsCrtc previous;
  if (card_->crtc(crtc_id_, previous) == 0) {
    previous_crtc_ = previous;
    for (const KmsConnector& other : connectors) {
      KmsEncoder on;
      if (other.encoder_id != 0 && card_->encoder(other.encoder_id, on) == 0 &&
          on.crtc_id == crtc_id_) {
        previous_connectors_.push_back(other.id);
      }
    }
  }

  const int width = mode.hdisplay, height = mode.vdisplay;
  if (const int failure = card_->createDumb(width, height, buffer_)) {
    return "cannot make a dumb buffer of " + std::to_string(width) + " x " +
           std::to_string(height) + ": " + reason(failure);
  }
  buffer_made_ = true;
  // The rows and size the driver gave are what the framebuffer, the mapping and every row written
  // rely on.
  const auto place = placeInMemory({.memory_bytes = buffer_.size,
                                    .pitch = buffer_.pitch,
                                    .width = mode.hdisplay,
                                    .height = mode.vdisplay,
                                    .bytes_per_pixel = 4});
  if (auto* problem = std::get_if<std::string>(&place)) {
    return "the driver's dumb buffer cannot hold " + std::to_string(width) + " x " +
           std::to_string(height) + " pixels: " + *problem;
  }
  if (const int failure = card_->addFramebuffer(width, height, buffer_, fb_id_)) {
    return "cannot make a framebuffer of the dumb buffer: " + reason(failure);
  }
  if (const int failure = card_->map(buffer_, mapped_)) {
    mapped_ = nullptr;
    return "cannot map the dumb buffer: " + reason(failure);
  }
  const ScanoutPlace& visible = std::get<ScanoutPlace>(place);
  surface_ = {.pixels = mapped_ + visible.first_byte, .pitch = visible.pitch,
              .width = visible.width, .height = visible.height, .format = kXrgb8888};
  paintBlack(surface_);
  if (const int failure = card_->setCrtc(crtc_id_, fb_id_, 0, 0, {connector->id}, &mode)) {
    return "cannot show the mode " + nameOf(mode) + ": " + reason(failure);
  }
  crtc_set_ = true;
  flush({{0, 0, width - 1, height - 1}});
  return std::nullopt;
}

void KmsScanout::flush(const std::vector<PixelRect>& areas) {
  if (!dirty_wanted_ || fb_id_ == 0 || areas.empty()) return;
  std::vector<drmModeClip> clips;
  clips.reserve(areas.size());
  for (const PixelRect& area : areas) {
    if (area.left > area.right || area.top > area.bottom) continue;
    // PixelRect includes its right and bottom edges while a clip ends one past them, hence the
    // added 1: an area from 0 to 639 becomes a clip from 0 to 640. Empty areas, such as the {0, 0,
    // -1, -1} paintScreenArea returns, were skipped above.
    clips.push_back({static_cast<unsigned short>(area.left), static_cast<unsigned short>(area.top),
                     static_cast<unsigned short>(area.right + 1),
                     static_cast<unsigned short>(area.bottom + 1)});
  }
  if (clips.empty()) return;
  // A card that scans its memory out by itself has no such call; it is not asked again.
  if (card_->dirty(fb_id_, clips) == ENOSYS) dirty_wanted_ = false;
}

// The order matters. The CRTC is moved off our framebuffer first, since removing one that is on
// display switches the CRTC off, and mastership is dropped after that because setting a CRTC needs
// it. Failures are not checked, so one failed step does not stop the rest.
void KmsScanout::giveBack() {
  if (!card_) return;
  if (crtc_set_) {
    if (previous_crtc_ && previous_crtc_->mode_valid && previous_crtc_->fb_id != 0) {
      card_->setCrtc(crtc_id_, previous_crtc_->fb_id, previous_crtc_->x, previous_crtc_->y,
                     previous_connectors_, &previous_crtc_->mode);
    } else {
      card_->setCrtc(crtc_id_, 0, 0, 0, {}, nullptr);  // it was off
    }
    crtc_set_ = false;
  }
  if (mapped_ != nullptr) card_->unmap(mapped_, buffer_.size);
  mapped_ = nullptr;
  // Cleared along with the mapping, so surface() no longer hands out a pointer to unmapped memory.
  surface_ = {};
  if (fb_id_ != 0) card_->removeFramebuffer(fb_id_);
  fb_id_ = 0;
  if (buffer_made_) card_->destroyDumb(buffer_.handle);
  buffer_made_ = false;
  if (master_) card_->dropMaster();
  master_ = false;
  card_.reset();  // closes the card
}

}  // namespace vesto
