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
constexpr std::size_t kRowBytes = Framebuffer::kWidth * kBitsPerPixel / 8;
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

// Each row: filter type 0 (none), then two pixels a byte, the left one in the high nibble.
std::vector<std::uint8_t> scanlines(const Framebuffer& pixels) {
  std::vector<std::uint8_t> rows;
  rows.reserve((kRowBytes + 1) * Framebuffer::kHeight);
  for (int y = 0; y < Framebuffer::kHeight; ++y) {
    rows.push_back(0);
    for (int x = 0; x < Framebuffer::kWidth; x += 2) {
      const auto left = static_cast<unsigned>(pixels.at(x, y) & 0x0F);
      const auto right = static_cast<unsigned>(pixels.at(x + 1, y) & 0x0F);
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

}  // namespace

std::vector<std::uint8_t> encodePng(const Framebuffer& pixels) {
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

  std::vector<std::uint8_t> header;
  appendBigEndian32(header, Framebuffer::kWidth);
  appendBigEndian32(header, Framebuffer::kHeight);
  header.insert(header.end(), {kBitsPerPixel, 3 /* palette */, 0 /* deflate */, 0 /* filters */,
                               0 /* not interlaced */});
  appendChunk(png, "IHDR", header);

  std::vector<std::uint8_t> palette;
  for (const Rgb& colour : kEgaPalette) {
    palette.insert(palette.end(), {colour.red, colour.green, colour.blue});
  }
  appendChunk(png, "PLTE", palette);

  appendChunk(png, "IDAT", storedZlibStream(scanlines(pixels)));
  appendChunk(png, "IEND", {});
  return png;
}

bool writePng(const std::string& path, const Framebuffer& pixels) {
  const std::vector<std::uint8_t> png = encodePng(pixels);
  return replaceFileWhole(
      path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
}

}  // namespace vesto
