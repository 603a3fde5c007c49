// TEMPORARY stand-in for the emblem and password panel, so that the manager can be built and run
// before the shared emblem lands; it draws the picture the emblem interface describes. It is
// deleted when the real common/emblem.cpp is merged.
#include <cstdint>
#include <memory>
#include <new>
#include <span>

#include "common/emblem.h"
#include "common/screen.h"

namespace vesto {
namespace {

void line(int x1, int y1, int x2, int y2) {
  moveTo(x1, y1);
  lineTo(x2, y2);
}

}  // namespace

void drawEmblem(EmblemFor program) {
  const bool manager = program == EmblemFor::Manager;
  setBackgroundColor(0);
  setColor(13);
  drawRectangle(ShapeControl::Filled, 100, 50, 550, 150);
  setColor(15);
  drawRectangle(ShapeControl::Outline, 100, 50, 550, 150);
  drawRectangle(ShapeControl::Outline, 101, 51, 549, 149);
  setColor(0);
  drawRectangle(ShapeControl::Outline, 194, 100, 236, 141);
  drawEllipse(ShapeControl::Outline, 182, 69, 249, 104);
  setColor(8);
  drawRectangle(ShapeControl::Filled, 195, 100, 235, 140);
  drawEllipse(ShapeControl::Filled, 183, 70, 248, 103);
  setColor(0);
  drawRectangle(ShapeControl::Filled, 205, 100, 225, 125);
  drawEllipse(ShapeControl::Filled, 196, 80, 236, 101);
  setColor(8);
  setPixel(197, 72);
  setPixel(233, 72);
  setColor(6);
  line(205, 125, 195, 140);
  line(225, 125, 234, 140);
  line(205, 100, manager ? 196 : 195, 100);
  line(225, 100, manager ? 234 : 235, 100);

  const long size = imageSize(182, 69, 249, 141);
  const auto bytes = static_cast<std::size_t>(size);
  std::unique_ptr<std::uint8_t[]> copy(new (std::nothrow) std::uint8_t[bytes]);
  if (copy == nullptr) return;  // the copy is left out
  const std::span<std::uint8_t> image(copy.get(), bytes);
  getImage(182, 69, 249, 141, image);
  putImage(400, 69, image, PutImageAction::And);
}

void drawPasswordPanel() {
  setViewport(275, 69, 375, 130);
  clearScreen(ClearArea::Viewport);
  setColor(14);
  drawRectangle(ShapeControl::Outline, 1, 1, 100, 61);
  setTextColor(14);
  setTextPosition(12, 37);
  outText("Enter Your");
  setTextPosition(14, 38);
  setTextColor(12);
  outText("PASSWORD");
  setColor(6);
  drawRectangle(ShapeControl::Outline, 10, 49, 90, 59);
  for (int x = 20; x <= 80; x += 10) {
    const bool downwards = (x / 10) % 2 == 0;
    line(x, downwards ? 49 : 59, x, downwards ? 59 : 49);
  }
}

void fillEntryCell(int cell_number) { floodFill(10 * cell_number + 1, 54, 6); }

}  // namespace vesto
