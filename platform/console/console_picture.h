// Where the 640 x 200 screen goes on the bare console's output: whole blocks of output pixels for
// each screen pixel, never pixels of uneven size, centred on black. Pure arithmetic, so that every
// mode a monitor offers can be checked without one.
#pragma once

#include <optional>

namespace vesto {

// w x h output pixels for one screen pixel.
struct ConsoleBlock {
  int width = 0, height = 0;
  bool operator==(const ConsoleBlock&) const = default;
};

// The picture on an output: its top-left corner and its block; it spans 640 w x 200 h pixels.
struct ConsolePicture {
  int x = 0, y = 0;
  ConsoleBlock block;
  int width() const;
  int height() const;
  bool operator==(const ConsolePicture&) const = default;
};

// The picture on an output of `width` x `height` pixels, none when not even 640 x 200 fits. The
// picture is as large as a 4:3 picture could be along the side that limits a 4:3 picture (the
// height on a wide output, the width on a narrow one): that side takes the largest block that
// fits. Across it, the block whose picture comes closest to the PC monitor's 4:3 shape (by the
// ratio of the two shapes; on a tie the larger one). 1280 x 800 gives 2 x 4, 1920 x 1080 2 x 5.
std::optional<ConsolePicture> consolePicture(int width, int height);

}  // namespace vesto
