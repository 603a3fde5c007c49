// The manager's title screen as a terminal shows it: the title in its magenta bar is text, every
// letter of it, on every kind of terminal, though the bar's flood left the letters' counters
// black.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/screen.h"
#include "manager/startup.h"
#include "tests/platform/terminal/terminal_variants.h"
#include "tests/support/in_process_facility.h"
#include "tests/support/model_terminal.h"

namespace vesto {
namespace {

using terminal_test::kTerminalVariants;

TEST(TitleScreenInATerminal, TheTitleReadsAsTextInWhiteOnMagenta) {
  testing::useFacilityInThisProcess();
  const SavedImage emblem = drawTitleScreen(std::unique_ptr<char[]>(new char[kTitleBufferSize]));
  const Framebuffer screen = testing::captureScreen();
  const std::string title = " V E S T O   I N S T A L L A T I O N ";
  for (const auto& variant : kTerminalVariants) {
    const CellGrid cells = testing::terminalCells(screen, variant.traits);
    std::string shown;
    for (int column = 22; column < 22 + static_cast<int>(title.size()); ++column) {
      const TermCell& cell = cells[cellIndexOf(3, column)];
      shown += cell.symbol < 0x80 ? static_cast<char>(cell.symbol) : '?';
      const TermCell expected =
          cell.symbol == U' ' ? TermCell{U' ', 5, 5} : TermCell{cell.symbol, 15, 5};
      EXPECT_EQ(testing::describeCell(cell), testing::describeCell(expected))
          << variant.name << ", column " << column + 1;
    }
    EXPECT_EQ(shown, title) << variant.name;
  }
}

}  // namespace
}  // namespace vesto
