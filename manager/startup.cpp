// The manager's entry: the opening picture stands a moment, is flooded blue around the emblem,
// the emblem is kept as an image for the menu, and the framed title screen is drawn over the rest.
#include "manager/startup.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <utility>

#include "common/emblem.h"
#include "common/screen.h"
#include "manager/exit_status.h"
#include "manager/services_menu.h"

namespace vesto {
namespace {

constexpr std::int32_t kOpeningPicturePause = 50000;

// The screen rectangle of the emblem, saved after the first flood so that it shows on blue.
constexpr int kEmblemLeft = 182, kEmblemTop = 69, kEmblemRight = 249, kEmblemBottom = 141;

// The image is only decoration: when its buffer cannot be had the menu goes on without it.
SavedImage saveEmblemImage() {
  const long size = imageSize(kEmblemLeft, kEmblemTop, kEmblemRight, kEmblemBottom);
  SavedImage image;
  if (size <= 0) return image;
  const auto bytes = static_cast<std::size_t>(size);
  image.bytes.reset(new (std::nothrow) std::uint8_t[bytes]);
  if (image.bytes == nullptr) return image;
  image.size = bytes;
  getImage(kEmblemLeft, kEmblemTop, kEmblemRight, kEmblemBottom,
           std::span<std::uint8_t>(image.bytes.get(), image.size));
  return image;
}

void drawFrame() {
  setColor(14);
  drawRectangle(ShapeControl::Outline, 20, 20, 620, 170);
  drawRectangle(ShapeControl::Outline, 19, 19, 621, 171);
  drawRectangle(ShapeControl::Outline, 18, 18, 622, 172);
  // The inside of the frame, emblem remains and all, becomes plain blue; the margin white.
  setColor(1);
  floodFill(300, 75, 14);
  setColor(15);
  floodFill(105, 180, 14);
}

// Takes the title buffer and gives it back once the title is written.
void drawTitle(std::unique_ptr<char[]> title) {
  setTextColor(15);
  std::snprintf(title.get(), kTitleBufferSize, " V E S T O   I N S T A L L A T I O N ");
  const int length = static_cast<int>(std::strlen(title.get()));
  setTextPosition(kTitleRow, titleColumn(length));
  outText(title.get());
  title.reset();
  setColor(15);
  drawRectangle(ShapeControl::Outline, 22, 21, 618, 33);
  // Reaches the black of the title's cells wherever white does not shut it in.
  setColor(5);
  floodFill(596, 23, 15);
}

}  // namespace

SavedImage drawTitleScreen(std::unique_ptr<char[]> title) {
  setVideoMode(kGraphicsMode);
  drawEmblem(EmblemFor::Manager);
  drawPasswordPanel();
  setViewport(0, 0, 640, 200);
  busyWaitDelay(kOpeningPicturePause);

  // Everything that can be reached without crossing dark grey: the manager's emblem keeps its
  // bodies closed, so they and what they enclose are left.
  setColor(1);
  floodFill(105, 55, 8);
  SavedImage emblem = saveEmblemImage();

  setBackgroundColor(0);
  drawFrame();
  drawTitle(std::move(title));
  return emblem;
}

int runManager() {
  std::unique_ptr<char[]> title(new (std::nothrow) char[kTitleBufferSize]);
  if (title == nullptr) return kExitNormal;
  const SavedImage emblem = drawTitleScreen(std::move(title));
  servicesMenu(emblem.view());
  setVideoMode(kStartMode);
  return kExitNormal;
}

}  // namespace vesto
