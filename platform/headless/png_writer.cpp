// PNG files of the screen: a palette image of 4 bits a pixel whose IDAT holds stored (uncompressed)
// deflate blocks, so the product needs no compression library; CRC-32 and Adler-32 are computed
// here. Files are written whole under a temporary name of their own and renamed into place.
#include "platform/headless/png_writer.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "platform/host/whole_file.h"

namespace vesto {
namespace {

constexpr int kBitsPerPixel = 4;
constexpr std::size_t kMaxStoredBlockBytes = 65535;  // LEN is 16 bits

constexpr std::array<std::uint32_t, 256> makeCrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1U) != 0 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}
constexpr std::array<std::uint32_t, 256> kCrcTable = makeCrcTable();

std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
  std::uint32_t c = 0xFFFFFFFFU;
  for (std::uint8_t byte : bytes) c = kCrcTable[(c ^ byte) & 0xFFU] ^ (c >> 8);
  return c ^ 0xFFFFFFFFU;
}

std::uint32_t adler32(std::span<const std::uint8_t> bytes) {
  constexpr std::uint32_t kModulus = 65521;
  std::uint32_t low = 1, high = 0;
  for (std::uint8_t byte : bytes) {
    low = (low + byte) % kModulus;
    high = (high + low) % kModulus;
  }
  return (high << 16) | low;
}

void appendBigEndian32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(static_cast<std::uint8_t>(value >> shift));
  }
}

void appendChunk(std::vector<std::uint8_t>& out, const char (&type)[5],
                 std::span<const std::uint8_t> data) {
  appendBigEndian32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t type_start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  // The CRC covers the type and the data, not the length.
  appendBigEndian32(out, crc32(std::span(out).subspan(type_start)));
}

// Each row: filter type 0 (none), then two pixels a byte, the left one in the high nibble (the
// last byte of an odd row padded with 0).
template <typename PixelAt>
std::vector<std::uint8_t> scanlines(int width, int height, PixelAt pixel_at) {
  std::vector<std::uint8_t> rows;
  const auto row_bytes = static_cast<std::size_t>((width * kBitsPerPixel + 7) / 8);
  rows.reserve((row_bytes + 1) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    rows.push_back(0);
    for (int x = 0; x < width; x += 2) {
      const auto left = static_cast<unsigned>(pixel_at(x, y) & 0x0F);
      const auto right = x + 1 < width ? static_cast<unsigned>(pixel_at(x + 1, y) & 0x0F) : 0U;
      rows.push_back(static_cast<std::uint8_t>((left << 4) | right));
    }
  }
  return rows;
}

std::vector<std::uint8_t> storedZlibStream(std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> stream = {0x78, 0x01};  // deflate, 32 KiB window, check bits
  std::size_t offset = 0;
  do {
    const std::size_t length = std::min(kMaxStoredBlockBytes, data.size() - offset);
    const bool final_block = offset + length == data.size();
    stream.push_back(final_block ? 0x01 : 0x00);  // BFINAL, BTYPE 00; the rest of the byte pads
    const auto len = static_cast<std::uint16_t>(length);
    const auto nlen = static_cast<std::uint16_t>(~len);
    for (std::uint16_t field : {len, nlen}) {
      stream.push_back(static_cast<std::uint8_t>(field & 0xFFU));
      stream.push_back(static_cast<std::uint8_t>(field >> 8));
    }
    const auto block = data.subspan(offset, length);
    stream.insert(stream.end(), block.begin(), block.end());
    offset += length;
  } while (offset < data.size());
  appendBigEndian32(stream, adler32(data));
  return stream;
}

template <typename PixelAt>
std::vector<std::uint8_t> encodeIndexed(int width, int height, PixelAt pixel_at) {
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

  std::vector<std::uint8_t> header;
  appendBigEndian32(header, static_cast<std::uint32_t>(width));
  appendBigEndian32(header, static_cast<std::uint32_t>(height));
  header.insert(header.end(), {kBitsPerPixel, 3 /* palette */, 0 /* deflate */, 0 /* filters */,
                               0 /* not interlaced */});
  appendChunk(png, "IHDR", header);

  std::vector<std::uint8_t> palette;
  for (const Rgb& colour : kEgaPalette) {
    palette.insert(palette.end(), {colour.red, colour.green, colour.blue});
  }
  appendChunk(png, "PLTE", palette);

  appendChunk(png, "IDAT", storedZlibStream(scanlines(width, height, pixel_at)));
  appendChunk(png, "IEND", {});
  return png;
}

}  // namespace

std::vector<std::uint8_t> encodePng(const Framebuffer& pixels) {
  return encodeIndexed(Framebuffer::kWidth, Framebuffer::kHeight,
                       [&pixels](int x, int y) { return pixels.at(x, y); });
}

std::vector<std::uint8_t> encodePalettePng(int width, int height,
                                           std::span<const std::uint8_t> indices) {
  return encodeIndexed(width, height, [&indices, width](int x, int y) {
    return indices[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                   static_cast<std::size_t>(x)];
  });
}

namespace {

bool writeWhole(const std::string& path, const std::vector<std::uint8_t>& png) {
  return replaceFileWhole(
      path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
}

}  // namespace

bool writePng(const std::string& path, const Framebuffer& pixels) {
  return writeWhole(path, encodePng(pixels));
}

bool writePalettePng(const std::string& path, int width, int height,
                     std::span<const std::uint8_t> indices) {
  return writeWhole(path, encodePalettePng(width, height, indices));
}

}  // namespace vesto
