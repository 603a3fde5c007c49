// The memory of one framebuffer: its pixels and its cells' change counters in one block, either
// an anonymous mapping faulted in whole when it is made or a block of the heap.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/screen/screen_vocabulary.h"

namespace vesto {

class FramebufferMemory {
 public:
  static constexpr std::size_t kPixelCount = static_cast<std::size_t>(kScreenWidth) * kScreenHeight;
  static constexpr std::size_t kCellCount =
      static_cast<std::size_t>(kScreenWidth / kCellSize) * (kScreenHeight / kCellSize);

  // The screen of a run, drawn all over at its start, is mapped ahead: one system call that
  // faults in all 36 pages, instead of a page fault for each as it is first written and a
  // clearing of them all (on a virtual machine the traps and the clearing cost 20 - 30 us more).
  // Where no mapping can be had (the process's mappings at their limit) the block comes from the
  // heap, as the others' do: a mapping made, faulted in and unmade costs some 90 us, where the
  // heap hands a freed block to the next one.
  enum class Source { Heap, MappedAhead };

  // Pixels and counters all zero. Throws std::bad_alloc when no memory can be had at all.
  explicit FramebufferMemory(Source source);
  // The pixels of `other` in a block of the heap; the counters all zero.
  FramebufferMemory(const FramebufferMemory& other);
  FramebufferMemory& operator=(const FramebufferMemory&) = delete;
  // The blocks trade places: each side keeps a whole block.
  FramebufferMemory(FramebufferMemory&& other) noexcept;
  FramebufferMemory& operator=(FramebufferMemory&& other) noexcept;
  ~FramebufferMemory();

  // Row by row, kPixelCount of them.
  std::uint8_t* pixels() const { return pixels_; }
  // Row by row, kCellCount of them.
  std::uint64_t* cellChanges() const { return cell_changes_; }
  bool mapped() const { return mapped_; }

 private:
  // The counters first, for their alignment, then the pixels.
  static constexpr std::size_t kBytes = kCellCount * sizeof(std::uint64_t) + kPixelCount;

  void take(void* block, bool mapped);
  void release();

  void* block_ = nullptr;
  bool mapped_ = false;
  std::uint64_t* cell_changes_ = nullptr;
  std::uint8_t* pixels_ = nullptr;
};

}  // namespace vesto
