// Graphics state (drawing colour, graphics position, viewport) and the primitives that draw with
// it into a Framebuffer: pixels, lines, rectangles, ellipses, the boundary fill and saved images.
// Coordinates are relative to the viewport origin; every primitive clips to the viewport.
#pragma once

#include <cstdint>
#include <span>

#include "platform/screen/framebuffer.h"
#include "platform/screen/screen_vocabulary.h"

namespace vesto {

class Painter {
 public:
  explicit Painter(Framebuffer& pixels);

  // Whole-screen viewport, colour 0 ... as after setVideoMode(14).
  void reset();

  void setColor(int colour);  // masked to 0-15
  int color() const { return colour_; }
  // Corners in any order; the clip rectangle is the part that lies on the screen.
  void setViewport(int x1, int y1, int x2, int y2);
  PixelRect viewport() const { return clip_; }  // screen coordinates
  void clearViewport();                          // colour 0

  void moveTo(int x, int y);
  void lineTo(int x, int y);
  void setPixel(int x, int y);
  void drawRectangle(ShapeControl control, int x1, int y1, int x2, int y2);
  void drawEllipse(ShapeControl control, int x1, int y1, int x2, int y2);
  void floodFill(int x, int y, int boundary_colour);

  static long imageSize(int x1, int y1, int x2, int y2);
  void getImage(int x1, int y1, int x2, int y2, std::span<std::uint8_t> buffer) const;
  void putImage(int x, int y, std::span<const std::uint8_t> buffer, PutImageAction action);

 private:
  Framebuffer& pixels_;
  int colour_ = 0;
  int origin_x_ = 0, origin_y_ = 0;
  PixelRect clip_{0, 0, Framebuffer::kWidth - 1, Framebuffer::kHeight - 1};
  int position_x_ = 0, position_y_ = 0;  // viewport coordinates
};

}  // namespace vesto
