// What the console display draws on: the memory a device scans out, taken from the system when it
// is made and given back as it was. Realised by a KMS dumb buffer (kms_scanout) and by a
// framebuffer device (fbdev_scanout).
#pragma once

#include <vector>

#include "platform/console/scanout_pixels.h"

namespace vesto {

class Scanout {
 public:
  virtual ~Scanout() = default;
  // The memory shown, whole and black once the scanout is taken; valid until giveBack.
  virtual const ScanoutSurface& surface() const = 0;
  // The output pixels in `areas` were written: a device that does not scan its memory out by
  // itself copies them to the screen now. Never blocks for long.
  virtual void flush(const std::vector<PixelRect>& areas) = 0;
  // Everything the scanout took is as it was before; later calls do nothing. The destructor
  // gives back too.
  virtual void giveBack() = 0;
  // Gives back as giveBack does, but what the memory shows stays in it: for a run that ends with
  // the machine's restart, whose last picture stands until the reset. Where giving back clears
  // nothing (a card's memory goes with it), the same as giveBack.
  virtual void giveBackShowing() { giveBack(); }
};

}  // namespace vesto
