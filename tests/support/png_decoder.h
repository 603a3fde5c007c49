// A PNG reader for tests, built on zlib and independent of the platform's writer: it checks what
// a file claims (every chunk CRC, the zlib stream and its Adler-32, the chunk order) and gives back
// the palette and pixels; plus a readable comparison of two screens. Links with -lz.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "platform/screen/framebuffer.h"

namespace vesto::testing {

struct DecodedPng {
  int width = 0;
  int height = 0;
  int bit_depth = 0;
  int colour_type = 0;
  std::vector<Rgb> palette;
  std::vector<std::string> chunk_types;   // in file order
  std::vector<std::uint8_t> zlib_stream;  // the data of every IDAT, joined
  std::vector<std::uint8_t> indices;      // width * height palette indices, top row first
  std::vector<Rgb> truecolour;            // colour type 2 instead: width * height colours

  // The palette index of a pixel; -1 outside the image, which no real index can be mistaken for,
  // and for every pixel of an RGB image.
  int at(int x, int y) const;
  // The colour of a pixel of either kind; black outside the image.
  Rgb colourAt(int x, int y) const;
};

// Palette images (colour type 3) of bit depth 1, 2, 4 or 8, and 8-bit RGB images (colour type 2,
// as screenshots are), not interlaced, any row filter.
// Anything else, or any damage, gives a message saying what is wrong.
std::variant<DecodedPng, std::string> decodePng(std::span<const std::uint8_t> file);
std::variant<DecodedPng, std::string> readPngFile(const std::filesystem::path& path);
// The same without the reason: none when the file is missing or is no such image.
std::optional<DecodedPng> decodePngFile(const std::filesystem::path& path);

// The pixels of a 640 x 200 image as a screen; none for any other size.
std::optional<Framebuffer> screenOf(const DecodedPng& png);

// Pixels x_first .. x_first + count - 1 of row y as hex palette digits, e.g. "00f7".
std::string paletteDigits(const Framebuffer& pixels, int y, int x_first, int count);

// "" when both screens are equal; else where they first differ, how many pixels differ, and the
// first differing row around that place in palette digits, expected above actual, with a marker.
std::string pixelDifference(const Framebuffer& expected, const Framebuffer& actual);

}  // namespace vesto::testing
