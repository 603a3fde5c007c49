// The opening picture drawn through the facility in this process: the plate, the emblem and its
// red-lined copy, the panel with its words and entry cells, the filling of each cell, and the two
// points in which the guard's emblem differs from the manager's.
#include "common/emblem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "common/screen.h"
#include "platform/facility/facility.h"
#include "tests/platform/screen/painter_test_support.h"
#include "tests/support/in_process_facility.h"
#include "tests/support/screen_reading.h"

// While set, every nothrow array allocation fails, as when the emblem's image buffer cannot be
// obtained.
std::atomic<bool> g_refuse_array_allocation{false};

// Replaces the library's nothrow array allocation for the whole test program, and so has to stand
// outside any namespace. The throwing forms are left alone: strings, vectors and GoogleTest can
// still allocate while the flag is set. Memory comes from the ordinary array new, so the usual
// delete[] fits it.
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  if (g_refuse_array_allocation.load()) return nullptr;
  // The function is noexcept: an exception leaving it would end the program, so a failed
  // allocation becomes the null that nothrow callers expect.
  try {
    return ::operator new[](size);
  } catch (...) {
    return nullptr;
  }
}

namespace vesto {
namespace {

using painter_test::samePixels;
using painter_test::showsRows;
using painter_test::untouchedOutside;
using testing::captureScreen;
using testing::coloursIn;
using testing::differingBounds;
using testing::differingPixels;
using testing::screenText;
using testing::textAt;

// Edges are inclusive: the plate covers x 100 to 550, and the emblem is 68 by 73 pixels.
constexpr PixelRect kPlate{100, 50, 550, 150};
constexpr PixelRect kEmblem{182, 69, 249, 141};
// Add this to an emblem x to get the same point in the copy: 182 becomes 400, and 249 becomes 467,
// the right edge of `kCopy`.
constexpr int kCopyShift = 400 - 182;
constexpr PixelRect kCopy{400, 69, 467, 141};

std::string repeated(const std::string& part, int times) {
  std::string whole;
  for (int i = 0; i < times; ++i) whole += part;
  return whole;
}

class OpeningPicture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::useFacilityInThisProcess(); }

  // Sets the mode anew on each call so that two drawings can be compared pixel by pixel. The panel
  // comes after the emblem because it is drawn over the plate, and its viewport stays in force for
  // whatever a test draws next.
  static Framebuffer draw(EmblemFor program) {
    setVideoMode(kGraphicsMode);
    drawEmblem(program);
    drawPasswordPanel();
    return captureScreen();
  }
};

TEST_F(OpeningPicture, PlateIsLightMagentaWithADoubleWhiteEdgeAndNothingOutsideIt) {
  const Framebuffer picture = draw(EmblemFor::Guard);
  // The rows start two pixels outside the corner, at (98,48), one hex digit a pixel: two of black,
  // two of white edge, then the plate's light magenta from (102,52).
  EXPECT_TRUE(showsRows(picture, 98, 48,
                        {"000000",
                         "000000",
                         "00ffff",
                         "00ffff",
                         "00ffdd",
                         "00ffdd"}));
  EXPECT_TRUE(showsRows(picture, 547, 147,
                        {"ddff00",
                         "ddff00",
                         "ffff00",
                         "ffff00",
                         "000000",
                         "000000"}));
  EXPECT_TRUE(untouchedOutside(picture, kPlate, 0));
}

TEST_F(OpeningPicture, EmblemStemHasItsOutlineSlotAndBrownFeet) {
  const Framebuffer picture = draw(EmblemFor::Guard);
  // Across the stem below the keyhole: black outline, dark grey, the black slot, dark grey.
  EXPECT_TRUE(showsRows(picture, 192, 120,
                        {std::string("dd0") + std::string(10, '8') + std::string(21, '0') +
                         std::string(10, '8') + "0dd"}));
  // The stem's last filled row, where the two brown lines end.
  EXPECT_TRUE(showsRows(picture, 192, 140, {std::string("dd06") + std::string(38, '8') + "680dd"}));
  EXPECT_TRUE(showsRows(picture, 192, 141, {std::string("dd") + std::string(43, '0') + "dd"}));
  // Columns 205 and 225 are the outermost of the slot, black in row 120 above but brown here,
  // where the feet have begun.
  EXPECT_EQ(picture.at(205, 125), 6);
  EXPECT_EQ(picture.at(225, 125), 6);
  EXPECT_EQ(picture.at(197, 72), 8);
  EXPECT_EQ(picture.at(233, 72), 8);
  EXPECT_EQ(picture.at(215, 90), 0) << "the keyhole's round part";
}

TEST_F(OpeningPicture, GuardsBrownLinesReachOnePixelFurtherThanTheManagers) {
  const Framebuffer manager = draw(EmblemFor::Manager);
  const Framebuffer guard = draw(EmblemFor::Guard);
  // Along row 100 the guard's left line starts at x 195, right beside the outline, the manager's
  // at 196 behind a grey pixel. On the right they end at 235 and 234.
  EXPECT_TRUE(showsRows(guard, 194, 100, {std::string("0") + std::string(11, '6')}));
  EXPECT_TRUE(showsRows(guard, 225, 100, {std::string(11, '6') + "0"}));
  EXPECT_TRUE(showsRows(manager, 194, 100, {std::string("08") + std::string(10, '6')}));
  EXPECT_TRUE(showsRows(manager, 225, 100, {std::string(10, '6') + "80"}));
  // Nothing else differs: two points of the emblem and the same two of its copy.
  EXPECT_EQ(differingPixels(manager, guard), 4);
  // Brown turns to red in the copy while grey stays grey, so the same two points read 4 for the
  // guard and 8 for the manager.
  EXPECT_EQ(guard.at(195 + kCopyShift, 100), 4);
  EXPECT_EQ(guard.at(235 + kCopyShift, 100), 4);
  EXPECT_EQ(manager.at(195 + kCopyShift, 100), 8);
  EXPECT_EQ(manager.at(235 + kCopyShift, 100), 8);
}

TEST_F(OpeningPicture, CopyDiffersFromTheEmblemOnlyWhereBrownBecameRed) {
  for (const EmblemFor program : {EmblemFor::Manager, EmblemFor::Guard}) {
    const Framebuffer picture = draw(program);
    int brown = 0, red = 0, mismatches = 0;
    for (int y = kEmblem.top; y <= kEmblem.bottom; ++y) {
      for (int x = kEmblem.left; x <= kEmblem.right; ++x) {
        const int original = picture.at(x, y);
        const int copied = picture.at(x + kCopyShift, y);
        brown += original == 6;
        red += copied == 4;
        // The counter rises only on a mismatch, as && stops before it otherwise, and only the
        // first five are reported, so a misplaced copy does not flood the output with thousands of
        // lines.
        if (copied != (original == 6 ? 4 : original) && mismatches++ < 5) {
          ADD_FAILURE() << "copy at (" << x + kCopyShift << "," << y << ") is " << copied
                        << ", emblem at (" << x << "," << y << ") is " << original;
        }
      }
    }
    // Without a lower bound the equality below would also hold for an emblem with no brown at all.
    EXPECT_GT(brown, 40) << "the four brown lines";
    EXPECT_EQ(red, brown);
    EXPECT_EQ(coloursIn(picture, kCopy), "048d");
  }
}

TEST_F(OpeningPicture, CopyIsLeftOutWhenItsBufferCannotBeObtained) {
  const Framebuffer complete = draw(EmblemFor::Guard);
  // Set for this one drawing only and cleared before the checks, so that later drawings and tests
  // get their buffer again.
  g_refuse_array_allocation = true;
  const Framebuffer without_copy = draw(EmblemFor::Guard);
  g_refuse_array_allocation = false;
  EXPECT_EQ(coloursIn(without_copy, kCopy), "d") << "the plate shows where the copy would be";
  const auto differing = differingBounds(complete, without_copy);
  ASSERT_TRUE(differing.has_value());
  // Both corners of the bounding box lie in the copy's rectangle, so every differing pixel does:
  // the missing buffer costs the copy and nothing else.
  EXPECT_TRUE(kCopy.contains(differing->left, differing->top) &&
              kCopy.contains(differing->right, differing->bottom));
}

TEST_F(OpeningPicture, PanelIsBlackWithAYellowFrameInItsViewport) {
  const Framebuffer picture = draw(EmblemFor::Guard);
  // At the left and top one black pixel, x 275 and y 69, lies between the plate and the yellow
  // frame. At the right and bottom the frame is itself the panel's last pixel, x 375 and y 130.
  EXPECT_TRUE(showsRows(picture, 274, 68,
                        {"ddddd",
                         "d0000",
                         "d0eee",
                         "d0e00"}));
  EXPECT_TRUE(showsRows(picture, 373, 129,
                        {"00ed",
                         "eeed",
                         "dddd"}));
  EXPECT_EQ(Facility::instance().painter().viewport(), (PixelRect{275, 69, 375, 130}))
      << "the panel's viewport stays in force";
}

TEST_F(OpeningPicture, EntryCellBoxIsEightBrownCellsOfNineByNinePixels) {
  const Framebuffer picture = draw(EmblemFor::Guard);
  // Eight cells share their sides: 8 * 10 + 1 = 81 brown pixels, from x 285 to 365, with one black
  // pixel shown at each end.
  const std::string edge = std::string("0") + std::string(81, '6') + "0";
  const std::string across_cells = std::string("0") + repeated("6000000000", 8) + "60";
  EXPECT_TRUE(showsRows(picture, 284, 117, {std::string(83, '0'), edge}));
  for (int y = 119; y <= 127; ++y) EXPECT_TRUE(showsRows(picture, 284, y, {across_cells}));
  EXPECT_TRUE(showsRows(picture, 284, 128, {edge, std::string(83, '0')}));
}

TEST_F(OpeningPicture, WordsStandAtTheirTextCellsInTheirColours) {
  const Framebuffer picture = draw(EmblemFor::Guard);
  const std::string text = screenText(picture);
  EXPECT_EQ(textAt(text, 12, 36, 11), " Enter Your");
  EXPECT_EQ(textAt(text, 14, 37, 10), " PASSWORD ");
  // Text cells are 8 by 8 pixels and counted from 1: row 12 covers y 88 to 95, and the E in column
  // 37 starts at x 288. Ten characters reach x 367.
  EXPECT_EQ(coloursIn(picture, {288, 88, 367, 95}), "0e");
  EXPECT_EQ(coloursIn(picture, {296, 104, 359, 111}), "0c");
}

TEST_F(OpeningPicture, FillingACellChangesExactlyItsInteriorAndColourZeroEmptiesItAgain) {
  const Framebuffer empty = draw(EmblemFor::Guard);
  for (int cell = 1; cell <= 8; ++cell) {
    SCOPED_TRACE("cell " + std::to_string(cell));
    // The nine by nine pixels between the brown sides: cell 1 spans x 286 to 294, cell 8 x 356 to
    // 364. A fill one pixel too wide would touch a side and change the bounds or the count of 81.
    const PixelRect interior{10 * cell + 276, 119, 10 * cell + 284, 127};
    setColor(10);
    fillEntryCell(cell);
    const Framebuffer filled = captureScreen();
    EXPECT_EQ(differingBounds(empty, filled), interior);
    EXPECT_EQ(differingPixels(empty, filled), 81);
    EXPECT_EQ(coloursIn(filled, interior), "a");
    // Emptying the cell brings back the picture in `empty`, which therefore serves as the
    // reference for the next cell too.
    setColor(0);
    fillEntryCell(cell);
    EXPECT_TRUE(samePixels(captureScreen(), empty));
  }
  EXPECT_EQ(differingBounds(empty, draw(EmblemFor::Guard)), std::nullopt);
}

TEST_F(OpeningPicture, CellNumbersOutsideTheRowFillNothing) {
  const Framebuffer empty = draw(EmblemFor::Guard);
  setColor(10);
  // 0 and 9 are the nearest numbers outside the row. By the cells' formula they would fall at x
  // 276 to 284 and 366 to 374, over the panel and its frame, so a missing range check would show.
  for (const int cell : {0, 9, -1}) {
    fillEntryCell(cell);
    EXPECT_TRUE(samePixels(captureScreen(), empty)) << "cell " << cell;
  }
}

}  // namespace
}  // namespace vesto
