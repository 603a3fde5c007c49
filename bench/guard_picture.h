// The guard's opening picture, its first frame, for a benchmark of the displays: drawn by the
// guard's own code through a headless facility without pauses, on a drive C of its own, and
// read back whole.
#pragma once

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "bench/bench_drive_c.h"
#include "common/emblem.h"
#include "common/screen.h"
#include "platform/screen/framebuffer.h"

namespace vesto {

// `drive_name` names the drive C's folder, as BenchDriveC's name does.
inline Framebuffer drawGuardPicture(std::string_view drive_name) {
  const BenchDriveC drive_c(drive_name);
  ::setenv("VESTO_VIDEO", "headless", 1);
  ::setenv("VESTO_DRIVE_C", drive_c.path().c_str(), 1);
  ::setenv("VESTO_DELAY_NS", "0", 1);
  for (const char* unused : {"VESTO_SCREEN", "VESTO_FRAMES", "VESTO_RESTART"}) ::unsetenv(unused);
  setVideoMode(kGraphicsMode);
  drawEmblem(EmblemFor::Guard);
  drawPasswordPanel();
  setViewport(0, 0, kScreenWidth, kScreenHeight);
  const int right = kScreenWidth - 1, bottom = kScreenHeight - 1;
  std::vector<std::uint8_t> image(static_cast<std::size_t>(imageSize(0, 0, right, bottom)));
  getImage(0, 0, right, bottom, image);
  const std::size_t header = image.size() - static_cast<std::size_t>(kScreenWidth * kScreenHeight);
  Framebuffer pixels;
  for (int y = 0; y <= bottom; ++y) {
    for (int x = 0; x <= right; ++x) {
      pixels.set(x, y, image[header + static_cast<std::size_t>(y * kScreenWidth + x)]);
    }
  }
  return pixels;
}

}  // namespace vesto
