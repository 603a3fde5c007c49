// The screen PNGs, read back with zlib's decoder: size, palette, every colour in both nibbles of a
// byte, the chunk CRCs, the stored deflate blocks, and writing through a temporary name.
#include "platform/headless/png_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "tests/support/png_decoder.h"

namespace vesto {
namespace {

namespace fs = std::filesystem;
using testing::decodePng;
using testing::readPngFile;
using testing::DecodedPng;
using testing::paletteDigits;
using testing::pixelDifference;
using testing::screenOf;

// Every colour next to every other: neighbours differ, so the two pixels of a byte cannot swap
// unseen, and row y starts at colour 2y mod 16.
Framebuffer allColoursPattern() {
  Framebuffer pixels;
  for (int y = 0; y < Framebuffer::kHeight; ++y) {
    for (int x = 0; x < Framebuffer::kWidth; ++x) {
      pixels.set(x, y, static_cast<std::uint8_t>((x + 2 * y) % 16));
    }
  }
  return pixels;
}

DecodedPng decodedOrFail(const std::vector<std::uint8_t>& file) {
  auto decoded = decodePng(file);
  if (auto* problem = std::get_if<std::string>(&decoded)) {
    ADD_FAILURE() << "the PNG does not decode: " << *problem;
    return {};
  }
  return std::get<DecodedPng>(std::move(decoded));
}

TEST(EncodePng, IsA640By200PaletteImageOf4BitsWithTheEgaColours) {
  const DecodedPng png = decodedOrFail(encodePng(allColoursPattern()));
  EXPECT_EQ(png.width, 640);
  EXPECT_EQ(png.height, 200);
  EXPECT_EQ(png.colour_type, 3);
  EXPECT_EQ(png.bit_depth, 4);
  EXPECT_EQ(png.chunk_types, (std::vector<std::string>{"IHDR", "PLTE", "IDAT", "IEND"}));
  ASSERT_EQ(png.palette.size(), 16U);
  for (std::size_t colour = 0; colour < 16; ++colour) {
    EXPECT_EQ(png.palette[colour], kEgaPalette[colour]) << "palette entry " << colour;
  }
  // Spot checks against the palette itself, so that a wrong order of red, green and blue shows
  // even if it were made in both places.
  EXPECT_EQ(png.palette[1], (Rgb{0x00, 0x00, 0xAA}));  // blue
  EXPECT_EQ(png.palette[6], (Rgb{0xAA, 0x55, 0x00}));  // brown
  EXPECT_EQ(png.palette[12], (Rgb{0xFF, 0x55, 0x55}));  // light red
}

TEST(EncodePng, KeepsEveryPixelOfTheScreen) {
  struct Picture {
    const char* name;
    std::function<Framebuffer()> make;
  };
  const Picture pictures[] = {
      {"blank", [] { return Framebuffer(); }},
      {"all white",
       [] {
         Framebuffer pixels;
         pixels.fill(15);
         return pixels;
       }},
      {"one pixel in each corner",
       [] {
         Framebuffer pixels;
         pixels.set(0, 0, 9);
         pixels.set(639, 0, 10);
         pixels.set(0, 199, 11);
         pixels.set(639, 199, 12);
         return pixels;
       }},
      {"every colour in both halves of a byte", allColoursPattern},
  };
  for (const Picture& picture : pictures) {
    SCOPED_TRACE(picture.name);
    const Framebuffer expected = picture.make();
    const auto screen = screenOf(decodedOrFail(encodePng(expected)));
    ASSERT_TRUE(screen.has_value());
    EXPECT_EQ(pixelDifference(expected, *screen), "");
  }
  // The pattern as it must read, left pixel first.
  const auto pattern = screenOf(decodedOrFail(encodePng(allColoursPattern())));
  ASSERT_TRUE(pattern.has_value());
  EXPECT_EQ(paletteDigits(*pattern, 0, 0, 20), "0123456789abcdef0123");
  EXPECT_EQ(paletteDigits(*pattern, 1, 0, 20), "23456789abcdef012345");
  EXPECT_EQ(paletteDigits(*pattern, 199, 620, 20), "abcdef0123456789abcd");
}

// The product carries no compression library, so the image data must be stored blocks: each one
// byte-aligned with LEN and its complement NLEN, the last one marked final, then the Adler-32.
// Pictures of other sizes (the terminal's cells drawn at a cell size): the size in the header,
// and every pixel, an odd width's last one in the high nibble of its row's last byte.
TEST(EncodePalettePng, KeepsEveryPixelOfAnySize) {
  struct Size {
    int width, height;
  };
  for (const Size size : {Size{1, 1}, Size{7, 3}, Size{640, 400}, Size{1001, 2}}) {
    std::vector<std::uint8_t> indices;
    for (int y = 0; y < size.height; ++y) {
      for (int x = 0; x < size.width; ++x) {
        indices.push_back(static_cast<std::uint8_t>((x * 3 + y * 5) % 16 | 0x30));  // high bits ignored
      }
    }
    const auto decoded = decodePng(encodePalettePng(size.width, size.height, indices));
    ASSERT_TRUE(std::holds_alternative<DecodedPng>(decoded)) << std::get<std::string>(decoded);
    const DecodedPng& png = std::get<DecodedPng>(decoded);
    EXPECT_EQ(png.width, size.width);
    EXPECT_EQ(png.height, size.height);
    EXPECT_EQ(png.bit_depth, 4);
    int wrong = 0;
    for (int y = 0; y < size.height; ++y) {
      for (int x = 0; x < size.width; ++x) {
        wrong += png.at(x, y) != ((x * 3 + y * 5) % 16) ? 1 : 0;
      }
    }
    EXPECT_EQ(wrong, 0) << size.width << " x " << size.height;
  }
}

TEST(EncodePng, ImageDataIsStoredDeflateBlocksInAZlibStream) {
  const DecodedPng png = decodedOrFail(encodePng(allColoursPattern()));
  const std::vector<std::uint8_t>& stream = png.zlib_stream;
  ASSERT_GE(stream.size(), 2U + 5U + 4U);
  EXPECT_EQ(stream[0] & 0x0F, 8) << "compression method deflate";
  EXPECT_EQ((stream[0] * 256 + stream[1]) % 31, 0) << "header check bits";
  EXPECT_EQ(stream[1] & 0x20, 0) << "no preset dictionary";

  std::size_t at = 2;
  std::size_t stored_bytes = 0;
  bool final_block = false;
  while (!final_block) {
    ASSERT_LE(at + 5, stream.size()) << "block header past the end at byte " << at;
    const std::uint8_t header = stream[at];
    final_block = (header & 1) != 0;
    EXPECT_EQ((header >> 1) & 3, 0) << "block type at byte " << at << " is not stored";
    const unsigned length = stream[at + 1] | (unsigned{stream[at + 2]} << 8);
    const unsigned complement = stream[at + 3] | (unsigned{stream[at + 4]} << 8);
    EXPECT_EQ(length ^ complement, 0xFFFFU) << "NLEN of the block at byte " << at;
    at += 5 + length;
    stored_bytes += length;
  }
  EXPECT_EQ(at + 4, stream.size()) << "the Adler-32 must end the stream";
  // Each of the 200 rows: filter byte 0, then 320 bytes of two pixels each.
  EXPECT_EQ(stored_bytes, 200U * 321U);
}

// What makes the decoding tests above strong: a wrong CRC or Adler-32 from the writer would be
// refused, not read past.
TEST(EncodePng, TheCheckingDecoderRefusesDamage) {
  const std::vector<std::uint8_t> good = encodePng(allColoursPattern());
  // Chunks: signature 8, IHDR 12 + 13, PLTE 12 + 48; IDAT's length and type follow.
  const std::size_t idat_data = 8 + 25 + 60 + 8;
  ASSERT_EQ(std::string(good.begin() + idat_data - 4, good.begin() + idat_data), "IDAT");

  std::vector<std::uint8_t> bad_crc = good;
  bad_crc[idat_data + 100] ^= 0x10;
  const auto crc_result = decodePng(bad_crc);
  ASSERT_TRUE(std::holds_alternative<std::string>(crc_result));
  EXPECT_NE(std::get<std::string>(crc_result).find("CRC"), std::string::npos)
      << std::get<std::string>(crc_result);

  // A pixel byte changed and the chunk CRC made right again: only the Adler-32 can tell.
  std::vector<std::uint8_t> bad_adler = good;
  bad_adler[idat_data + 100] ^= 0x10;
  const std::uint32_t idat_length = (std::uint32_t{good[idat_data - 8]} << 24) |
                                    (std::uint32_t{good[idat_data - 7]} << 16) |
                                    (std::uint32_t{good[idat_data - 6]} << 8) | good[idat_data - 5];
  const auto crc = static_cast<std::uint32_t>(
      crc32(0, &bad_adler[idat_data - 4], static_cast<uInt>(idat_length + 4)));
  for (std::size_t i = 0; i < 4; ++i) {
    bad_adler[idat_data + idat_length + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
  }
  EXPECT_TRUE(std::holds_alternative<std::string>(decodePng(bad_adler)));
}

class WritePng : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                          "/vesto-png-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  std::set<std::string> namesInFolder() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  fs::path folder_;
};

TEST_F(WritePng, WritesTheFileWholeAndLeavesNoTemporaryFile) {
  const std::string path = (folder_ / "screen.png").string();
  {
    std::ofstream old(path);
    old << "an older file of the same name";
  }
  const Framebuffer pixels = allColoursPattern();
  ASSERT_TRUE(writePng(path, pixels));

  auto decoded = readPngFile(path);
  ASSERT_TRUE(std::holds_alternative<DecodedPng>(decoded)) << std::get<std::string>(decoded);
  const auto screen = screenOf(std::get<DecodedPng>(decoded));
  ASSERT_TRUE(screen.has_value());
  EXPECT_EQ(pixelDifference(pixels, *screen), "");
  EXPECT_EQ(namesInFolder(), (std::set<std::string>{"screen.png"}));
}

TEST_F(WritePng, FailsWithErrnoAndCleansUp) {
  {
    std::ofstream file(folder_ / "file");
  }
  fs::create_directory(folder_ / "taken.png");
  struct Case {
    const char* name;
    std::string path;
    int error_number;
  };
  const Case cases[] = {
      // A path below a regular file fails for root too, whatever the permission bits say.
      {"below a regular file", (folder_ / "file" / "x.png").string(), ENOTDIR},
      {"in a missing folder", (folder_ / "missing" / "x.png").string(), ENOENT},
      // The temporary file is written, then the rename fails: it must not stay behind.
      {"over a folder", (folder_ / "taken.png").string(), EISDIR},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    errno = 0;
    EXPECT_FALSE(writePng(test_case.path, Framebuffer()));
    EXPECT_EQ(errno, test_case.error_number) << std::strerror(errno);
  }
  EXPECT_EQ(namesInFolder(), (std::set<std::string>{"file", "taken.png"}));
  EXPECT_TRUE(fs::is_empty(folder_ / "taken.png"));
}

}  // namespace
}  // namespace vesto
