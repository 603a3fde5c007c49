// The screen on a KMS card: the DRM master taken, the connected connector and its preferred mode
// found, one dumb buffer shown on a CRTC; changed parts reported where the card wants them
// (drmModeDirtyFB); and on giving back, the CRTC as it was, the buffer gone, the master dropped.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/console/kms_card.h"
#include "platform/console/scanout.h"

namespace vesto {

class KmsScanout final : public Scanout {
 public:
  // Takes the card named `name` (for messages, e.g. "/dev/dri/card0"), or says in one line why
  // it cannot; a failure gives back what it took before it returns.
  static std::variant<std::unique_ptr<KmsScanout>, std::string> take(std::unique_ptr<KmsCard> card,
                                                                    const std::string& name);
  ~KmsScanout() override;
  KmsScanout(const KmsScanout&) = delete;
  KmsScanout& operator=(const KmsScanout&) = delete;

  const ScanoutSurface& surface() const override { return surface_; }
  void flush(const std::vector<PixelRect>& areas) override;
  void giveBack() override;

 private:
  KmsScanout(std::unique_ptr<KmsCard> card, std::string name);
  std::optional<std::string> start();

  std::unique_ptr<KmsCard> card_;
  std::string name_;
  bool master_ = false;
  DumbBuffer buffer_;
  bool buffer_made_ = false;
  std::uint32_t fb_id_ = 0;
  std::uint8_t* mapped_ = nullptr;
  // What the CRTC showed before, and the connectors it drove then.
  std::optional<KmsCrtc> previous_crtc_;
  std::vector<std::uint32_t> previous_connectors_;
  std::uint32_t crtc_id_ = 0;
  bool crtc_set_ = false;
  bool dirty_wanted_ = true;  // until the card says it scans its memory out by itself
  ScanoutSurface surface_;
};

}  // namespace vesto
