// The framebuffer's generation: every write gives a new one, reading never does, and no two
// framebuffers share one, so a display may skip a frame whose generation it has shown already.
#include "platform/framebuffer.h"

#include <gtest/gtest.h>

namespace vesto {
namespace {

TEST(FramebufferGeneration, EveryWriteGivesANewOneEvenOfTheSameColour) {
  Framebuffer pixels;
  const Framebuffer other;
  struct Write {
    const char* what;
    void (*write)(Framebuffer&, const Framebuffer&);
  };
  const Write writes[] = {
      {"a writer", [](Framebuffer& target, const Framebuffer&) { target.writer().set(3, 4, 9); }},
      {"a writer that writes nothing", [](Framebuffer& target, const Framebuffer&) { target.writer(); }},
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

}  // namespace
}  // namespace vesto
