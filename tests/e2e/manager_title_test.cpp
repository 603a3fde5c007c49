// The manager's start-up seen on the real vestoadm: the opening picture, the blue floods, the
// framed title screen with its centred title, the saved emblem image the menu shows, and the
// Exit service.
#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <utility>

#include "platform/screen/font.h"
#include "tests/e2e/manager_harness.h"

namespace vesto::manager_e2e {
namespace {

class ManagerTitle : public ManagerRun {
 protected:
  // A table in place, so no setup runs; the run ends at the first prompt for lack of keys.
  Framebuffer titleScreen() {
    writeTable("ABC      ");
    const RunResult run = this->run("");
    EXPECT_EQ(run.exit_status, kExitInputExhausted) << run.errors;
    return finalPixels();
  }
};

struct Box {
  int left, top, right, bottom;
  bool contains(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};

// The boundary fill as the facility defines it, done independently here: every pixel 4-connected
// to the seed through pixels not of the boundary colour takes the colour.
void boundaryFill(Framebuffer& pixels, int x, int y, std::uint8_t boundary, std::uint8_t colour) {
  std::vector<bool> seen(static_cast<std::size_t>(Framebuffer::kWidth * Framebuffer::kHeight));
  std::deque<std::pair<int, int>> todo{{x, y}};
  while (!todo.empty()) {
    const auto [px, py] = todo.front();
    todo.pop_front();
    if (!Framebuffer::contains(px, py)) continue;
    const auto index = static_cast<std::size_t>(py * Framebuffer::kWidth + px);
    if (seen[index] || pixels.at(px, py) == boundary) continue;
    seen[index] = true;
    pixels.set(px, py, colour);
    todo.insert(todo.end(), {{px + 1, py}, {px - 1, py}, {px, py + 1}, {px, py - 1}});
  }
}

TEST_F(ManagerTitle, TitleStandsInColumns23To59OfRow4AsWhiteLettersOnMagenta) {
  const Framebuffer screen = titleScreen();
  const std::string title = kTitleText;
  ASSERT_EQ(title.size(), 37u);
  for (int index = 0; index < 37; ++index) {
    const int column = 23 + index;
    const int left = (column - 1) * 8, top = 3 * 8;
    const Glyph& glyph = glyphFor(static_cast<std::uint8_t>(title[static_cast<std::size_t>(index)]));
    for (int row = 0; row < 8; ++row) {
      for (int bit = 0; bit < 8; ++bit) {
        const bool ink = (glyph[static_cast<std::size_t>(row)] >> (7 - bit)) & 1;
        const int colour = screen.at(left + bit, top + row);
        if (ink) {
          EXPECT_EQ(colour, 15) << "'" << title[static_cast<std::size_t>(index)] << "' at column "
                                << column << ", pixel row " << row << ":\n"
                                << paletteRows(screen, left, top, left + 7, top + 7);
        } else {
          // The bar's fill stops only at white: a counter that the letter shuts in stays black.
          EXPECT_TRUE(colour == 5 || colour == 0)
              << "column " << column << ":\n" << paletteRows(screen, left, top, left + 7, top + 7);
        }
      }
    }
  }
  // Black is left only where white shuts it in: no black pixel touches the magenta.
  for (int y = 22; y <= 32; ++y) {
    for (int x = 23; x <= 617; ++x) {
      if (screen.at(x, y) != 0) continue;
      for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
        EXPECT_NE(screen.at(x + dx, y + dy), 5) << "black at (" << x << "," << y << ") is open to the bar";
      }
    }
  }
  EXPECT_EQ(paletteRows(screen, 168, 24, 175, 24), "55555555\n") << "column 22 is bar";
  EXPECT_EQ(paletteRows(screen, 472, 24, 479, 24), "55555555\n") << "column 60 is bar";
  EXPECT_EQ(paletteRows(screen, 20, 21, 24, 23), "e1fff\ne1f55\ne1f55\n") << "the bar's white edge";
}

TEST_F(ManagerTitle, InsideTheFrameIsPlainBlueWhereTheMenuDrawsNothing) {
  const Framebuffer screen = titleScreen();
  // What the menu draws over the title screen, and the title bar.
  const Box drawn_later[] = {
      {22, 21, 618, 33},    // title bar
      {32, 56, 135, 63},    // "NOW PASSWORDS"
      {30, 64, 137, 64},    // its underline
      {32, 72, 127, 159},   // slot labels and slots
      {225, 70, 383, 81},   // services title box and its text cells
      {230, 86, 375, 130},  // services box
      {450, 75, 517, 147},  // the saved emblem image
      {100, 159, 500, 169}, // prompt bar
  };
  int wrong = 0;
  for (int y = 21; y <= 169; ++y) {
    for (int x = 21; x <= 619; ++x) {
      bool covered = false;
      for (const Box& box : drawn_later) covered = covered || box.contains(x, y);
      if (covered || screen.at(x, y) == 1) continue;
      if (++wrong <= 5) {
        ADD_FAILURE() << "(" << x << "," << y << ") is colour " << int{screen.at(x, y)}
                      << ", not blue; row " << y << " from x=" << x - 4 << ": "
                      << testing::paletteDigits(screen, y, std::max(0, x - 4), 16);
      }
    }
  }
  EXPECT_EQ(wrong, 0) << "pixels inside the frame that are not blue";
  // Where both emblems stood, in full.
  EXPECT_EQ(paletteRows(screen, 182, 100, 197, 100), "1111111111111111\n");
  EXPECT_EQ(paletteRows(screen, 400, 100, 415, 100), "1111111111111111\n");
  // The frame, three pixels thick, and the white margin.
  EXPECT_EQ(paletteRows(screen, 16, 100, 23, 100), "ffeee111\n");
  EXPECT_EQ(paletteRows(screen, 617, 100, 624, 100), "111eeeff\n");
  EXPECT_EQ(paletteRows(screen, 21, 16, 21, 23), "f\nf\ne\ne\ne\n1\n1\n1\n");
  EXPECT_EQ(paletteRows(screen, 600, 168, 600, 175), "1\n1\ne\ne\ne\nf\nf\nf\n");
  EXPECT_EQ(screen.at(0, 0), 15);
  EXPECT_EQ(screen.at(639, 199), 15);
}

// Depends on the real emblem: the image must be the emblem rectangle of the opening picture after
// the first flood, whatever the emblem draws, and hold what the emblem's description says stays.
TEST_F(ManagerTitle, SavedEmblemImageIsTheFloodedEmblemPutAt450By75) {
  const Framebuffer screen = titleScreen();
  const std::vector<Framebuffer> shown = frames();
  ASSERT_GE(shown.size(), 2u);
  Framebuffer opening = shown.front();  // the opening picture stands during the first pause
  EXPECT_EQ(opening.at(105, 55), 13) << "the opening picture shows the light-magenta plate";
  boundaryFill(opening, 105, 55, 8, 1);

  Framebuffer expected = screen;
  for (int y = 0; y <= 141 - 69; ++y) {
    for (int x = 0; x <= 249 - 182; ++x) expected.set(450 + x, 75 + y, opening.at(182 + x, 69 + y));
  }
  EXPECT_EQ(testing::pixelDifference(expected, screen), "")
      << "expected image:\n" << paletteRows(expected, 450, 75, 517, 147)
      << "shown:\n" << paletteRows(screen, 450, 75, 517, 147);

  // What the emblem holds after the flood: the dark-grey bodies, the black they enclose and the
  // brown lines inside them; all else is blue.
  std::set<int> colours;
  for (int y = 75; y <= 147; ++y) {
    for (int x = 450; x <= 517; ++x) colours.insert(screen.at(x, y));
  }
  EXPECT_EQ(colours, (std::set<int>{0, 1, 6, 8}));
  const auto image = [&](int emblem_x, int emblem_y) {
    return int{screen.at(450 + emblem_x - 182, 75 + emblem_y - 69)};
  };
  EXPECT_EQ(image(182, 69), 1) << "the corners of the rectangle lie outside the emblem";
  EXPECT_EQ(image(249, 141), 1);
  EXPECT_EQ(image(194, 120), 1) << "the black outline around the bodies is flooded";
  EXPECT_EQ(image(195, 100), 8) << "the manager's lines at y = 100 leave the body's edge grey";
  EXPECT_EQ(image(235, 100), 8);
  EXPECT_EQ(image(200, 100), 6);
  EXPECT_EQ(image(230, 100), 6);
  EXPECT_EQ(image(215, 112), 0) << "the keyhole stays black";
  EXPECT_EQ(image(216, 90), 0);
  EXPECT_EQ(image(215, 135), 8);
  EXPECT_EQ(image(215, 75), 8);
}

TEST_F(ManagerTitle, OpeningPictureStandsOnceBeforeTheTitleScreen) {
  titleScreen();
  const std::vector<Framebuffer> shown = frames();
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ(shown[0].at(105, 55), 13) << "first the opening picture";
  EXPECT_EQ(shown[0].at(5, 5), 0);
  EXPECT_EQ(shown[1].at(5, 5), 15) << "then the title screen, nothing between";
  EXPECT_EQ(shown[1].at(105, 55), 1);
}

class ManagerExit : public ManagerRun, public ::testing::WithParamInterface<const char*> {};

TEST_P(ManagerExit, EndsWithStatusZeroInTheStartModeAndLeavesTheTable) {
  writeTable("ABC      XYZ      ");
  const RunResult run = this->run(GetParam());
  EXPECT_EQ(run.exit_status, 0) << run.errors;
  EXPECT_EQ(run.output, "") << "no bell";
  EXPECT_EQ(run.errors, "");
  const TextScreen text = finalText();
  EXPECT_TRUE(text.blank()) << "the start mode's empty character screen:\n" << text.dump();
  EXPECT_EQ(finalPixels().at(0, 0), 0);
  EXPECT_EQ(table(), "ABC      XYZ      ");
}

INSTANTIATE_TEST_SUITE_P(CapitalAndSmall, ManagerExit, ::testing::Values("E", "e"),
                         [](const auto& key) { return std::string(key.param) == "E" ? "E" : "e"; });

}  // namespace
}  // namespace vesto::manager_e2e
