// A framebuffer's block: mapped and faulted in ahead, or from the heap.
#include "platform/screen/framebuffer_memory.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace vesto {
namespace {

// A fresh anonymous mapping reads as zeros; MAP_POPULATE faults in all of it now. Should the
// faulting in fail, the mapping is still whole: its pages fault in when touched.
void* mapAhead(std::size_t bytes) {
  void* block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  return block == MAP_FAILED ? nullptr : block;
}

void* fromHeap(std::size_t bytes, bool zeroed) {
  void* block = zeroed ? std::calloc(1, bytes) : std::malloc(bytes);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

}  // namespace

FramebufferMemory::FramebufferMemory(Source source) {
  if (source == Source::MappedAhead) {
    if (void* block = mapAhead(kBytes)) {
      take(block, /*mapped=*/true);
      return;
    }
  }
  take(fromHeap(kBytes, /*zeroed=*/true), /*mapped=*/false);
}

FramebufferMemory::FramebufferMemory(const FramebufferMemory& other) {
  take(fromHeap(kBytes, /*zeroed=*/false), /*mapped=*/false);
  std::memset(cell_changes_, 0, kCellCount * sizeof(std::uint64_t));
  std::memcpy(pixels_, other.pixels_, kPixelCount);
}

FramebufferMemory::FramebufferMemory(FramebufferMemory&& other) noexcept {
  *this = std::move(other);
}

FramebufferMemory& FramebufferMemory::operator=(FramebufferMemory&& other) noexcept {
  std::swap(block_, other.block_);
  std::swap(mapped_, other.mapped_);
  std::swap(cell_changes_, other.cell_changes_);
  std::swap(pixels_, other.pixels_);
  return *this;
}

FramebufferMemory::~FramebufferMemory() { release(); }

void FramebufferMemory::take(void* block, bool mapped) {
  block_ = block;
  mapped_ = mapped;
  cell_changes_ = static_cast<std::uint64_t*>(block);
  pixels_ = static_cast<std::uint8_t*>(block) + kCellCount * sizeof(std::uint64_t);
}

void FramebufferMemory::release() {
  if (block_ == nullptr) return;
  if (mapped_) {
    ::munmap(block_, kBytes);
  } else {
    std::free(block_);
  }
  block_ = nullptr;
}

}  // namespace vesto
