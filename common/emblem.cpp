// The opening picture of both programs, drawn step by step through the screen facility: the
// emblem plate, the lock emblem and its copy, the password panel, and the filling of entry cells.
#include "common/emblem.h"

#include <cstdint>
#include <memory>
#include <new>
#include <span>

#include "common/screen.h"

namespace vesto {
namespace {

// The emblem rectangle, saved and copied whole.
constexpr int kEmblemLeft = 182, kEmblemTop = 69, kEmblemRight = 249, kEmblemBottom = 141;
constexpr int kCopyLeft = 400, kCopyTop = 69;

// The panel viewport, in screen pixels.
constexpr int kPanelLeft = 275, kPanelTop = 69, kPanelRight = 375, kPanelBottom = 130;

// Entry cell n spans viewport x 10n .. 10n+10 of the entry-cell box; its interior is seeded here.
constexpr int kCellWidth = 10;
constexpr int kCellSeedY = 54;
constexpr int kCellBoundaryColour = 6;
constexpr int kEntryCells = 8;

void line(int x1, int y1, int x2, int y2) {
  moveTo(x1, y1);
  lineTo(x2, y2);
}

// The copy lands on the plate's colour 13, so the AND keeps every colour but brown, which turns
// red. When no buffer can be had the picture goes without its copy rather than the program
// ending over a decoration.
void copyEmblem() {
  const long size = imageSize(kEmblemLeft, kEmblemTop, kEmblemRight, kEmblemBottom);
  if (size <= 0) return;
  const std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow)
                                                   std::uint8_t[static_cast<std::size_t>(size)]);
  if (!buffer) return;
  const std::span<std::uint8_t> image(buffer.get(), static_cast<std::size_t>(size));
  getImage(kEmblemLeft, kEmblemTop, kEmblemRight, kEmblemBottom, image);
  putImage(kCopyLeft, kCopyTop, image, PutImageAction::And);
}

}  // namespace

void drawEmblem(EmblemFor program) {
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
  // The guard's lines reach one pixel further out, over the dark grey the manager leaves there.
  const bool guard = program == EmblemFor::Guard;
  line(205, 100, guard ? 195 : 196, 100);
  line(225, 100, guard ? 235 : 234, 100);
  copyEmblem();
}

void drawPasswordPanel() {
  setViewport(kPanelLeft, kPanelTop, kPanelRight, kPanelBottom);
  clearScreen(ClearArea::Viewport);
  setColor(14);
  drawRectangle(ShapeControl::Outline, 1, 1, 100, 61);
  // Text is placed by screen rows and columns, whatever the viewport.
  setTextColor(14);
  setTextPosition(12, 37);
  outText("Enter Your");
  setTextPosition(14, 38);
  setTextColor(12);
  outText("PASSWORD");
  setColor(kCellBoundaryColour);
  drawRectangle(ShapeControl::Outline, 10, 49, 90, 59);
  // Drawn alternately downwards and upwards, which leaves the graphics position at (80,59).
  for (int x = 20; x <= 80; x += kCellWidth) {
    const bool downwards = (x / kCellWidth) % 2 == 0;
    line(x, downwards ? 49 : 59, x, downwards ? 59 : 49);
  }
}

void fillEntryCell(int cell_number) {
  // A seed outside the row of cells would flood the whole panel.
  if (cell_number < 1 || cell_number > kEntryCells) return;
  floodFill(kCellWidth * cell_number + 1, kCellSeedY, kCellBoundaryColour);
}

}  // namespace vesto
