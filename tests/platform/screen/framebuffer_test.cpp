// The framebuffer's generation: every write gives a new one, reading never does, and no two
// framebuffers share one, so a display may skip a frame whose generation it has shown already;
// and the cells each write counts as changed, so that it may render only those again.
#include "platform/screen/framebuffer.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace vesto {
namespace {

TEST(FramebufferGeneration, EveryWriteGivesANewOneEvenOfTheSameColour) {
  Framebuffer pixels;
  const Framebuffer other;
  struct Write {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing. Each gets both
    // framebuffers, though only the assignments use the source.
    void (*write)(Framebuffer&, const Framebuffer&);
  };
  // The order of the rows matters, since they all run on the same framebuffer: the second fill
  // finds colour 2 already everywhere, and the second assignment finds the source's pixels already
  // in place.
  const Write writes[] = {
      {"a writer", [](Framebuffer& target, const Framebuffer&) { target.writer({3, 4, 3, 4}).set(3, 4, 9); }},
      {"a writer that writes nothing",
       [](Framebuffer& target, const Framebuffer&) { target.writer({3, 4, 3, 4}); }},
      {"a writer for an area off the screen",
       [](Framebuffer& target, const Framebuffer&) { target.writer({-9, -9, -1, -1}); }},
      {"set", [](Framebuffer& target, const Framebuffer&) { target.set(3, 4, 9); }},
      {"set to the colour already there",
       [](Framebuffer& target, const Framebuffer&) { target.set(3, 4, target.at(3, 4)); }},
      {"fill", [](Framebuffer& target, const Framebuffer&) { target.fill(2); }},
      {"fill with the colour already there",
       [](Framebuffer& target, const Framebuffer&) { target.fill(2); }},
      {"assignment", [](Framebuffer& target, const Framebuffer& from) { target = from; }},
      {"assignment of equal pixels",
       [](Framebuffer& target, const Framebuffer& from) { target = from; }},
  };
  for (const Write& write : writes) {
    // Taken again for each row, so a write is compared with the state just before it and not with
    // the start of the test.
    const Framebuffer::Generation before = pixels.generation();
    write.write(pixels, other);
    EXPECT_NE(pixels.generation(), before) << write.what;
  }
}

TEST(FramebufferGeneration, ReadingKeepsIt) {
  Framebuffer pixels;
  pixels.set(1, 1, 5);
  const Framebuffer::Generation before = pixels.generation();
  EXPECT_EQ(pixels.at(1, 1), 5);
  // Pixels lie row by row, so column 1 of row 1 is at 1 * kWidth + 1.
  EXPECT_EQ(pixels.pixels()[Framebuffer::kWidth + 1], 5);
  const Framebuffer copy = pixels;
  EXPECT_TRUE(copy == pixels);
  Framebuffer target;
  target = pixels;
  EXPECT_EQ(pixels.generation(), before) << "being copied or compared is no write";
}

TEST(FramebufferGeneration, NoTwoFramebuffersShareOne) {
  // As many writes each, different pixels: only which framebuffer it is tells them apart.
  Framebuffer first, second;
  first.set(0, 0, 1);
  second.set(0, 0, 2);
  EXPECT_NE(first.generation(), second.generation());
  // A copy and its source, each written once more with different colours.
  Framebuffer copy = first;
  copy.set(0, 0, 3);
  first.set(0, 0, 4);
  EXPECT_NE(copy.generation(), first.generation());
}

using Cells = std::vector<std::pair<int, int>>;  // (row, column), 0-based

// The cells that are marked changed since `seen`.
Cells changedCells(const Framebuffer& pixels, const Framebuffer::Generation& seen) {
  // Filled row by row, then by column. Vectors compare in order, so expected lists must be written
  // in that order too.
  Cells cells;
  for (int row = 0; row < Framebuffer::kCellRows; ++row) {
    for (int column = 0; column < Framebuffer::kCellColumns; ++column) {
      if (pixels.cellChangedSince(seen, row, column)) cells.emplace_back(row, column);
    }
  }
  return cells;
}

TEST(FramebufferCells, AWriterMarksTheCellsItsAreaTouchesOnTheScreen) {
  struct Case {
    const char* name;
    // Left, top, right, bottom in pixels, both ends included: {16, 8, 23, 15} is exactly one cell
    // of 8 by 8, and a right edge below the left one, as in 30 to 29, is an empty area.
    PixelRect area;
    Cells marked;
  };
  // Dividing by 8 gives the cell: pixel x 9, y 17 is column 1, row 2, listed as {2, 1}. Areas are
  // cut to the screen first, so 636 to 700 across and 196 to 300 down leave only column 79 of row
  // 24.
  const Case cases[] = {
      {"one pixel", {9, 17, 9, 17}, {{2, 1}}},
      {"the corners of four cells", {7, 7, 8, 8}, {{0, 0}, {0, 1}, {1, 0}, {1, 1}}},
      {"a whole cell and no more", {16, 8, 23, 15}, {{1, 2}}},
      {"over the bottom right corner", {636, 196, 700, 300}, {{24, 79}}},
      {"over the top left corner", {-50, -50, 0, 8}, {{0, 0}, {1, 0}}},
      {"empty", {30, 30, 29, 30}, {}},
      {"off the screen", {640, 0, 700, 10}, {}},
  };
  for (const Case& c : cases) {
    Framebuffer pixels;
    const Framebuffer::Generation seen = pixels.generation();
    // No pixel is written: asking for the writer is what marks the cells, from its area alone.
    pixels.writer(c.area);
    EXPECT_EQ(changedCells(pixels, seen), c.marked) << c.name;
  }
}

TEST(FramebufferCells, ACellCountsAsChangedOnlySinceTheGenerationBeforeItsWrite) {
  Framebuffer pixels;
  pixels.set(0, 0, 1);
  const Framebuffer::Generation after_first = pixels.generation();
  // 100 / 8 is 12, hence cell {12, 12}. Cell {0, 0} was written before the generation was taken,
  // so it must not be reported.
  pixels.set(100, 100, 2);
  EXPECT_EQ(changedCells(pixels, after_first), (Cells{{12, 12}}));
  EXPECT_TRUE(changedCells(pixels, pixels.generation()).empty());
}

TEST(FramebufferCells, FillAssignmentAndAnotherFramebufferCountAsEveryCell) {
  // Comparing counts is enough, because changedCells visits each cell once.
  const std::size_t every_cell = Framebuffer::kCellRows * Framebuffer::kCellColumns;
  Framebuffer pixels;
  Framebuffer::Generation seen = pixels.generation();
  pixels.fill(3);
  EXPECT_EQ(changedCells(pixels, seen).size(), every_cell) << "fill";
  // Needed before the next check: against the older generation the cells marked by fill would
  // still count, and the assignment would pass without marking anything.
  seen = pixels.generation();
  pixels = Framebuffer();
  EXPECT_EQ(changedCells(pixels, seen).size(), every_cell) << "assignment";
  const Framebuffer copy = pixels;
  // The pixels are equal, yet every cell counts as changed, because a generation taken from
  // another framebuffer says nothing about this one's cells.
  EXPECT_EQ(changedCells(copy, pixels.generation()).size(), every_cell)
      << "a copy, seen through its source's generation";
}

}  // namespace
}  // namespace vesto
