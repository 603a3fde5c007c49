// Painter: the drawing state (colour, viewport, graphics position) and the primitives drawn with
// it. Shapes are worked out in unclipped screen coordinates, wide enough that no int argument
// overflows, and only the part inside the clip rectangle is ever visited or written.
#include "platform/screen/painter.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace vesto {
namespace {

// Screen coordinates before clipping: an int plus an int origin needs more than 32 bits.
using Coord = std::int64_t;
// Products of two spans of the int range (up to 2^32 each) need more than 64 bits.
__extension__ using Wide = __int128;
__extension__ using UnsignedWide = unsigned __int128;

constexpr std::size_t kImageHeaderBytes = 4;
constexpr Coord kImageMaxSide = 0xFFFF;  // the header stores each side in 16 bits

std::uint8_t paletteIndex(int colour) { return static_cast<std::uint8_t>(colour & 0x0F); }

// A box of screen pixels with both corners included, normalised so left <= right, top <= bottom.
struct Box {
  Coord left, top, right, bottom;

  static Box fromCorners(Coord x1, Coord y1, Coord x2, Coord y2) {
    return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
  }
  Coord width() const { return right - left + 1; }
  Coord height() const { return bottom - top + 1; }
  bool contains(Coord x, Coord y) const {
    return x >= left && x <= right && y >= top && y <= bottom;
  }
  bool empty() const { return left > right || top > bottom; }
  // The clip rectangle lies on the screen, so the intersection always fits in int.
  Box clippedTo(const PixelRect& clip) const {
    return {std::max(left, Coord{clip.left}), std::max(top, Coord{clip.top}),
            std::min(right, Coord{clip.right}), std::min(bottom, Coord{clip.bottom})};
  }
};

bool clipContains(const PixelRect& clip, Coord x, Coord y) {
  return x >= clip.left && x <= clip.right && y >= clip.top && y <= clip.bottom;
}

// Callers have clipped: (x, y) lies inside the clip rectangle, hence on the screen.
void setClipped(Framebuffer::Writer pixels, Coord x, Coord y, std::uint8_t colour) {
  pixels.set(static_cast<int>(x), static_cast<int>(y), colour);
}

void plot(Framebuffer::Writer pixels, const PixelRect& clip, Coord x, Coord y,
          std::uint8_t colour) {
  if (clipContains(clip, x, y)) setClipped(pixels, x, y, colour);
}

// Columns left..right of row y, less what lies outside the columns of `visible`; y is a row of
// `visible`, which lies inside the clip rectangle.
void fillRowWithin(Framebuffer::Writer pixels, const Box& visible, Coord y, Coord left,
                   Coord right, std::uint8_t colour) {
  left = std::max(left, visible.left);
  right = std::min(right, visible.right);
  if (left > right) return;
  pixels.fillRow(static_cast<int>(y), static_cast<int>(left), static_cast<int>(right), colour);
}

// The part of a box inside the clip rectangle: the area a drawing call takes its writer for.
PixelRect areaWithin(const Box& box, const PixelRect& clip) {
  const Box visible = box.clippedTo(clip);
  if (visible.empty()) return {0, 0, -1, -1};
  return {static_cast<int>(visible.left), static_cast<int>(visible.top),
          static_cast<int>(visible.right), static_cast<int>(visible.bottom)};
}

void fillBox(Framebuffer& framebuffer, const PixelRect& clip, const Box& box,
             std::uint8_t colour) {
  const Box visible = box.clippedTo(clip);
  const Framebuffer::Writer pixels = framebuffer.writer(areaWithin(box, clip));
  for (Coord y = visible.top; y <= visible.bottom; ++y) {
    fillRowWithin(pixels, visible, y, visible.left, visible.right, colour);
  }
}

// Bresenham's line in closed form: at step i along the major axis the minor offset is
// round(i * minor / major), halves rounded away from the start. The walk always starts at the
// end with the smaller major coordinate, so A->B and B->A give the same pixels; the closed form
// lets the walk begin at the clip edge instead of at a far-off end.
void drawLine(Framebuffer::Writer pixels, const PixelRect& clip, std::uint8_t colour, Coord ax,
              Coord ay, Coord bx, Coord by) {
  const Coord span_x = bx > ax ? bx - ax : ax - bx;
  const Coord span_y = by > ay ? by - ay : ay - by;
  const bool steep = span_y > span_x;
  if (steep ? by < ay : bx < ax) {
    std::swap(ax, bx);
    std::swap(ay, by);
  }
  const Coord major_start = steep ? ay : ax;
  const Coord minor_start = steep ? ax : ay;
  const Coord major_length = steep ? span_y : span_x;
  const Coord minor_length = steep ? span_x : span_y;
  const Coord minor_step = (steep ? bx - ax : by - ay) < 0 ? -1 : 1;

  const Coord first = std::max(major_start, Coord{steep ? clip.top : clip.left});
  const Coord last = std::min(major_start + major_length, Coord{steep ? clip.bottom : clip.right});
  for (Coord major = first; major <= last; ++major) {
    Coord offset = 0;
    if (major_length > 0) {
      const Wide step = major - major_start;
      offset =
          static_cast<Coord>((2 * step * minor_length + major_length) / (2 * Wide{major_length}));
    }
    const Coord minor = minor_start + minor_step * offset;
    if (steep) {
      plot(pixels, clip, minor, major, colour);
    } else {
      plot(pixels, clip, major, minor, colour);
    }
  }
}

// Columns left..right of one row, both included; empty when left > right.
struct Run {
  Coord left, right;
  bool empty() const { return left > right; }
};

// The ellipse inscribed in a box, in exact integer arithmetic. With u = 2x - left - right and
// v = 2y - top - bottom (twice the distance from the centre), a pixel is inside when
// u^2 H^2 + v^2 W^2 <= W^2 H^2, written as u^2 H^2 <= W^2 (H^2 - v^2) so that it fits 128 bits
// for any int box. The middle column(s) and middle row(s) always count as inside, so even a thin
// shape reaches all four sides of its box.
class InscribedEllipse {
 public:
  explicit InscribedEllipse(const Box& box)
      : box_(box),
        width_squared_(UnsignedWide(static_cast<std::uint64_t>(box.width())) *
                       static_cast<std::uint64_t>(box.width())),
        height_squared_(UnsignedWide(static_cast<std::uint64_t>(box.height())) *
                        static_cast<std::uint64_t>(box.height())) {}

  bool inside(Coord x, Coord y) const {
    if (!box_.contains(x, y)) return false;
    const Coord u = 2 * x - box_.left - box_.right;
    const Coord v = 2 * y - box_.top - box_.bottom;
    if ((u >= -1 && u <= 1) || (v >= -1 && v <= 1)) return true;
    const UnsignedWide u_squared = squared(u);
    const UnsignedWide v_squared = squared(v);  // |v| < H, so H^2 - v^2 > 0
    return u_squared * height_squared_ <= width_squared_ * (height_squared_ - v_squared);
  }

  // The columns of row y that are inside, left..right; none (left > right) outside the box.
  // Within a row, inside() depends on |u| alone and holds more as |u| shrinks, and the middle
  // column(s) always hold: the row is one run about the centre, found by halving the distance
  // from the left side. Runs of all rows share that centre, so of two runs one holds the other.
  Run rowRun(Coord y) const {
    if (y < box_.top || y > box_.bottom) return {0, -1};
    // Offsets from the left side: `outside` is outside the shape, `inner` (at first a middle
    // column) inside.
    Coord outside = -1;
    Coord inner = (box_.width() - 1) / 2;
    while (inner - outside > 1) {
      const Coord middle = outside + (inner - outside) / 2;
      if (inside(box_.left + middle, y)) {
        inner = middle;
      } else {
        outside = middle;
      }
    }
    return {box_.left + inner, box_.right - inner};
  }

 private:
  static UnsignedWide squared(Coord value) {
    const auto magnitude = static_cast<std::uint64_t>(value < 0 ? -value : value);
    return UnsignedWide{magnitude} * magnitude;
  }

  Box box_;
  UnsignedWide width_squared_, height_squared_;
};

// Boundary fill over the clip rectangle: spans of fillable pixels are painted one row at a time
// and the runs they touch above and below go on an explicit stack, so a whole-screen region costs
// heap memory, never call depth. Visited pixels are tracked because painted pixels may well look
// like unpainted ones (the drawing colour already there, or equal to the boundary colour).
void boundaryFill(Framebuffer::Writer pixels, const PixelRect& clip, int seed_x, int seed_y,
                  std::uint8_t boundary, std::uint8_t colour) {
  const int clip_width = clip.right - clip.left + 1;
  const int clip_height = clip.bottom - clip.top + 1;
  std::vector<std::uint8_t> visited(static_cast<std::size_t>(clip_width) *
                                    static_cast<std::size_t>(clip_height));
  auto visitedAt = [&](int x, int y) -> std::uint8_t& {
    return visited[static_cast<std::size_t>(y - clip.top) * static_cast<std::size_t>(clip_width) +
                   static_cast<std::size_t>(x - clip.left)];
  };
  auto fillable = [&](int x, int y) { return visitedAt(x, y) == 0 && pixels.at(x, y) != boundary; };

  std::vector<std::pair<int, int>> pending{{seed_x, seed_y}};
  while (!pending.empty()) {
    const auto [x, y] = pending.back();
    pending.pop_back();
    if (!fillable(x, y)) continue;
    int left = x;
    while (left > clip.left && fillable(left - 1, y)) --left;
    int right = x;
    while (right < clip.right && fillable(right + 1, y)) ++right;
    for (int span_x = left; span_x <= right; ++span_x) {
      visitedAt(span_x, y) = 1;
      pixels.set(span_x, y, colour);
    }
    for (const int next_y : {y - 1, y + 1}) {
      if (next_y < clip.top || next_y > clip.bottom) continue;
      bool in_run = false;
      for (int run_x = left; run_x <= right; ++run_x) {
        const bool open = fillable(run_x, next_y);
        if (open && !in_run) pending.emplace_back(run_x, next_y);
        in_run = open;
      }
    }
  }
}

}  // namespace

Painter::Painter(Framebuffer& pixels) : pixels_(pixels) {}

void Painter::reset() {
  colour_ = 0;
  origin_x_ = 0;
  origin_y_ = 0;
  clip_ = {0, 0, Framebuffer::kWidth - 1, Framebuffer::kHeight - 1};
  position_x_ = 0;
  position_y_ = 0;
}

void Painter::setColor(int colour) { colour_ = paletteIndex(colour); }

// A viewport wholly off the screen leaves an empty clip rectangle (left > right or top > bottom):
// nothing is drawn until the next setViewport or reset.
void Painter::setViewport(int x1, int y1, int x2, int y2) {
  origin_x_ = std::min(x1, x2);
  origin_y_ = std::min(y1, y2);
  clip_ = {std::max(origin_x_, 0), std::max(origin_y_, 0),
           std::min(std::max(x1, x2), Framebuffer::kWidth - 1),
           std::min(std::max(y1, y2), Framebuffer::kHeight - 1)};
}

void Painter::clearViewport() {
  fillBox(pixels_, clip_, Box{clip_.left, clip_.top, clip_.right, clip_.bottom}, 0);
}

void Painter::moveTo(int x, int y) {
  position_x_ = x;
  position_y_ = y;
}

void Painter::lineTo(int x, int y) {
  const Coord from_x = Coord{position_x_} + origin_x_, from_y = Coord{position_y_} + origin_y_;
  const Coord to_x = Coord{x} + origin_x_, to_y = Coord{y} + origin_y_;
  const PixelRect area = areaWithin(Box::fromCorners(from_x, from_y, to_x, to_y), clip_);
  drawLine(pixels_.writer(area), clip_, paletteIndex(colour_), from_x, from_y, to_x, to_y);
  moveTo(x, y);
}

void Painter::setPixel(int x, int y) {
  const Coord screen_x = Coord{x} + origin_x_, screen_y = Coord{y} + origin_y_;
  const PixelRect area = areaWithin({screen_x, screen_y, screen_x, screen_y}, clip_);
  plot(pixels_.writer(area), clip_, screen_x, screen_y, paletteIndex(colour_));
}

void Painter::drawRectangle(ShapeControl control, int x1, int y1, int x2, int y2) {
  const Box box = Box::fromCorners(Coord{x1} + origin_x_, Coord{y1} + origin_y_,
                                   Coord{x2} + origin_x_, Coord{y2} + origin_y_);
  const std::uint8_t colour = paletteIndex(colour_);
  switch (control) {
    case ShapeControl::Filled:
      fillBox(pixels_, clip_, box, colour);
      return;
    case ShapeControl::Outline:
      fillBox(pixels_, clip_, {box.left, box.top, box.right, box.top}, colour);
      fillBox(pixels_, clip_, {box.left, box.bottom, box.right, box.bottom}, colour);
      fillBox(pixels_, clip_, {box.left, box.top, box.left, box.bottom}, colour);
      fillBox(pixels_, clip_, {box.right, box.top, box.right, box.bottom}, colour);
      return;
  }
  // Any other control value draws nothing.
}

void Painter::drawEllipse(ShapeControl control, int x1, int y1, int x2, int y2) {
  if (control != ShapeControl::Filled && control != ShapeControl::Outline) return;
  const Box box = Box::fromCorners(Coord{x1} + origin_x_, Coord{y1} + origin_y_,
                                   Coord{x2} + origin_x_, Coord{y2} + origin_y_);
  const InscribedEllipse ellipse(box);
  const Box visible = box.clippedTo(clip_);
  const std::uint8_t colour = paletteIndex(colour_);
  const Framebuffer::Writer pixels = pixels_.writer(areaWithin(box, clip_));
  if (visible.empty()) return;
  // The outline is every inside pixel with a 4-neighbour outside, the pixels that close the shape
  // for a 4-connected fill: the ends of each row's run, and the columns of the run that the
  // narrower of the runs above and below leaves out.
  Run above = ellipse.rowRun(visible.top - 1);
  Run row = ellipse.rowRun(visible.top);
  for (Coord y = visible.top; y <= visible.bottom; ++y) {
    const Run below = ellipse.rowRun(y + 1);
    if (control == ShapeControl::Filled) {
      fillRowWithin(pixels, visible, y, row.left, row.right, colour);
    } else if (!row.empty()) {
      const Run covered = above.right - above.left < below.right - below.left ? above : below;
      if (covered.empty()) {
        fillRowWithin(pixels, visible, y, row.left, row.right, colour);
      } else {
        fillRowWithin(pixels, visible, y, row.left, std::max(row.left, covered.left - 1), colour);
        fillRowWithin(pixels, visible, y, std::min(row.right, covered.right + 1), row.right,
                      colour);
      }
    }
    above = row;
    row = below;
  }
}

void Painter::floodFill(int x, int y, int boundary_colour) {
  const Coord seed_x = Coord{x} + origin_x_;
  const Coord seed_y = Coord{y} + origin_y_;
  if (!clipContains(clip_, seed_x, seed_y)) return;
  const std::uint8_t boundary = paletteIndex(boundary_colour);
  const auto screen_x = static_cast<int>(seed_x);
  const auto screen_y = static_cast<int>(seed_y);
  if (pixels_.at(screen_x, screen_y) == boundary) return;
  boundaryFill(pixels_.writer(clip_), clip_, screen_x, screen_y, boundary, paletteIndex(colour_));
}

// Saturates at the largest long for boxes no buffer could hold.
long Painter::imageSize(int x1, int y1, int x2, int y2) {
  const Box box = Box::fromCorners(x1, y1, x2, y2);
  const Wide bytes = Wide{box.width()} * box.height() + Wide{kImageHeaderBytes};
  constexpr long kLargest = std::numeric_limits<long>::max();
  return bytes > Wide{kLargest} ? kLargest : static_cast<long>(bytes);
}

// Boxes wider or taller than the 16-bit header can record are not saved.
void Painter::getImage(int x1, int y1, int x2, int y2, std::span<std::uint8_t> buffer) const {
  const Box box = Box::fromCorners(Coord{x1} + origin_x_, Coord{y1} + origin_y_,
                                   Coord{x2} + origin_x_, Coord{y2} + origin_y_);
  if (box.width() > kImageMaxSide || box.height() > kImageMaxSide) return;
  const auto width = static_cast<std::size_t>(box.width());
  const auto height = static_cast<std::size_t>(box.height());
  if (buffer.size() < kImageHeaderBytes + width * height) return;

  buffer[0] = static_cast<std::uint8_t>(width & 0xFF);
  buffer[1] = static_cast<std::uint8_t>(width >> 8);
  buffer[2] = static_cast<std::uint8_t>(height & 0xFF);
  buffer[3] = static_cast<std::uint8_t>(height >> 8);
  std::size_t next = kImageHeaderBytes;
  for (Coord y = box.top; y <= box.bottom; ++y) {
    for (Coord x = box.left; x <= box.right; ++x) {
      const bool on_screen =
          x >= 0 && x < Framebuffer::kWidth && y >= 0 && y < Framebuffer::kHeight;
      buffer[next++] = on_screen ? pixels_.at(static_cast<int>(x), static_cast<int>(y)) : 0;
    }
  }
}

void Painter::putImage(int x, int y, std::span<const std::uint8_t> buffer, PutImageAction action) {
  if (action != PutImageAction::Copy && action != PutImageAction::And) return;
  if (buffer.size() < kImageHeaderBytes) return;
  const std::size_t width = buffer[0] | static_cast<std::size_t>(buffer[1]) << 8;
  const std::size_t height = buffer[2] | static_cast<std::size_t>(buffer[3]) << 8;
  if (width == 0 || height == 0 || buffer.size() < kImageHeaderBytes + width * height) return;

  const Box target{Coord{x} + origin_x_, Coord{y} + origin_y_,
                   Coord{x} + origin_x_ + static_cast<Coord>(width) - 1,
                   Coord{y} + origin_y_ + static_cast<Coord>(height) - 1};
  if (!clipContains(clip_, target.left, target.top) ||
      !clipContains(clip_, target.right, target.bottom)) {
    return;
  }
  std::size_t next = kImageHeaderBytes;
  // Inside the clip rectangle, so on the screen.
  const Framebuffer::Writer pixels = pixels_.writer(
      {static_cast<int>(target.left), static_cast<int>(target.top),
       static_cast<int>(target.right), static_cast<int>(target.bottom)});
  for (Coord row = target.top; row <= target.bottom; ++row) {
    for (Coord column = target.left; column <= target.right; ++column) {
      const auto screen_x = static_cast<int>(column);
      const auto screen_y = static_cast<int>(row);
      const std::uint8_t source = paletteIndex(buffer[next++]);
      const std::uint8_t present = pixels.at(screen_x, screen_y);
      pixels.set(
          screen_x, screen_y,
          action == PutImageAction::And ? static_cast<std::uint8_t>(present & source) : source);
    }
  }
}

}  // namespace vesto
