// The opening picture as a terminal shows it: every line of it that the terminal can draw is
// there (the plate's white edge, the panel's yellow frame), and the row of entry cells reads as
// eight boxes, lit or not, one by one; on every terminal that draws eighth blocks. And its bytes:
// no cell written in a form a font can leave gaps in, no sequence a terminal is not known to play.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/emblem.h"
#include "common/screen.h"
#include "platform/terminal/cell_screen.h"
#include "tests/platform/terminal/terminal_variants.h"
#include "tests/support/box_sides.h"
#include "tests/support/in_process_facility.h"
#include "tests/support/model_terminal.h"

namespace vesto {
namespace {

using terminal_test::kTerminalVariants;

// The colours along a row of the picture, one letter a run: "6.0.6" for brown, black, brown.
std::string runsAlong(const Framebuffer& picture, int y, int left, int right) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string runs;
  for (int x = left; x <= right; ++x) {
    const char colour = kDigits[picture.at(x, y) & 0x0F];
    if (runs.empty() || runs.back() != colour) {
      if (!runs.empty()) runs += '.';
      runs += colour;
    }
  }
  return runs;
}

class OpeningPictureInATerminal : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::useFacilityInThisProcess(); }
  void SetUp() override {
    setVideoMode(kGraphicsMode);
    drawEmblem(EmblemFor::Guard);
    drawPasswordPanel();
  }
};

TEST_F(OpeningPictureInATerminal, TheEntryCellsAreEightBoxesLitOneByOne) {
  // The boxes' row, y 120 - 127: a cell row of its own, crossed by the boxes' nine sides.
  constexpr int kMiddle = 123, kLeft = 272, kRight = 375;
  for (int lit = 0; lit <= 8; ++lit) {
    if (lit > 0) {
      setColor(10);
      fillEntryCell(lit);
    }
    const Framebuffer screen = testing::captureScreen();
    for (const auto& variant : kTerminalVariants) {
      if (variant.traits.linux_console) continue;  // its font has no eighths to draw a side with
      const std::string runs =
          runsAlong(testing::pictureOf(testing::terminalCells(screen, variant.traits)), kMiddle,
                    kLeft, kRight);
      // The panel's yellow side, then the boxes between nine brown sides, each lit (green) or
      // dark, with no green beyond them, and the panel's yellow side again.
      const std::vector<std::string> parts = testing::partsBetweenSides(runs, '6');
      ASSERT_EQ(parts.size(), 10U) << variant.name << ", " << lit << " lit: " << runs;
      EXPECT_NE(parts.front().find('e'), std::string::npos) << variant.name << ": " << runs;
      EXPECT_NE(parts.back().find('e'), std::string::npos) << variant.name << ": " << runs;
      std::string expected, shown;
      for (std::size_t box = 1; box <= 8; ++box) {
        expected += box <= static_cast<std::size_t>(lit) ? 'a' : '0';
        shown += parts[box].find('a') != std::string::npos ? 'a' : '0';
      }
      EXPECT_EQ(shown, expected) << variant.name << ", " << lit << " lit: " << runs;
    }
  }
}

TEST_F(OpeningPictureInATerminal, ThePlatesEdgeAndThePanelsFrameAreDrawn) {
  const Framebuffer picture =
      testing::pictureOf(testing::terminalCells(testing::captureScreen(), TerminalTraits{}));
  struct Case {
    int y;
    int left, right;
    const char* expected;
    const char* what;
  };
  const Case cases[] = {
      {100, 80, 120, "0.f.d", "the plate's left edge: black, white, magenta"},
      {100, 530, 560, "d.f.0", "its right edge"},
      {75, 260, 290, "d.0.e.0",
       "the panel's left side: magenta, the black it stands on, yellow through its cell's middle, "
       "black"},
      {75, 360, 390, "0.e.d", "its right side"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(runsAlong(picture, c.y, c.left, c.right), c.expected) << c.what;
  // Down a column the same: the plate's top and bottom edges, the panel's top.
  std::string down;
  for (int y = 40; y <= 160; ++y) {
    static constexpr char kDigits[] = "0123456789abcdef";
    const char colour = kDigits[picture.at(320, y) & 0x0F];
    if (down.empty() || down.back() != colour)
      down += down.empty() ? std::string(1, colour) : std::string(".") + colour;
  }
  EXPECT_EQ(down.substr(0, 9), "0.f.d.e.0")
      << "black, the plate's white edge, magenta, the panel's yellow top";
  EXPECT_EQ(down.substr(down.size() - 5), "d.f.0") << "at the bottom the plate's white edge";
}

// The bytes of the first frame and of each entry cell lit after it, on a terminal of `traits`.
std::vector<std::string> framesOf(const TerminalTraits& traits) {
  CellScreen screen(traits);
  std::vector<std::string> frames;
  for (int lit = 0; lit <= 8; ++lit) {
    if (lit > 0) {
      setColor(10);
      fillEntryCell(lit);
    }
    std::string bytes;
    screen.update(testing::captureScreen(), bytes);
    frames.push_back(std::move(bytes));
  }
  return frames;
}

// Each entry cell lit, then put out again, after the first frame: the cells the screen keeps
// (rendered again only where pixels changed, and around them) are every time those a fresh render
// of the whole picture gives, and the bytes sent turn the terminal's cells into them.
TEST_F(OpeningPictureInATerminal, AfterEachEntryCellLitTheCellsAreAFreshRenderOfThePicture) {
  for (const auto& variant : kTerminalVariants) {
    setVideoMode(kGraphicsMode);
    drawEmblem(EmblemFor::Guard);
    drawPasswordPanel();
    CellScreen screen(variant.traits);
    testing::ModelTerminal terminal(80, 25, variant.traits);
    std::string bytes;
    screen.update(testing::captureScreen(), bytes);
    terminal.play(bytes);
    for (int step = 1; step <= 16; ++step) {
      const int box = step <= 8 ? step : 17 - step;  // 1 to 8 lit, then 8 to 1 put out
      setColor(step <= 8 ? 10 : 0);
      fillEntryCell(box);
      const Framebuffer picture = testing::captureScreen();
      bytes.clear();
      screen.update(picture, bytes);
      terminal.play(bytes);
      const CellGrid fresh = testing::terminalCells(picture, variant.traits);
      for (std::size_t index = 0; index < kCellCount; ++index) {
        const int row = static_cast<int>(index) / kTextColumns;
        const int column = static_cast<int>(index) % kTextColumns;
        ASSERT_EQ(screen.shown()[index], fresh[index])
            << variant.name << ", step " << step << ", cell " << row << "," << column;
        ASSERT_TRUE(testing::sameLook(terminal.at(row, column), fresh[index]))
            << variant.name << ", step " << step << ", cell " << row << "," << column << ": "
            << testing::describeCell(terminal.at(row, column));
      }
    }
    EXPECT_EQ(terminal.problems(), std::vector<std::string>{}) << variant.name;
  }
}

// The first frame inside tmux, where REP repeats only ASCII, stays within 2 000 bytes in 16
// colours and 3 000 in 24-bit colour, and shows every cell of the picture.
TEST_F(OpeningPictureInATerminal, TheFirstFrameInTmuxStaysWithinItsBytes) {
  const TerminalSequences tmux = sequencesOf(FrontTerminal::Tmux);
  struct Case {
    TerminalTraits traits;
    std::size_t most_bytes;
    const char* what;
  };
  const Case cases[] = {
      {{.sequences = tmux}, 2000, "16 colours"},
      {{.colours = ColourDepth::TrueColour, .sequences = tmux}, 3000, "24-bit colour"},
  };
  const Framebuffer picture = testing::captureScreen();
  for (const Case& c : cases) {
    CellScreen screen(c.traits);
    std::string bytes;
    screen.update(picture, bytes);
    EXPECT_LE(bytes.size(), c.most_bytes) << c.what;
    testing::ModelTerminal terminal(80, 25, c.traits);
    terminal.play(bytes);
    EXPECT_EQ(terminal.problems(), std::vector<std::string>{}) << c.what;
    const CellGrid fresh = testing::terminalCells(picture, c.traits);
    for (std::size_t index = 0; index < kCellCount; ++index) {
      const int row = static_cast<int>(index) / kTextColumns;
      const int column = static_cast<int>(index) % kTextColumns;
      EXPECT_TRUE(testing::sameLook(terminal.at(row, column), fresh[index]))
          << c.what << ", cell " << row << "," << column;
    }
  }
}

// A cell of one colour is a blank on it, never a full block (on another background or not), and
// no symbol that covers seven eighths of a cell stands where its complement can: a font whose
// blocks stop short of the cell's edges would stripe the plate and the panel.
TEST_F(OpeningPictureInATerminal, NoCellIsWrittenInAFormAFontLeavesGapsIn) {
  const std::string_view exposed[] = {"\u2588", "\u2587", "\u2589"};
  for (const auto& variant : kTerminalVariants) {
    // The console's bright colours cannot be backgrounds: a full block is their only form.
    if (variant.traits.linux_console) continue;
    const std::vector<std::string> frames = framesOf(variant.traits);
    for (std::size_t lit = 0; lit < frames.size(); ++lit) {
      for (std::string_view symbol : exposed) {
        EXPECT_EQ(frames[lit].find(symbol), std::string::npos)
            << variant.name << ", " << lit << " lit: " << symbol;
      }
    }
  }
}

// A terminal not known gets cursor moves, SGR colours and characters, and the clear of the whole
// screen: none of the sequences that save bytes.
TEST_F(OpeningPictureInATerminal, ThePlainestStreamUsesNoneOfTheSequencesThatSaveBytes) {
  struct Sequence {
    std::string_view bytes;
    const char* name;
  };
  const Sequence optional[] = {{"\x1b" "D", "IND"}, {"\x1b" "M", "RI"}, {"\b", "a backspace"},
                               {"\x1b[?2026", "synchronized output"}};
  // Of the CSI sequences only these finals: CUP, CUU, CUD, CUF, CUB, CHA, SGR, and ED 2.
  const std::string_view plain_finals = "HABCDGmJ";
  const std::vector<std::string> frames = framesOf({});
  for (std::size_t lit = 0; lit < frames.size(); ++lit) {
    const std::string& bytes = frames[lit];
    for (const Sequence& sequence : optional) {
      EXPECT_EQ(bytes.find(sequence.bytes), std::string::npos) << lit << " lit: " << sequence.name;
    }
    for (std::size_t at = bytes.find("\x1b["); at != std::string::npos; at = bytes.find("\x1b[", at + 1)) {
      std::size_t end = at + 2;
      while (end < bytes.size() && ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';')) {
        ++end;
      }
      ASSERT_LT(end, bytes.size());
      const std::string sequence = bytes.substr(at + 1, end - at);
      EXPECT_NE(plain_finals.find(bytes[end]), std::string_view::npos)
          << lit << " lit: ESC" << sequence << " (ECH, EL, REP or another)";
      if (bytes[end] == 'J') {
        EXPECT_EQ(sequence, "[2J") << lit << " lit";
      }
    }
    testing::ModelTerminal terminal(80, 25, {});
    terminal.play(bytes);
    EXPECT_EQ(terminal.problems(), std::vector<std::string>{}) << lit << " lit";
  }
}

}  // namespace
}  // namespace vesto
