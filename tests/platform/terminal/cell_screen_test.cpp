// The graphics screen presented as it is drawn: after every primitive the bytes CellScreen sends
// are those of a full match of every cell, on every kind of terminal, so that neither the fast
// renderer nor the skipped presents of an unchanged framebuffer ever leave a change unshown; and
// the cases where the same generation must still be written.
#include "platform/terminal/cell_screen.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/screen/framebuffer.h"
#include "platform/screen/painter.h"
#include "platform/screen/text_output.h"
#include "platform/screen/text_screen.h"
#include "tests/platform/terminal/terminal_variants.h"

namespace vesto {
namespace {

using terminal_test::kTerminalVariants;

std::string visible(const std::string& bytes) {
  std::string text;
  for (char byte : bytes) {
    if (byte == '\x1b') {
      text += "\\e";
    } else {
      text += byte;
    }
  }
  return text;
}

CellGrid fullMatch(const Framebuffer& pixels, const TerminalTraits& traits) {
  CellGrid grid;
  for (int row = 0; row < kTextRows; ++row) {
    for (int column = 0; column < kTextColumns; ++column) {
      grid[cellIndexOf(row, column)] = renderPixelCell(pixels, row, column, traits);
    }
  }
  return grid;
}

// Everything that draws into the graphics screen, as the facility holds it.
struct Drawing {
  Framebuffer pixels;
  Painter painter{pixels};
  GraphicsCells cells{pixels};
  TextOutput text{cells, [] {}};
};

struct Step {
  const char* what;
  std::function<void(Drawing&)> draw;
};

// Each step changes what at least one cell shows; one-pixel lines are drawn four deep, as a
// single one is outvoted in its cells.
std::vector<Step> everyPrimitive() {
  return {
      {"filled rectangle",
       [](Drawing& d) {
         d.painter.setColor(1);
         d.painter.drawRectangle(ShapeControl::Filled, 100, 48, 547, 151);
       }},
      {"outline rectangles",
       [](Drawing& d) {
         d.painter.setColor(15);
         for (int inset = 0; inset < 4; ++inset) {
           d.painter.drawRectangle(ShapeControl::Outline, 96 + inset, 40 + inset, 559 - inset,
                                   167 - inset);
         }
       }},
      {"lines",
       [](Drawing& d) {
         d.painter.setColor(10);
         for (int y = 8; y < 12; ++y) {
           d.painter.moveTo(0, y);
           d.painter.lineTo(63, y);
         }
       }},
      {"pixels",
       [](Drawing& d) {
         d.painter.setColor(13);
         for (int y = 0; y < 8; ++y) {
           for (int x = 0; x < 8; ++x) d.painter.setPixel(x, y);
         }
       }},
      {"filled ellipse",
       [](Drawing& d) {
         d.painter.setColor(12);
         d.painter.drawEllipse(ShapeControl::Filled, 300, 60, 400, 120);
       }},
      {"outline ellipses",
       [](Drawing& d) {
         d.painter.setColor(11);
         for (int inset = 0; inset < 4; ++inset) {
           d.painter.drawEllipse(ShapeControl::Outline, 150 + inset, 60 + inset, 250 - inset,
                                 140 - inset);
         }
       }},
      {"flood fill",
       [](Drawing& d) {
         d.painter.setColor(14);
         d.painter.floodFill(120, 60, 15);
       }},
      {"put image, copy",
       [](Drawing& d) {
         std::vector<std::uint8_t> image(
             static_cast<std::size_t>(Painter::imageSize(280, 48, 343, 79)));
         d.painter.getImage(280, 48, 343, 79, image);
         d.painter.putImage(8, 168, image, PutImageAction::Copy);
       }},
      {"put image, and",
       [](Drawing& d) {
         std::vector<std::uint8_t> image(
             static_cast<std::size_t>(Painter::imageSize(0, 0, 31, 15)));
         d.painter.getImage(600, 180, 631, 195, image);  // black
         d.painter.putImage(300, 64, image, PutImageAction::And);
       }},
      {"cleared viewport",
       [](Drawing& d) {
         d.painter.setViewport(400, 48, 463, 95);
         d.painter.clearViewport();
         d.painter.setViewport(0, 0, 639, 199);
       }},
      {"text",
       [](Drawing& d) {
         d.text.setColor(14);
         d.text.setPosition(20, 5);
         d.text.outText("HELLO THERE");
       }},
      {"cleared text window",
       [](Drawing& d) {
         d.text.setWindow(20, 5, 20, 9);
         d.text.clearWindow();
         d.text.setWindow(1, 1, 25, 80);
       }},
      {"console output scrolling the screen",
       [](Drawing& d) {
         d.text.setPosition(25, 1);
         d.text.consoleWrite("one\r\ntwo\r\n");
       }},
      {"shapes cut by a viewport",
       [](Drawing& d) {
         d.painter.setViewport(203, 13, 290, 70);
         d.painter.setColor(9);
         d.painter.drawEllipse(ShapeControl::Filled, -30, -20, 40, 30);
         d.painter.drawRectangle(ShapeControl::Filled, 70, 40, 200, 100);
         d.painter.setColor(2);
         for (int x = 10; x < 14; ++x) {
           d.painter.moveTo(x, -50);
           d.painter.lineTo(x + 30, 120);
         }
         d.painter.setViewport(0, 0, 639, 199);
       }},
      {"whole screen fill", [](Drawing& d) { d.pixels.fill(4); }},
      {"another picture assigned",
       [](Drawing& d) {
         Framebuffer other;
         other.set(5, 5, 9);
         GraphicsCells(other).paintCell(3, 3, 'X', 15);
         d.pixels = other;
       }},
  };
}

TEST(CellScreenPresents, AfterEveryPrimitiveTheBytesOfAFullMatch) {
  for (const auto& variant : kTerminalVariants) {
    Drawing drawing;
    CellScreen presented(variant.traits);
    CellScreen reference(variant.traits);
    std::string ignored;
    presented.update(drawing.pixels, ignored);
    reference.update(fullMatch(drawing.pixels, variant.traits), ignored);
    for (const Step& step : everyPrimitive()) {
      step.draw(drawing);
      std::string fast, full;
      presented.update(drawing.pixels, fast);
      reference.update(fullMatch(drawing.pixels, variant.traits), full);
      ASSERT_FALSE(full.empty()) << step.what << " shows nothing: the step tests nothing";
      EXPECT_EQ(visible(fast), visible(full)) << variant.name << ", after " << step.what;
      std::string again;
      presented.update(drawing.pixels, again);
      EXPECT_EQ(visible(again), "") << variant.name << ", presented again after " << step.what;
    }
  }
}

// What lets a present render only some cells: every pixel a drawing call changes lies in a cell
// the framebuffer counts as changed since.
TEST(CellScreenPresents, EveryPixelAStepChangesLiesInACellMarkedChanged) {
  Drawing drawing;
  for (const Step& step : everyPrimitive()) {
    const Framebuffer before = drawing.pixels;
    const Framebuffer::Generation seen = drawing.pixels.generation();
    step.draw(drawing);
    for (int y = 0; y < Framebuffer::kHeight; ++y) {
      for (int x = 0; x < Framebuffer::kWidth; ++x) {
        if (drawing.pixels.at(x, y) == before.at(x, y)) continue;
        ASSERT_TRUE(drawing.pixels.cellChangedSince(seen, y / kCellSize, x / kCellSize))
            << step.what << " changed (" << x << "," << y << ") in a cell left unmarked";
      }
    }
  }
}

class CellScreenSameGeneration : public ::testing::Test {
 protected:
  void SetUp() override {
    Painter painter(pixels_);
    painter.setColor(12);
    painter.drawRectangle(ShapeControl::Filled, 0, 0, 639, 99);
    GraphicsCells(pixels_).paintCell(20, 10, 'V', 14);
    screen_.update(pixels_, first_);
  }
  CellGrid expected() const { return fullMatch(pixels_, TerminalTraits{}); }

  Framebuffer pixels_;
  CellScreen screen_{TerminalTraits{}};
  std::string first_;
};

TEST_F(CellScreenSameGeneration, IsWrittenWholeAgainAfterAnInvalidate) {
  screen_.invalidate();
  std::string again;
  screen_.update(pixels_, again);
  EXPECT_EQ(visible(again), visible(first_));
}

TEST_F(CellScreenSameGeneration, ReplacesOtherCellsWrittenMeanwhile) {
  CellGrid other;
  other.fill(TermCell{U'x', 2, 0});
  std::string bytes;
  screen_.update(other, bytes);
  bytes.clear();
  screen_.update(pixels_, bytes);
  EXPECT_FALSE(bytes.empty());
  EXPECT_TRUE(screen_.shown() == expected());
}

TEST_F(CellScreenSameGeneration, IsWrittenOverABlankedTerminal) {
  screen_.assumeBlank();
  std::string bytes;
  screen_.update(pixels_, bytes);
  EXPECT_FALSE(bytes.empty());
  EXPECT_TRUE(screen_.shown() == expected());
}

TEST(CellScreenPresents, TwoFramebuffersInTurnEachShowTheirOwnPixels) {
  // One write each, so that their write counts are equal.
  Framebuffer first, second;
  first.fill(1);
  second.fill(2);
  CellScreen screen(TerminalTraits{});
  std::string bytes;
  for (const Framebuffer* pixels : {&first, &second, &first}) {
    screen.update(*pixels, bytes);
    EXPECT_TRUE(screen.shown() == fullMatch(*pixels, TerminalTraits{}))
        << (pixels == &first ? "the first" : "the second");
  }
}

}  // namespace
}  // namespace vesto
