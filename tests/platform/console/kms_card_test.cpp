// The console display on this machine's own hardware: libdrm loads with every function the card
// calls, and where /dev/dri/card0 can be mastered, the card is taken, shows a painted screen and
// is given back with its CRTC as it was. Elsewhere that part is skipped, saying why.
#include "platform/console/kms_card.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/console/drm_library.h"
#include "platform/console/kms_scanout.h"

namespace vesto {
namespace {

constexpr const char* kCard = "/dev/dri/card0";

TEST(DrmLibrary, LoadsWithEveryFunctionTheCardCalls) {
  auto loaded = drmLibrary();
  ASSERT_EQ(loaded.index(), 0u) << std::get<std::string>(loaded);
  const DrmLibrary& drm = *std::get<const DrmLibrary*>(loaded);
#define VESTO_DRM_SET(name) EXPECT_NE(drm.name, nullptr) << #name;
  VESTO_DRM_FUNCTIONS(VESTO_DRM_SET)
#undef VESTO_DRM_SET
}

// The CRTC the scanout took, as a fresh look at the card sees it now.
KmsCrtc crtcNow(std::uint32_t id) {
  auto card = systemKmsCard(kCard);
  KmsCrtc crtc;
  if (card.index() != 0 || std::get<0>(card)->crtc(id, crtc) != 0) return {};
  return crtc;
}

TEST(KmsCardOnThisMachine, IsTakenShowsThePictureAndIsGivenBackAsItWas) {
  if (::access(kCard, F_OK) != 0) GTEST_SKIP() << "this machine has no " << kCard;
  auto card = systemKmsCard(kCard);
  if (auto* problem = std::get_if<std::string>(&card)) GTEST_SKIP() << *problem;

  // What the card shows before, to compare after.
  KmsResources resources;
  ASSERT_EQ(std::get<0>(card)->resources(resources), 0);
  std::vector<KmsCrtc> before;
  for (std::uint32_t id : resources.crtcs) {
    KmsCrtc crtc;
    if (std::get<0>(card)->crtc(id, crtc) == 0) before.push_back(crtc);
  }

  auto taken = KmsScanout::take(std::move(std::get<0>(card)), kCard);
  if (auto* problem = std::get_if<std::string>(&taken)) {
    if (problem->find("DRM master") != std::string::npos ||
        problem->find("no connected monitor") != std::string::npos) {
      GTEST_SKIP() << *problem;
    }
    FAIL() << *problem;
  }
  KmsScanout& scanout = *std::get<0>(taken);
  const ScanoutSurface& surface = scanout.surface();
  const auto picture = consolePicture(surface.width, surface.height);
  ASSERT_TRUE(picture);
  Framebuffer screen;
  for (int y = 0; y < Framebuffer::kHeight; ++y) {
    for (int x = 0; x < Framebuffer::kWidth; ++x) screen.set(x, y, static_cast<std::uint8_t>(x / 40));
  }
  const PixelRect written = paintScreenArea(screen, Framebuffer::kWholeScreen, *picture, surface);
  scanout.flush({written});
  const auto values = palettePixels(surface.format);
  for (int x = 0; x < Framebuffer::kWidth; x += 13) {
    std::uint32_t shown = 0;
    std::memcpy(&shown,
                surface.pixels + static_cast<std::size_t>(picture->y) * surface.pitch +
                    static_cast<std::size_t>(picture->x + x * picture->block.width) * 4,
                4);
    EXPECT_EQ(shown, values[static_cast<std::size_t>(x / 40)]) << x;
  }
  ::usleep(300'000);  // long enough to be seen on the monitor
  scanout.giveBack();

  for (const KmsCrtc& crtc : before) {
    const KmsCrtc now = crtcNow(crtc.id);
    EXPECT_EQ(now.fb_id, crtc.fb_id) << "CRTC " << crtc.id;
    EXPECT_EQ(now.mode_valid, crtc.mode_valid) << "CRTC " << crtc.id;
  }
}

}  // namespace
}  // namespace vesto
