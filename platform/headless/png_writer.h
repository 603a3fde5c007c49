// PNG files of the screen: 640 x 200 pixels as palette indices with the EGA palette.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/screen/framebuffer.h"

namespace vesto {

std::vector<std::uint8_t> encodePng(const Framebuffer& pixels);

// Writes the file whole, owner-only, never through a link (replaceFileWhole); false with errno
// on failure.
bool writePng(const std::string& path, const Framebuffer& pixels);

}  // namespace vesto
