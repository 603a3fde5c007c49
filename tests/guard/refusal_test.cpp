// The warning after a refused entry, drawn in this process on the guard's opening picture: its
// texts, columns and colours for each number of attempts left, the bell and the emptied cells.
#include "guard/refusal.h"

#include <gtest/gtest.h>

#include <string>

#include "common/emblem.h"
#include "common/screen.h"
#include "tests/platform/screen/painter_test_support.h"
#include "tests/support/in_process_facility.h"
#include "tests/support/screen_reading.h"

namespace vesto {
namespace {

using testing::captureScreen;
using testing::coloursIn;
using testing::differingBounds;
using testing::screenText;
using testing::textAt;

constexpr PixelRect kRow23{0, 22 * 8, 639, 23 * 8 - 1};
constexpr PixelRect kWarningCells{17 * 8, 22 * 8, 43 * 8 - 1, 23 * 8 - 1};   // columns 18-43
constexpr PixelRect kAttemptsCells{43 * 8, 22 * 8, 64 * 8 - 1, 23 * 8 - 1};  // columns 44-64

class Refusal : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::useFacilityInThisProcess(); }

  static Framebuffer openingPicture() {
    setVideoMode(kGraphicsMode);
    drawEmblem(EmblemFor::Guard);
    drawPasswordPanel();
    return captureScreen();
  }
};

TEST_F(Refusal, WarningAndAttemptsLeftFillRowTwentyThreeFromColumnEighteen) {
  for (const int left : {2, 1, 0}) {
    SCOPED_TRACE(std::to_string(left) + " left");
    const Framebuffer opening = openingPicture();
    setColor(10);
    for (int cell = 1; cell <= 3; ++cell) fillEntryCell(cell);
    ::testing::internal::CaptureStdout();
    showRefusal(left);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\a");

    const Framebuffer screen = captureScreen();
    const std::string expected =
        " WARNING: INVALID PASSWORD { " + std::to_string(left) + " attempt(s) left } ";
    EXPECT_EQ(textAt(screenText(screen), 23, 17, 49), expected);
    EXPECT_EQ(coloursIn(screen, kWarningCells), "0c");
    EXPECT_EQ(coloursIn(screen, kAttemptsCells), "02");
    // The cells are empty again and nothing but row 23 differs from the opening picture.
    const auto changed = differingBounds(opening, screen);
    ASSERT_TRUE(changed.has_value());
    EXPECT_TRUE(kRow23.contains(changed->left, changed->top) &&
                kRow23.contains(changed->right, changed->bottom))
        << "changed (" << changed->left << "," << changed->top << ")-(" << changed->right << ","
        << changed->bottom << ")";
  }
}

}  // namespace
}  // namespace vesto
