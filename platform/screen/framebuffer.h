// The screen's pixels: 640 x 200 colour indices 0-15, the default EGA palette that shows them, and
// the generation that tells a display whether they changed since it last looked, for the whole
// screen and for each 8 x 8 cell. Drawing state and primitives live in Painter; this type only
// stores pixels.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>

#include "platform/screen/framebuffer_memory.h"
#include "platform/screen/screen_vocabulary.h"

namespace vesto {

struct Rgb {
  std::uint8_t red, green, blue;
  bool operator==(const Rgb&) const = default;
};

inline constexpr std::array<Rgb, 16> kEgaPalette = {{
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
}};

// A rectangle of screen pixels, both corners included; empty when left > right or top > bottom.
struct PixelRect {
  int left, top, right, bottom;
  bool contains(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
  bool operator==(const PixelRect&) const = default;
};

class Framebuffer {
 public:
  static constexpr int kWidth = kScreenWidth;
  static constexpr int kHeight = kScreenHeight;
  // The screen in cells of 8 x 8 pixels, the character cells of the text in graphics mode.
  static constexpr int kCellColumns = kWidth / kCellSize;
  static constexpr int kCellRows = kHeight / kCellSize;
  static constexpr PixelRect kWholeScreen{0, 0, kWidth - 1, kHeight - 1};
  static_assert(FramebufferMemory::kPixelCount == kWidth * kHeight);
  static_assert(FramebufferMemory::kCellCount == kCellColumns * kCellRows);

  // The pixels as they stand: two looks that find the same generation saw the same pixels. Each
  // framebuffer, a copy too, has a number of its own, so generations of two never compare equal.
  struct Generation {
    std::uint64_t framebuffer = 0;
    std::uint64_t changes = 0;
    bool operator==(const Generation&) const = default;
  };

  // Writes pixels inside one area for the length of one drawing call. Taking one is what counts
  // as the change, of the whole screen and of every cell the area touches, so the pixel loops of
  // the primitives pay a plain store a pixel (a count in every set() costs them a dependent load
  // and store). A writer writes only inside the area it was taken for, and is never kept across
  // a present, where what it wrote afterwards would go unseen.
  class Writer {
   public:
    // Unchecked: callers clip first.
    std::uint8_t at(int x, int y) const { return pixels_[index(x, y)]; }
    void set(int x, int y, std::uint8_t colour) const { pixels_[index(x, y)] = colour; }
    // Pixels left..right of row y, both included.
    void fillRow(int y, int left, int right, std::uint8_t colour) const {
      std::fill(pixels_ + index(left, y), pixels_ + index(right, y) + 1, colour);
    }

   private:
    friend class Framebuffer;
    explicit Writer(std::uint8_t* pixels) : pixels_(pixels) {}
    std::uint8_t* pixels_;
  };

  // All colour 0, its memory from `source` (see FramebufferMemory: the screen of a run is mapped
  // ahead, pictures taken of it come from the heap).
  Framebuffer() : memory_(FramebufferMemory::Source::Heap) {}
  explicit Framebuffer(FramebufferMemory::Source source) : memory_(source) {}
  // A copy is a framebuffer of its own, on the heap; an assignment is a change of every cell. A
  // moved-from framebuffer is only assigned to or destroyed.
  Framebuffer(const Framebuffer& other) : memory_(other.memory_) {}
  Framebuffer(Framebuffer&& other) noexcept : memory_(std::move(other.memory_)) {}
  Framebuffer& operator=(const Framebuffer& other) {
    if (memory_.pixels() == nullptr) {
      memory_ = FramebufferMemory(other.memory_);
    } else if (this != &other) {
      std::memcpy(memory_.pixels(), other.memory_.pixels(), FramebufferMemory::kPixelCount);
    }
    changed(kWholeScreen);
    return *this;
  }
  // The memories trade places; the counters that come with `other`'s are all overwritten.
  Framebuffer& operator=(Framebuffer&& other) noexcept {
    memory_ = std::move(other.memory_);
    changed(kWholeScreen);
    return *this;
  }

  static constexpr bool contains(int x, int y) {
    return x >= 0 && x < kWidth && y >= 0 && y < kHeight;
  }
  // Unchecked: callers clip first.
  std::uint8_t at(int x, int y) const { return memory_.pixels()[index(x, y)]; }
  // The only ways to change the pixels are a writer, set, fill and assignment, and each one
  // counts as a change whether or not a pixel changes: a display that skips a generation it has
  // shown never misses one. The part of `area` off the screen is no change.
  Writer writer(const PixelRect& area) {
    changed(area);
    return Writer(memory_.pixels());
  }
  void set(int x, int y, std::uint8_t colour) { writer({x, y, x, y}).set(x, y, colour); }
  void fill(std::uint8_t colour) {
    std::memset(memory_.pixels(), colour, FramebufferMemory::kPixelCount);
    changed(kWholeScreen);
  }
  std::span<const std::uint8_t> pixels() const {
    return {memory_.pixels(), FramebufferMemory::kPixelCount};
  }
  Generation generation() const { return {number_, changes_}; }
  // Whether the cell at 0-based (cell_row, cell_column) may have changed since `seen`, which is
  // this framebuffer's generation or another one's (then it may have).
  bool cellChangedSince(const Generation& seen, int cell_row, int cell_column) const {
    return seen.framebuffer != number_ ||
           memory_.cellChanges()[static_cast<std::size_t>(cell_row * kCellColumns + cell_column)] >
               seen.changes;
  }

  bool operator==(const Framebuffer& other) const {
    return std::memcmp(memory_.pixels(), other.memory_.pixels(), FramebufferMemory::kPixelCount) == 0;
  }

 private:
  static std::size_t index(int x, int y) { return static_cast<std::size_t>(y * kWidth + x); }
  // One change more, of the cells that `area` touches on the screen.
  void changed(const PixelRect& area) {
    ++changes_;
    const int left = std::max(area.left, 0), right = std::min(area.right, kWidth - 1);
    const int top = std::max(area.top, 0), bottom = std::min(area.bottom, kHeight - 1);
    if (left > right || top > bottom) return;
    for (int cell_row = top / kCellSize; cell_row <= bottom / kCellSize; ++cell_row) {
      std::uint64_t* const row = memory_.cellChanges() + cell_row * kCellColumns;
      std::fill(row + left / kCellSize, row + right / kCellSize + 1, changes_);
    }
  }
  static std::uint64_t nextNumber() {
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
  }

  // The pixels, and the change that last touched each cell (0 for one untouched since the start).
  FramebufferMemory memory_;
  std::uint64_t number_ = nextNumber();
  std::uint64_t changes_ = 0;
};

}  // namespace vesto
