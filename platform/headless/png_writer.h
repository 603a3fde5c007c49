// PNG files of the screen: 640 x 200 pixels as palette indices with the EGA palette; and any other
// picture of palette indices, for pictures made from the screen at another size.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/screen/framebuffer.h"

namespace vesto {

std::vector<std::uint8_t> encodePng(const Framebuffer& pixels);
// `indices` holds width * height palette indices, the top row first; only their low four bits
// count. An even width is not needed.
std::vector<std::uint8_t> encodePalettePng(int width, int height,
                                           std::span<const std::uint8_t> indices);

// Writes the file whole, owner-only, never through a link (replaceFileWhole); false with errno
// on failure.
bool writePng(const std::string& path, const Framebuffer& pixels);
bool writePalettePng(const std::string& path, int width, int height,
                     std::span<const std::uint8_t> indices);

}  // namespace vesto
