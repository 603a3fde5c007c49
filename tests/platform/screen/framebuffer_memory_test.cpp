// A framebuffer's memory from either source: all zeros, the pixels and the counters apart, a copy
// on the heap with the pixels and no counters, moves that trade whole blocks, and a mapping that
// cannot be had (the process at its limit of mappings) taken from the heap instead.
#include "platform/screen/framebuffer_memory.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <utility>

#include "platform/screen/framebuffer.h"

namespace vesto {
namespace {

using Source = FramebufferMemory::Source;

std::span<const std::uint8_t> pixelsOf(const FramebufferMemory& memory) {
  return {memory.pixels(), FramebufferMemory::kPixelCount};
}
std::span<const std::uint64_t> countersOf(const FramebufferMemory& memory) {
  return {memory.cellChanges(), FramebufferMemory::kCellCount};
}
bool allZero(auto values) {
  return std::all_of(values.begin(), values.end(), [](auto value) { return value == 0; });
}

struct SourceCase {
  const char* name;
  Source source;
};
const SourceCase kSources[] = {{"heap", Source::Heap}, {"mapped ahead", Source::MappedAhead}};

TEST(FramebufferMemory, StartsAllZeroWithPixelsAndCountersApart) {
  for (const SourceCase& c : kSources) {
    SCOPED_TRACE(c.name);
    FramebufferMemory memory(c.source);
    EXPECT_EQ(memory.mapped(), c.source == Source::MappedAhead);
    EXPECT_TRUE(allZero(pixelsOf(memory)));
    EXPECT_TRUE(allZero(countersOf(memory)));
    std::fill_n(memory.pixels(), FramebufferMemory::kPixelCount, std::uint8_t{0xFF});
    EXPECT_TRUE(allZero(countersOf(memory))) << "pixels written over the counters";
    std::fill_n(memory.cellChanges(), FramebufferMemory::kCellCount, ~std::uint64_t{0});
    EXPECT_EQ(std::count(pixelsOf(memory).begin(), pixelsOf(memory).end(), 0xFF),
              static_cast<long>(FramebufferMemory::kPixelCount))
        << "counters written over the pixels";
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(memory.cellChanges()) % alignof(std::uint64_t), 0U);
  }
}

TEST(FramebufferMemory, ACopyIsOnTheHeapWithThePixelsAndNoCounters) {
  for (const SourceCase& c : kSources) {
    SCOPED_TRACE(c.name);
    FramebufferMemory original(c.source);
    original.pixels()[0] = 1;
    original.pixels()[FramebufferMemory::kPixelCount - 1] = 15;
    original.cellChanges()[7] = 42;
    const FramebufferMemory copy(original);
    EXPECT_FALSE(copy.mapped());
    EXPECT_NE(copy.pixels(), original.pixels());
    EXPECT_TRUE(std::equal(pixelsOf(copy).begin(), pixelsOf(copy).end(), pixelsOf(original).begin()));
    EXPECT_TRUE(allZero(countersOf(copy)));
  }
}

TEST(FramebufferMemory, AMoveTradesWholeBlocks) {
  FramebufferMemory mapped(Source::MappedAhead);
  FramebufferMemory heap(Source::Heap);
  mapped.pixels()[5] = 3;
  heap.pixels()[5] = 9;
  const std::uint8_t* mapped_pixels = mapped.pixels();
  heap = std::move(mapped);
  EXPECT_EQ(heap.pixels(), mapped_pixels);
  EXPECT_TRUE(heap.mapped());
  EXPECT_EQ(heap.pixels()[5], 3);
  EXPECT_FALSE(mapped.mapped());  // NOLINT(bugprone-use-after-move): it holds the other block
  EXPECT_EQ(mapped.pixels()[5], 9);
  const FramebufferMemory moved(std::move(heap));
  EXPECT_EQ(moved.pixels(), mapped_pixels);
  EXPECT_TRUE(moved.mapped());
}

// In a child process: every mapping the process may have is taken, so that a mapping of its own
// cannot be made, with room left on the heap, dirty from an earlier block.
TEST(FramebufferMemory, AMappingThatCannotBeHadComesFromTheHeap) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs mappings of its own to go on";
#else
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The heap keeps what is freed, and large blocks come from it too, never a mapping.
    ::mallopt(M_MMAP_THRESHOLD, 64 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
    constexpr std::size_t kEarlierBytes = 1 << 20;
    void* earlier = std::malloc(kEarlierBytes);
    if (earlier == nullptr) ::_exit(4);
    std::memset(earlier, 0xAB, kEarlierBytes);
    std::free(earlier);
    // Single pages of alternate protections, which never merge into one mapping.
    const long page = ::sysconf(_SC_PAGESIZE);
    for (int index = 0;; ++index) {
      void* taken = ::mmap(nullptr, static_cast<std::size_t>(page),
                           index % 2 == 0 ? PROT_READ : PROT_NONE,
                           MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (taken == MAP_FAILED) break;
    }
    try {
      const FramebufferMemory memory(Source::MappedAhead);
      const bool zeroed = allZero(pixelsOf(memory)) && allZero(countersOf(memory));
      ::_exit(memory.mapped() ? 1 : zeroed ? 0 : 2);
    } catch (...) {
      ::_exit(3);
    }
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended on signal " << WTERMSIG(status);
  const int outcome = WEXITSTATUS(status);
  EXPECT_NE(outcome, 1) << "mapped, though no mapping could be made";
  EXPECT_NE(outcome, 2) << "the memory from the heap was not all zero";
  EXPECT_NE(outcome, 3) << "no memory, though the heap had room";
  EXPECT_NE(outcome, 4) << "the heap had no room to begin with";
  EXPECT_EQ(outcome, 0);
#endif
}

// A framebuffer on either memory draws and compares the same, and a copy of the mapped screen,
// or an assignment between the two, keeps its pixels.
TEST(FramebufferMemory, AFramebufferOnEitherHoldsTheSamePixels) {
  Framebuffer mapped(Source::MappedAhead);
  Framebuffer heap;
  for (Framebuffer* pixels : {&mapped, &heap}) {
    pixels->fill(1);
    pixels->set(639, 199, 14);
    pixels->writer({0, 0, 7, 0}).fillRow(0, 0, 7, 4);
  }
  EXPECT_TRUE(mapped == heap);
  const Framebuffer copy = mapped;
  EXPECT_TRUE(copy == heap);
  Framebuffer target;
  target = std::move(mapped);
  EXPECT_TRUE(target == heap);
  mapped = copy;
  EXPECT_TRUE(mapped == heap);
  Framebuffer moved_into(std::move(heap));
  heap = copy;  // moved from, it holds no block until it is assigned one
  EXPECT_TRUE(heap == moved_into);
  EXPECT_EQ(heap.at(639, 199), 14);
}

}  // namespace
}  // namespace vesto
