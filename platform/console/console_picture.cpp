// The console picture's geometry: the block along the side that limits a 4:3 picture, then the
// block across it nearest to the 4:3 shape.
#include "platform/console/console_picture.h"

#include "platform/screen/screen_vocabulary.h"

namespace vesto {
namespace {

// The PC monitor showed the 640 x 200 screen 4:3.
constexpr int kMonitorWidth = 4;
constexpr int kMonitorHeight = 3;

// How far a picture of blocks w x h strays from 4:3: the ratio of the shapes, the larger one over
// the smaller, so that twice too wide and twice too tall count alike.
double strayFromMonitor(int block_width, int block_height) {
  const double ratio = static_cast<double>(kScreenWidth * block_width * kMonitorHeight) /
                       static_cast<double>(kScreenHeight * block_height * kMonitorWidth);
  return ratio >= 1.0 ? ratio : 1.0 / ratio;
}

// The block across the limiting side, 1 to `most`, nearest to 4:3 with `block` holding the other.
int nearestAcross(int most, const auto& shape_of) {
  int best = 1;
  for (int candidate = 2; candidate <= most; ++candidate) {
    // A tie goes to the larger block: the picture is then larger.
    if (shape_of(candidate) <= shape_of(best)) best = candidate;
  }
  return best;
}

}  // namespace

int ConsolePicture::width() const { return kScreenWidth * block.width; }
int ConsolePicture::height() const { return kScreenHeight * block.height; }

std::optional<ConsolePicture> consolePicture(int width, int height) {
  const int widest = width / kScreenWidth;
  const int tallest = height / kScreenHeight;
  if (widest < 1 || tallest < 1) return std::nullopt;
  ConsoleBlock block;
  // A 4:3 picture as large as the output allows touches its top and bottom where the output is
  // wider than 4:3, its sides where it is narrower.
  const bool height_limits =
      static_cast<long long>(width) * kMonitorHeight >= static_cast<long long>(height) * kMonitorWidth;
  if (height_limits) {
    block.height = tallest;
    block.width = nearestAcross(widest, [&](int across) { return strayFromMonitor(across, tallest); });
  } else {
    block.width = widest;
    block.height = nearestAcross(tallest, [&](int across) { return strayFromMonitor(widest, across); });
  }
  ConsolePicture picture{.x = 0, .y = 0, .block = block};
  picture.x = (width - picture.width()) / 2;
  picture.y = (height - picture.height()) / 2;
  return picture;
}

}  // namespace vesto
