// Writes the pictures of docs/terminal.md: the guard's opening picture as the exact screen and as
// its terminal cells drawn ideally (each cell's character in its exact shape), side by side, at a
// cell size of a real terminal, with no box lit and with three lit.
//   terminal_pictures FOLDER [WIDTHxHEIGHT]     (the cell size in pixels; 8x16 unless given)
#include <cstdio>
#include <string>

#include "common/emblem.h"
#include "common/screen.h"
#include "tests/support/ideal_rendering.h"
#include "tests/support/in_process_facility.h"
#include "tests/support/model_terminal.h"

namespace {

using vesto::testing::CellSize;

bool writePictures(const std::string& folder, const std::string& name, int lit, CellSize size) {
  vesto::setVideoMode(vesto::kGraphicsMode);
  vesto::drawEmblem(vesto::EmblemFor::Guard);
  vesto::drawPasswordPanel();
  vesto::setColor(10);
  for (int box = 1; box <= lit; ++box) vesto::fillEntryCell(box);
  const vesto::Framebuffer screen = vesto::testing::captureScreen();
  const auto exact = vesto::testing::scaledScreen(screen, size);
  const auto cells = vesto::testing::idealRendering(
      vesto::testing::terminalCells(screen, vesto::TerminalTraits{}), size);
  const bool written =
      vesto::testing::writeIndexedPng(folder + "/" + name + "-exact.png", exact) &&
      vesto::testing::writeIndexedPng(folder + "/" + name + "-cells.png", cells);
  if (!written) std::perror((folder + "/" + name).c_str());
  return written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: terminal_pictures FOLDER [WIDTHxHEIGHT]\n");
    return 2;
  }
  CellSize size{8, 16};
  if (argc == 3 && (std::sscanf(argv[2], "%dx%d", &size.width, &size.height) != 2 ||
                    size.width < 1 || size.height < 1 || size.width > 64 || size.height > 64)) {
    std::fprintf(stderr, "terminal_pictures: a cell size is WIDTHxHEIGHT, 1 to 64 pixels\n");
    return 2;
  }
  vesto::testing::useFacilityInThisProcess();
  const std::string folder = argv[1];
  return writePictures(folder, "guard-panel", 0, size) && writePictures(folder, "guard-three-lit", 3, size)
             ? 0
             : 1;
}
