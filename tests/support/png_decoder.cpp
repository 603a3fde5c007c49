// The test PNG reader: chunks, CRCs and inflation through zlib, so that a fault in the platform's
// own CRC-32, Adler-32 or stored-block code cannot hide behind the same fault here.
#include "tests/support/png_decoder.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace vesto::testing {
namespace {

// Reads a PNG into palette indices or RGB pixels, and compares screens pixel by pixel for test
// messages. decodePng() walks the chunks, checks their CRCs and order, and gathers the IDAT data
// in zlib_stream; inflateExactly() then inflates it and unfilter() undoes the row filters. Palette
// images are unpacked into `indices`, while decodeTruecolour() fills `truecolour` instead, and the
// accessors tell the two kinds apart by which is empty. What is wrong with a file comes back as
// text in the variant's second alternative, which decodePngFile() drops. screenOf() makes a
// Framebuffer of an image, ready for pixelDifference().
constexpr std::uint32_t kMaxSide = 16384;
constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Needs at least four bytes. Each is widened to an unsigned 32-bit value first, because a plain
// byte would be promoted to a signed int before the shift by 24.
std::uint32_t bigEndian32(std::span<const std::uint8_t> bytes) {
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
         (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

std::string hex32(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

// Inflates exactly `expected_bytes`; zlib checks the Adler-32 when it reaches the stream's end.
std::variant<std::vector<std::uint8_t>, std::string> inflateExactly(
    std::span<const std::uint8_t> stream, std::size_t expected_bytes) {
  std::vector<std::uint8_t> out(expected_bytes + 1);  // one spare byte shows excess data
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return std::string("inflateInit failed");
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int status = inflate(&z, Z_FINISH);
  // z.msg is null when zlib has nothing to report, and a std::string must not be built from a null
  // pointer.
  const std::string zlib_message = z.msg != nullptr ? z.msg : "";
  const std::size_t produced = z.total_out;
  const std::size_t left_over = z.avail_in;
  inflateEnd(&z);
  // Z_FINISH asks for the whole stream in one call, so any other status means damaged data, input
  // that ends early, or output that overruns even the spare byte. A stream just one byte too long
  // still ends normally and is caught by the size test that follows.
  if (status != Z_STREAM_END) {
    return "zlib stream: inflate gave " + std::to_string(status) + " " + zlib_message +
           " after " + std::to_string(produced) + " of " + std::to_string(expected_bytes) +
           " bytes";
  }
  if (produced != expected_bytes) {
    return "zlib stream holds " + std::to_string(produced) + " bytes, the image needs " +
           std::to_string(expected_bytes);
  }
  if (left_over != 0) return std::to_string(left_over) + " bytes follow the zlib stream";
  out.resize(expected_bytes);
  return out;
}

// Picks the neighbour nearest to left + up - up_left. Ties must go to left first and then to up,
// as the encoder decided them, or the restored bytes go wrong. With left 10, up 20 and up_left 12
// the estimate is 18, the distances are 8, 2 and 6, and the result is 20.
std::uint8_t paeth(int left, int up, int up_left) {
  const int estimate = left + up - up_left;
  const int to_left = std::abs(estimate - left);
  const int to_up = std::abs(estimate - up);
  const int to_up_left = std::abs(estimate - up_left);
  if (to_left <= to_up && to_left <= to_up_left) return static_cast<std::uint8_t>(left);
  if (to_up <= to_up_left) return static_cast<std::uint8_t>(up);
  return static_cast<std::uint8_t>(up_left);
}

// Undoes the row filters in place (the filters' "previous pixel" is `pixel_bytes` back: 1 for
// palette images, 3 for 8-bit RGB); returns the rows without their filter bytes.
std::variant<std::vector<std::uint8_t>, std::string> unfilter(std::span<const std::uint8_t> data,
                                                             std::size_t row_bytes,
                                                             std::size_t rows,
                                                             std::size_t pixel_bytes) {
  std::vector<std::uint8_t> image(row_bytes * rows);
  for (std::size_t y = 0; y < rows; ++y) {
    // Each row of `data` is a filter byte followed by row_bytes bytes, so rows start row_bytes + 1
    // apart there but row_bytes apart in `image`. `data` must hold all the rows in full, which
    // inflateExactly() has made sure of.
    const std::uint8_t filter = data[y * (row_bytes + 1)];
    const auto* in = &data[y * (row_bytes + 1) + 1];
    std::uint8_t* row = &image[y * row_bytes];
    const std::uint8_t* above = y > 0 ? &image[(y - 1) * row_bytes] : nullptr;
    for (std::size_t i = 0; i < row_bytes; ++i) {
      // The neighbours are bytes already restored in `image`, not the filtered input, so rows and
      // bytes have to be handled in this order. Neighbours outside the image count as 0.
      const int left = i >= pixel_bytes ? row[i - pixel_bytes] : 0;
      const int up = above != nullptr ? above[i] : 0;
      const int up_left = i >= pixel_bytes && above != nullptr ? above[i - pixel_bytes] : 0;
      int predicted = 0;
      switch (filter) {
        case 0: predicted = 0; break;
        case 1: predicted = left; break;
        case 2: predicted = up; break;
        // The sum is made in int, so 200 and 100 average to 150 without wrapping.
        case 3: predicted = (left + up) / 2; break;
        case 4: predicted = paeth(left, up, up_left); break;
        default:
          return "row " + std::to_string(y) + " has filter type " + std::to_string(filter);
      }
      // The addition wraps at 256, which undoes the encoder's wrapped subtraction: 250 + 10 gives
      // 4.
      row[i] = static_cast<std::uint8_t>(in[i] + predicted);
    }
  }
  return image;
}

// 8-bit RGB, as screenshots of a real window come.
std::variant<DecodedPng, std::string> decodeTruecolour(DecodedPng png, std::size_t width,
                                                       std::size_t height) {
  if (png.bit_depth != 8) {
    return "bit depth " + std::to_string(png.bit_depth) + " for an RGB image, not 8";
  }
  // Three bytes a pixel: a row of 640 pixels takes 1920 bytes, plus its filter byte in the stream.
  const std::size_t row_bytes = width * 3;
  auto inflated = inflateExactly(png.zlib_stream, (row_bytes + 1) * height);
  if (auto* message = std::get_if<std::string>(&inflated)) return *message;
  auto rows = unfilter(std::get<0>(inflated), row_bytes, height, 3);
  if (auto* message = std::get_if<std::string>(&rows)) return *message;
  const auto& image = std::get<0>(rows);
  png.truecolour.reserve(width * height);
  for (std::size_t at = 0; at + 2 < image.size(); at += 3) {
    png.truecolour.push_back({image[at], image[at + 1], image[at + 2]});
  }
  return png;
}

}  // namespace

std::variant<DecodedPng, std::string> decodePng(std::span<const std::uint8_t> file) {
  if (file.size() < kSignature.size() ||
      !std::equal(kSignature.begin(), kSignature.end(), file.begin())) {
    return std::string("no PNG signature");
  }
  DecodedPng png;
  bool seen_header = false, seen_palette = false, seen_end = false;
  std::size_t offset = kSignature.size();
  while (offset < file.size()) {
    if (seen_end) return "bytes after IEND at byte " + std::to_string(offset);
    // A chunk has 12 bytes besides its data: four each for length, type and CRC.
    if (file.size() - offset < 12) return "truncated chunk at byte " + std::to_string(offset);
    const std::uint32_t length = bigEndian32(file.subspan(offset, 4));
    // The length is compared with what remains, not added to the offset, so a huge length cannot
    // overflow a sum. The test before this one guarantees that 12 can be subtracted.
    if (file.size() - offset - 12 < length) {
      return "chunk at byte " + std::to_string(offset) + " runs past the end of the file";
    }
    const auto type_and_data = file.subspan(offset + 4, 4 + std::size_t{length});
    const std::string type(type_and_data.begin(), type_and_data.begin() + 4);
    const auto data = type_and_data.subspan(4);
    const std::uint32_t stored_crc = bigEndian32(file.subspan(offset + 8 + length, 4));
    // The CRC covers the type and the data but not the length field.
    const auto computed_crc = static_cast<std::uint32_t>(
        crc32(0, type_and_data.data(), static_cast<uInt>(type_and_data.size())));
    if (stored_crc != computed_crc) {
      return "chunk " + type + " at byte " + std::to_string(offset) + ": CRC " +
             hex32(stored_crc) + " stored, " + hex32(computed_crc) + " computed";
    }
    if (png.chunk_types.empty() && type != "IHDR") return "first chunk is " + type + ", not IHDR";
    // Catches an IDAT that comes after some other chunk when there was an IDAT before that, as in
    // IHDR, PLTE, IDAT, tEXt, IDAT. The test reads the list of earlier chunks, so it must run
    // before this type is added.
    if (type == "IDAT" && !png.chunk_types.empty() && png.chunk_types.back() != "IDAT" &&
        std::find(png.chunk_types.begin(), png.chunk_types.end(), "IDAT") !=
            png.chunk_types.end()) {
      return std::string("IDAT chunks are not consecutive");
    }
    png.chunk_types.push_back(type);

    if (type == "IHDR") {
      if (seen_header) return std::string("second IHDR");
      if (length != 13) return "IHDR of " + std::to_string(length) + " bytes";
      seen_header = true;
      const std::uint32_t width = bigEndian32(data.subspan(0, 4));
      const std::uint32_t height = bigEndian32(data.subspan(4, 4));
      // Far beyond any screen; keeps a damaged header from asking for gigabytes.
      if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) {
        return "image of " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
      }
      // The limit checked above keeps both sides well inside the range of int.
      png.width = static_cast<int>(width);
      png.height = static_cast<int>(height);
      png.bit_depth = data[8];
      png.colour_type = data[9];
      if (data[10] != 0 || data[11] != 0) {
        return std::string("unknown compression or filter method");
      }
      if (data[12] != 0) return std::string("interlaced images are not read here");
    } else if (type == "PLTE") {
      // A colour takes three bytes and a palette has at most 256 of them, hence 768.
      if (length % 3 != 0 || length == 0 || length > 768) {
        return "PLTE of " + std::to_string(length) + " bytes";
      }
      seen_palette = true;
      for (std::size_t i = 0; i < length; i += 3) {
        png.palette.push_back({data[i], data[i + 1], data[i + 2]});
      }
    } else if (type == "IDAT") {
      // The colour type is known by now because IHDR has to be the first chunk. An RGB image needs
      // no palette.
      if (!seen_palette && png.colour_type == 3) return std::string("IDAT before PLTE");
      // The zlib stream may be cut anywhere between IDAT chunks, so the pieces are joined before
      // anything is inflated.
      png.zlib_stream.insert(png.zlib_stream.end(), data.begin(), data.end());
    } else if (type == "IEND") {
      if (length != 0) return std::string("IEND with data");
      seen_end = true;
    } else if ((type[0] & 0x20) == 0) {
      // A capital first letter (bit 0x20 clear) marks a chunk that a reader must understand. Those
      // with a small first letter, such as tEXt, are passed over once their CRC has been checked.
      return "unknown critical chunk " + type;
    }
    offset += 12 + std::size_t{length};
  }
  // A file that holds only the signature ends here, as the loop never ran.
  if (!seen_end) return std::string("no IEND");
  if (!seen_header) return std::string("no IHDR");
  const auto width = static_cast<std::size_t>(png.width);
  const auto height = static_cast<std::size_t>(png.height);
  if (png.colour_type == 2) return decodeTruecolour(std::move(png), width, height);
  if (png.colour_type != 3) {
    return "colour type " + std::to_string(png.colour_type) + ", neither 2 nor 3";
  }
  if (png.bit_depth != 1 && png.bit_depth != 2 && png.bit_depth != 4 && png.bit_depth != 8) {
    return "bit depth " + std::to_string(png.bit_depth) + " for a palette image";
  }
  // Rows are padded to whole bytes: 5 pixels of 2 bits are 10 bits, and (10 + 7) / 8 gives 2
  // bytes.
  const std::size_t row_bytes = (width * static_cast<std::size_t>(png.bit_depth) + 7) / 8;
  auto inflated = inflateExactly(png.zlib_stream, (row_bytes + 1) * height);
  if (auto* message = std::get_if<std::string>(&inflated)) return *message;
  auto rows = unfilter(std::get<0>(inflated), row_bytes, height, 1);
  if (auto* message = std::get_if<std::string>(&rows)) return *message;
  const auto& image = std::get<0>(rows);

  const auto depth = static_cast<std::size_t>(png.bit_depth);
  const std::size_t per_byte = 8 / depth;
  const unsigned mask = (1U << depth) - 1U;
  png.indices.reserve(width * height);
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      const std::uint8_t byte = image[y * row_bytes + x / per_byte];
      // At 2 bits a pixel, x = 5 lies in byte 1 as its second pixel, so the shift is 8 - 2 * 2 =
      // 4.
      const std::size_t shift = 8 - depth * (x % per_byte + 1);  // leftmost pixel in high bits
      const auto index = static_cast<std::uint8_t>((byte >> shift) & mask);
      // Refusing such an index here means that a decoded palette image holds only indices its
      // palette can answer.
      if (index >= png.palette.size()) {
        return "pixel (" + std::to_string(x) + "," + std::to_string(y) + ") is colour " +
               std::to_string(index) + " of a palette of " + std::to_string(png.palette.size());
      }
      png.indices.push_back(index);
    }
  }
  return png;
}

std::variant<DecodedPng, std::string> readPngFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot open " + path.string();
  // The extra parentheses around the first iterator keep this line from being read as a function
  // declaration.
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  return decodePng(bytes);
}

std::optional<DecodedPng> decodePngFile(const std::filesystem::path& path) {
  auto decoded = readPngFile(path);
  if (auto* png = std::get_if<DecodedPng>(&decoded)) return std::move(*png);
  return std::nullopt;
}

// Gives -1 outside the image, and for each pixel of an RGB image too, since that has no indices.
int DecodedPng::at(int x, int y) const {
  if (x < 0 || x >= width || y < 0 || y >= height || indices.empty()) return -1;
  return indices[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                 static_cast<std::size_t>(x)];
}

// Outside the image the result is a default Rgb, which cannot be told from a real pixel of that
// colour.
Rgb DecodedPng::colourAt(int x, int y) const {
  if (x < 0 || x >= width || y < 0 || y >= height) return {};
  const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                         static_cast<std::size_t>(x);
  if (!truecolour.empty()) return truecolour[at];
  const std::uint8_t index = indices[at];
  return index < palette.size() ? palette[index] : Rgb{};
}

// Only an image of exactly the screen's size is accepted. The indices are copied as they are and
// the file's palette is not consulted, so the same picture with its palette in another order gives
// a different screen.
std::optional<Framebuffer> screenOf(const DecodedPng& png) {
  if (png.width != Framebuffer::kWidth || png.height != Framebuffer::kHeight) return std::nullopt;
  Framebuffer pixels;
  for (int y = 0; y < Framebuffer::kHeight; ++y) {
    for (int x = 0; x < Framebuffer::kWidth; ++x) {
      pixels.set(x, y, static_cast<std::uint8_t>(png.at(x, y)));
    }
  }
  return pixels;
}

// Writes one hexadecimal digit a pixel, from the low four bits. The text is shorter than `count`
// where the row ends first; x_first must not be negative.
std::string paletteDigits(const Framebuffer& pixels, int y, int x_first, int count) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string digits;
  for (int x = x_first; x < x_first + count && x < Framebuffer::kWidth; ++x) {
    digits += kDigits[pixels.at(x, y) & 0x0F];
  }
  return digits;
}

std::string pixelDifference(const Framebuffer& expected, const Framebuffer& actual) {
  int first_x = -1, first_y = -1;
  long differing = 0;
  for (int y = 0; y < Framebuffer::kHeight; ++y) {
    for (int x = 0; x < Framebuffer::kWidth; ++x) {
      if (expected.at(x, y) == actual.at(x, y)) continue;
      // The old count is tested, so only the first difference, in reading order, sets the
      // position.
      if (differing++ == 0) {
        first_x = x;
        first_y = y;
      }
    }
  }
  // An empty text means that the screens are equal.
  if (differing == 0) return "";
  constexpr int kShown = 64;
  // Starts 8 pixels before the difference to show what surrounds it, but never so far right that
  // 64 digits would not fit. With a width of 640, first_x 3 starts at 0, 300 at 292 and 639 at
  // 576; the caret below is indented by first_x - from, here 3, 8 and 63.
  const int from = std::clamp(first_x - 8, 0, Framebuffer::kWidth - kShown);
  return std::to_string(differing) + " pixels differ, the first at (" + std::to_string(first_x) +
         "," + std::to_string(first_y) + "); row " + std::to_string(first_y) + " from x=" +
         std::to_string(from) + ":\n  expected " + paletteDigits(expected, first_y, from, kShown) +
         "\n  actual   " + paletteDigits(actual, first_y, from, kShown) + "\n           " +
         std::string(static_cast<std::size_t>(first_x - from), ' ') + "^";
}

}  // namespace vesto::testing
