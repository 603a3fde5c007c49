// Presents as a person sees them: the bytes CellScreen sends, played on a model terminal, show
// after every primitive exactly the cells a full match of every pixel cell gives, on every kind
// of terminal and wherever the cells stand on it, and nothing outside them; blanks are erased
// only where the terminal erases to the colour wanted, characters repeated only where it repeats
// them; and the cases where the same generation must still be written.
#include "platform/terminal/cell_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/screen/framebuffer.h"
#include "platform/screen/painter.h"
#include "platform/screen/text_output.h"
#include "platform/screen/text_screen.h"
#include "platform/terminal/cell_encoder.h"
#include "tests/platform/terminal/terminal_variants.h"
#include "tests/support/model_terminal.h"

namespace vesto {
namespace {

using terminal_test::kTerminalVariants;

const TerminalTraits kXterm{.sequences = terminal_test::kXtermSequences};
using testing::ModelTerminal;

std::string visible(const std::string& bytes) {
  std::string text;
  for (char byte : bytes) {
    if (byte == '\x1b') {
      text += "\\e";
    } else if (byte == '\r') {
      text += "\\r";
    } else if (byte == '\n') {
      text += "\\n";
    } else if (byte == '\b') {
      text += "\\b";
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

// Where the model terminal differs from the cells wanted at `placement`, or shows anything but
// its own blank outside them; "" when it shows exactly them.
std::string differences(const ModelTerminal& terminal, const CellGrid& wanted,
                        const CellPlacement& placement) {
  std::string found;
  int count = 0;
  auto note = [&](int row, int column, const TermCell& want, const TermCell& got) {
    if (++count > 5) return;
    found += "  terminal row " + std::to_string(row) + " column " + std::to_string(column) + ": wanted " +
             testing::describeCell(want) + ", shown " + testing::describeCell(got) + "\n";
  };
  for (int row = 0; row < terminal.rows(); ++row) {
    for (int column = 0; column < terminal.columns(); ++column) {
      const int cell_row = row - placement.top, cell_column = column - placement.left;
      const bool inside = cell_row >= 0 && cell_row < kTextRows && cell_column >= 0 &&
                          cell_column < kTextColumns;
      const TermCell want = inside ? wanted[cellIndexOf(cell_row, cell_column)] : TermCell{};
      if (!testing::sameLook(terminal.at(row, column), want)) note(row, column, want, terminal.at(row, column));
    }
  }
  for (const std::string& problem : terminal.problems()) found += "  " + problem + "\n";
  if (count > 5) found += "  and " + std::to_string(count - 5) + " more cells\n";
  return found;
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

// The terminals the cells are shown on: exactly their size, larger with the cells in the middle,
// and of a size nobody could read (the cells then take it to be theirs).
struct Stage {
  const char* name;
  int columns, rows;
  CellPlacement placement;
};
constexpr Stage kStages[] = {
    {"80 x 25", 80, 25, {0, 0, 25, 80}},
    {"centred on 101 x 30", 101, 30, {2, 10, 30, 101}},
    {"of unknown size", 80, 25, {0, 0, 0, 0}},
};

TEST(CellScreenPresents, AfterEveryPrimitiveTheTerminalShowsTheFullMatch) {
  for (const auto& variant : kTerminalVariants) {
    for (const Stage& stage : kStages) {
      const std::string where = std::string(variant.name) + ", " + stage.name;
      Drawing drawing;
      CellScreen presented(variant.traits);
      CellScreen reference(variant.traits);
      presented.place(stage.placement);
      reference.place(stage.placement);
      ModelTerminal terminal(stage.columns, stage.rows, variant.traits);
      std::string bytes, ignored;
      presented.update(drawing.pixels, bytes);
      reference.update(fullMatch(drawing.pixels, variant.traits), ignored);
      terminal.play(bytes);
      EXPECT_EQ(differences(terminal, fullMatch(drawing.pixels, variant.traits), stage.placement), "")
          << where << ", the first frame";
      for (const Step& step : everyPrimitive()) {
        step.draw(drawing);
        const CellGrid wanted = fullMatch(drawing.pixels, variant.traits);
        std::string fast, full;
        presented.update(drawing.pixels, fast);
        reference.update(wanted, full);
        ASSERT_FALSE(full.empty()) << step.what << " shows nothing: the step tests nothing";
        EXPECT_EQ(visible(fast), visible(full)) << where << ", after " << step.what;
        terminal.play(fast);
        EXPECT_EQ(differences(terminal, wanted, stage.placement), "") << where << ", after " << step.what;
        std::string again;
        presented.update(drawing.pixels, again);
        EXPECT_EQ(visible(again), "") << where << ", presented again after " << step.what;
      }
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
  CellGrid expected() const { return fullMatch(pixels_, kXterm); }

  Framebuffer pixels_;
  CellScreen screen_{kXterm};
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
  CellScreen screen(kXterm);
  std::string bytes;
  for (const Framebuffer* pixels : {&first, &second, &first}) {
    screen.update(*pixels, bytes);
    EXPECT_TRUE(screen.shown() == fullMatch(*pixels, kXterm))
        << (pixels == &first ? "the first" : "the second");
  }
}

// A run of cells that hand a yellow line down to the black cells under them (brown boxes above
// the line, a gap between them): a pixel drawn under one end of the run, or taken away again,
// decides for the whole run whether its line moves, so every cell of the run and under it is
// rendered again, however far from the pixel; a first frame renders the run alike.
TEST(CellScreenPresents, APixelUnderOneEndOfALineHandedDownDecidesForItsWholeRun) {
  constexpr int kRow = 5, kFirst = 10, kLast = 19;
  Framebuffer pixels;
  pixels.fill(0);
  for (int column = kFirst; column <= kLast; ++column) {
    for (int x = 0; x < 8; ++x) {
      for (int y = 0; y < 4; ++y) pixels.set(column * 8 + x, kRow * 8 + y, x < 6 ? 6 : 0);
      pixels.set(column * 8 + x, kRow * 8 + 4, 14);
    }
  }
  CellScreen screen(kXterm);
  std::string bytes;
  screen.update(pixels, bytes);
  ASSERT_TRUE(screen.shown() == fullMatch(pixels, kXterm));
  const CellGrid handed = screen.shown();
  for (const std::uint8_t colour : {std::uint8_t{1}, std::uint8_t{0}}) {
    pixels.set(kLast * 8 + 3, (kRow + 1) * 8 + 5, colour);
    screen.update(pixels, bytes);
    const CellGrid expected = fullMatch(pixels, kXterm);
    for (std::size_t index = 0; index < kCellCount; ++index) {
      ASSERT_EQ(screen.shown()[index], expected[index])
          << "pixel in colour " << int{colour} << ", cell " << index / kTextColumns << ","
          << index % kTextColumns;
    }
    // The far end of the run is drawn otherwise while the pixel stands under the other end.
    EXPECT_EQ(expected[cellIndexOf(kRow, kFirst)] == handed[cellIndexOf(kRow, kFirst)],
              colour == 0);
    // And a first frame of the same pixels, rendered whole, shows the same.
    CellScreen fresh(kXterm);
    fresh.update(pixels, bytes);
    EXPECT_TRUE(fresh.shown() == expected) << "a first frame, pixel in colour " << int{colour};
  }
}

TEST(CellPlacement, TheCellsStandInTheMiddleOfALargerTerminal) {
  struct Case {
    int columns, rows;
    CellPlacement placement;
  };
  const Case cases[] = {
      {80, 25, {0, 0, 25, 80}},      {160, 50, {12, 40, 50, 160}}, {101, 30, {2, 10, 30, 101}},
      {81, 26, {0, 0, 26, 81}},      {70, 20, {0, 0, 20, 70}},     {0, 0, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(centredOn(c.columns, c.rows), c.placement) << c.columns << " x " << c.rows;
  }
}

CellGrid filledGrid(const TermCell& cell) {
  CellGrid grid;
  grid.fill(cell);
  return grid;
}
constexpr TermCell kBlack{U' ', 0, 0};

class CellScreenBytes : public ::testing::Test {
 protected:
  // The bytes of an update after the first, full one.
  std::string change(const CellGrid& before, const CellGrid& after) {
    std::string ignored;
    screen_.update(before, ignored);
    std::string bytes;
    screen_.update(after, bytes);
    return visible(bytes);
  }
  CellScreen screen_{kXterm};
};

TEST_F(CellScreenBytes, TheFirstUpdateClearsInTheCommonestBlankAndWritesTheRest) {
  CellGrid grid = filledGrid(kBlack);
  grid[cellIndexOf(5, 10)] = {U'A', 15, 0};
  std::string bytes;
  screen_.update(grid, bytes);
  EXPECT_EQ(visible(bytes), "\\e[0;40m\\e[2J\\e[6;11H\\e[97mA");
}

TEST_F(CellScreenBytes, WhereTheTerminalErasesInItsOwnColoursBlanksAreWritten) {
  CellScreen screen(
      {.sequences = {.erase_cells = true, .repeats = Repeats::Any, .index_rows = true}});
  std::string bytes;
  screen.update(filledGrid(kBlack), bytes);
  EXPECT_EQ(visible(bytes.substr(0, 26)), "\\e[0m\\e[2J\\e[H\\e[40m \\e[79b\\e[2H");
  EXPECT_EQ(bytes.find("X"), std::string::npos) << "no cells erased: " << visible(bytes);
  EXPECT_EQ(bytes.find("K"), std::string::npos) << "no line erased: " << visible(bytes);
}

TEST_F(CellScreenBytes, NothingChangedSendsNothing) { EXPECT_EQ(change(filledGrid(kBlack), filledGrid(kBlack)), ""); }

TEST_F(CellScreenBytes, OneChangedCellIsOneCursorMoveAndTheCell) {
  CellGrid after = filledGrid(kBlack);
  after[cellIndexOf(5, 10)] = {U'A', 15, 0};
  EXPECT_EQ(change(filledGrid(kBlack), after), "\\e[6;11H\\e[97mA");
}

TEST_F(CellScreenBytes, AShortGapIsRewrittenALongOneJumpedByTheShortestMove) {
  CellGrid after = filledGrid(kBlack);
  after[cellIndexOf(0, 2)] = {U'A', 15, 0};
  after[cellIndexOf(0, 5)] = {U'B', 15, 0};
  after[cellIndexOf(0, 60)] = {U'C', 15, 0};
  after[cellIndexOf(1, 60)] = {U'D', 15, 0};
  EXPECT_EQ(change(filledGrid(kBlack), after), "\\e[1;3H\\e[97mA  B\\e[61GC\\eD\\bD");
}

TEST_F(CellScreenBytes, ColoursAreSentOnlyWhenTheyChange) {
  CellGrid after = filledGrid(kBlack);
  after[cellIndexOf(24, 0)] = {U'\u2580', 1, 4};
  after[cellIndexOf(24, 1)] = {U'\u2580', 1, 4};
  after[cellIndexOf(24, 2)] = {U' ', 4, 4};
  after[cellIndexOf(24, 3)] = {U'x', 1, 0};
  EXPECT_EQ(change(filledGrid(kBlack), after), "\\e[25H\\e[34;41m\u2580\u2580 \\e[40mx");
}

TEST_F(CellScreenBytes, ABlockSymbolIsWrittenAsItsComplementWhereThatNeedsNoColourChange) {
  CellGrid after = filledGrid(kBlack);
  after[cellIndexOf(3, 0)] = {U' ', 1, 1};
  after[cellIndexOf(3, 1)] = {U'\u2584', 1, 4};  // blue below, red above: as red above blue
  EXPECT_EQ(change(filledGrid(kBlack), after), "\\e[4H\\e[44m \\e[31m\u2580");
}

TEST_F(CellScreenBytes, ChangedBlanksAreErasedWhereThatIsShorter) {
  CellGrid before = filledGrid(kBlack);
  for (int column = 0; column < kTextColumns; ++column) before[cellIndexOf(5, column)] = {U'x', 15, 0};
  for (int column = 20; column < 40; ++column) before[cellIndexOf(6, column)] = {U'y', 15, 0};
  before[cellIndexOf(6, 50)] = {U'z', 15, 0};
  before[cellIndexOf(7, 50)] = {U'z', 15, 0};
  CellGrid after = filledGrid(kBlack);
  after[cellIndexOf(6, 50)] = {U'Q', 15, 0};
  // A whole row to its end, twenty blanks and then a character, a blank alone.
  EXPECT_EQ(change(before, after), "\\e[6H\\e[K\\e[7;21H\\e[20X\\e[51GQ\\eD\\b ");
}

TEST_F(CellScreenBytes, ABlankIsNeverAFullBlockEvenWhereThatWouldSaveAColourChange) {
  CellGrid after = filledGrid(kBlack);
  // Three quarters below have no complement: between two of them a blank of their foreground
  // could be that colour's full block, which a font may draw short of the cell's edges.
  after[cellIndexOf(2, 0)] = {U'\u2586', 1, 4};
  after[cellIndexOf(2, 1)] = {U' ', 1, 1};
  after[cellIndexOf(2, 2)] = {U'\u2586', 1, 4};
  EXPECT_EQ(change(filledGrid(kBlack), after), "\\e[3H\\e[34;41m\u2586\\e[44m \\e[41m\u2586");
}

// No way of writing a row's changed cells one after another, each run of equal cells in one of
// its forms, is shorter than what the screen sends; and the terminal then shows them. Rows of
// seeded random cells, whose forms pull the colours in force each their own way.
TEST(CellScreenRowPath, NoWayOfWritingTheRowInItsFormsIsShorter) {
  const TermCell kinds[] = {{U'\u2580', 1, 4}, {U'\u2584', 1, 4}, {U' ', 1, 1},  {U' ', 4, 4},
                            {U'A', 14, 1},      {U'\u258C', 4, 1}, {U'\u2596', 14, 5},
                            {U'\u2598', 5, 14}, {U'x', 14, 0}};
  const TerminalTraits variants[] = {
      kXterm, {.sequences = sequencesOf(FrontTerminal::Tmux)},
      {.colours = ColourDepth::TrueColour, .sequences = terminal_test::kXtermSequences}};
  constexpr int kRow = 3, kFirst = 10, kCells = 7;
  for (const TerminalTraits& traits : variants) {
    std::mt19937 random(20261225);
    for (int trial = 0; trial < 150; ++trial) {
      CellGrid after = filledGrid(kBlack);
      for (int at = 0; at < kCells; ++at) {
        after[cellIndexOf(kRow, kFirst + at)] = kinds[random() % std::size(kinds)];
      }
      CellScreen screen(traits);
      std::string ignored, bytes;
      screen.update(filledGrid(kBlack), ignored);
      screen.update(after, bytes);
      ModelTerminal terminal(80, 25, traits);
      terminal.play(ignored + bytes);
      ASSERT_EQ(differences(terminal, after, {0, 0, 25, 80}), "") << visible(bytes);

      // The runs of equal cells, and every choice of a form for each.
      std::vector<std::pair<TermCell, int>> runs;
      for (int at = 0; at < kCells; ++at) {
        const TermCell& cell = after[cellIndexOf(kRow, kFirst + at)];
        if (!runs.empty() && runs.back().first == cell) {
          ++runs.back().second;
        } else {
          runs.push_back({cell, 1});
        }
      }
      CellEncoder cleared(traits);
      cleared.eraseScreen(ignored, 0);
      std::size_t shortest = SIZE_MAX;
      for (int choice = 0; choice < 1 << runs.size(); ++choice) {
        CellEncoder encoder = cleared;
        std::string way;
        encoder.moveTo(way, kRow, kFirst);
        bool possible = true;
        for (std::size_t run = 0; run < runs.size() && possible; ++run) {
          CellEncoder::Form forms[CellEncoder::kMostForms];
          const int count = encoder.alikeForms(runs[run].first, forms);
          const int form = (choice >> run) & 1;
          possible = form < count;
          if (possible) encoder.putForm(way, forms[form], runs[run].second);
        }
        if (possible) shortest = std::min(shortest, way.size());
      }
      EXPECT_LE(bytes.size(), shortest) << visible(bytes);
    }
  }
}

TEST(CellScreenErasing, ALineIsErasedToItsEndOnlyWhereTheCellsReachTheTerminalsEdge) {
  CellScreen screen(kXterm);
  screen.place(centredOn(101, 30));
  CellGrid before = filledGrid(kBlack);
  for (int column = 0; column < kTextColumns; ++column) before[cellIndexOf(5, column)] = {U'x', 15, 0};
  std::string ignored, bytes;
  screen.update(before, ignored);
  screen.update(filledGrid(kBlack), bytes);
  // From the bottom row, where the first update ended.
  EXPECT_EQ(visible(bytes), "\\e[19A\\e[80X");
}

TEST(CellScreenRepeats, TheSameCellAgainIsRepeatedWhereTheTerminalRepeatsIt) {
  struct Case {
    Repeats repeats;
    char32_t symbol;
    const char* expected;
  };
  const Case cases[] = {
      {Repeats::Any, U'\u2580', "\u2580\\e[19b"},
      {Repeats::AsciiOnly, U'\u2580', nullptr},
      {Repeats::AsciiOnly, U'x', "x\\e[19b"},
      {Repeats::None, U'x', nullptr},
  };
  for (const Case& c : cases) {
    CellScreen screen({.sequences = {.repeats = c.repeats}});
    CellGrid after = filledGrid(kBlack);
    for (int column = 10; column < 30; ++column) after[cellIndexOf(2, column)] = {c.symbol, 14, 0};
    std::string ignored, bytes;
    screen.update(filledGrid(kBlack), ignored);
    screen.update(after, bytes);
    const std::string written = visible(bytes).substr(std::string("\\e[3;11H\\e[93m").size());
    if (c.expected != nullptr) {
      EXPECT_EQ(written, c.expected) << static_cast<int>(c.repeats);
    } else {
      EXPECT_EQ(bytes.find('b'), std::string::npos) << visible(bytes);
    }
  }
}

// A frame's sides, each a column of one cell between cells of other colours, would cost colour
// changes on every row written row by row: whichever way the frame is written (the sides first,
// or colour by colour), each side's colours are sent once, and the terminal shows the frame.
TEST(CellScreenLines, TheSidesOfAFrameCostTheirColoursOnce) {
  CellGrid grid = filledGrid(kBlack);
  for (int row = 4; row < 20; ++row) {
    grid[cellIndexOf(row, 10)] = {U'\u258A', 0, 15};  // black, a white edge at its right
    for (int column = 11; column < 60; ++column) grid[cellIndexOf(row, column)] = {U' ', 13, 13};
    grid[cellIndexOf(row, 60)] = {U'\u258A', 13, 15};
    grid[cellIndexOf(row, 20 + row)] = {U'\u2584', 14, 13};
  }
  for (const auto& variant : kTerminalVariants) {
    if (variant.traits.linux_console) continue;  // its backgrounds cannot be white
    CellScreen screen(variant.traits);
    std::string bytes;
    screen.update(grid, bytes);
    ModelTerminal terminal(80, 25, variant.traits);
    terminal.play(bytes);
    EXPECT_EQ(differences(terminal, grid, {0, 0, 25, 80}), "") << variant.name;
    const bool true_colour = variant.traits.colours == ColourDepth::TrueColour;
    const std::string white = true_colour ? "48;2;255;255;255" : "107";
    std::size_t white_backgrounds = 0;
    for (std::size_t at = bytes.find(white); at != std::string::npos;
         at = bytes.find(white, at + 1)) {
      ++white_backgrounds;
    }
    EXPECT_LE(white_backgrounds, 2U) << variant.name << ": " << visible(bytes).substr(0, 300);
  }
}

// In 24-bit colour a colour change is long: a frame of many cells is written colour by colour.
TEST(CellScreenByColours, ManyCellsOfFewColourPairsAreWrittenAPairAtATime) {
  constexpr TerminalTraits kTrueColour{.colours = ColourDepth::TrueColour};
  CellGrid grid = filledGrid(kBlack);
  for (int row = 4; row < 20; ++row) {
    for (int column = 10; column < 70; column += 2) {
      grid[cellIndexOf(row, column)] = {U'\u2584', 13, 15};
      grid[cellIndexOf(row, column + 1)] = {U'\u2596', 14, 1};
    }
  }
  CellScreen screen(kTrueColour);
  std::string bytes;
  screen.update(grid, bytes);
  std::size_t colour_changes = 0;
  for (std::size_t at = bytes.find("\x1b[38;2"); at != std::string::npos; at = bytes.find("\x1b[38;2", at + 1)) {
    ++colour_changes;
  }
  EXPECT_LE(colour_changes, 2U) << "one change for each pair of colours: " << visible(bytes).substr(0, 400);
  ModelTerminal terminal(80, 25, kTrueColour);
  terminal.play(bytes);
  EXPECT_EQ(differences(terminal, grid, {0, 0, 25, 80}), "");
}

// Where the font draws the symbols, over their cells' sides, what a terminal shows depends on
// which cells share a print and on the cell the terminal draws again under its cursor: no symbol
// shares a print with a character beside it, and every write that changes a cell leaves the
// cursor on the terminal's last cell.
TEST(CellScreenFontSymbols, EachSymbolIsPrintedApartAndTheCursorLeftOnTheLastCell) {
  const TerminalTraits kFontXterm{.font_blocks = true, .sequences = terminal_test::kXtermSequences};
  const TerminalTraits kNotKnown{.font_blocks = true};
  CellGrid frame = filledGrid(kBlack);
  for (int row = 4; row < 20; ++row) {
    frame[cellIndexOf(row, 10)] = {U'\u258A', 0, 15};
    for (int column = 11; column < 60; ++column) frame[cellIndexOf(row, column)] = {U' ', 13, 13};
    frame[cellIndexOf(row, 60)] = {U'\u258A', 13, 15};
  }
  for (int column = 20; column < 40; ++column) frame[cellIndexOf(2, column)] = {U'\u2582', 14, 1};
  const char* word = "NEW PASSWORDS";
  for (int at = 0; word[at] != 0; ++at) frame[cellIndexOf(22, 30 + at)] = {char32_t(word[at]), 15, 1};
  CellGrid lit = frame;
  lit[cellIndexOf(8, 12)] = {U'\u2584', 14, 13};
  lit[cellIndexOf(8, 13)] = {U'\u2584', 14, 13};

  struct Case {
    TerminalTraits traits;
    CellPlacement placement;
    const char* what;
  };
  const Case cases[] = {
      {kFontXterm, {}, "xterm, the cells filling the terminal"},
      {kFontXterm, centredOn(120, 40), "xterm, the cells in the middle of a larger terminal"},
      {kNotKnown, {}, "a terminal not known, the cells filling it"},
      {kNotKnown, centredOn(120, 40), "a terminal not known, the cells in its middle"},
  };
  for (const Case& c : cases) {
    CellScreen screen(c.traits);
    screen.place(c.placement);
    const int rows = c.placement.terminal_rows > 0 ? c.placement.terminal_rows : kTextRows;
    const int columns = c.placement.terminal_columns > 0 ? c.placement.terminal_columns : kTextColumns;
    ModelTerminal terminal(columns, rows, c.traits);
    for (const CellGrid* wanted : {&frame, &lit}) {
      std::string bytes;
      screen.update(*wanted, bytes);
      terminal.play(bytes);
      EXPECT_EQ(differences(terminal, *wanted, c.placement), "") << c.what;
      EXPECT_EQ(terminal.cursorRow(), rows - 1) << c.what;
      EXPECT_EQ(terminal.cursorColumn(), columns - 1) << c.what;
      // The model terminal takes a symbol that shares a print with its neighbour as a problem.
      EXPECT_TRUE(terminal.problems().empty()) << c.what << ": " << terminal.problems().front();
    }
    // Nothing changed, the cursor's place not known: nothing is sent, not even the cursor.
    screen.forgetTerminalState();
    std::string again;
    screen.update(lit, again);
    EXPECT_EQ(visible(again), "") << c.what;
  }
}

}  // namespace
}  // namespace vesto
