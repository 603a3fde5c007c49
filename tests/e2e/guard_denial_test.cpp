// The denial after the third refused entry, end to end: the frames of the flashing line (red,
// then yellow, three times), the bells, and the restart with the start mode back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/guard_run.h"

namespace vesto::guard_test {
namespace {

using testing::coloursIn;

constexpr const char* kDenialLine = "        ACCESS DENIED:  INVALID PASSWORD       ";
constexpr PixelRect kDenialCells{17 * 8, 176, 64 * 8 - 1, 183};  // row 23, columns 18-64

class GuardDenial : public GuardRun {};

TEST_F(GuardDenial, LineFlashesRedAndYellowThreeTimesWithThreeBellsAndTheMachineRestarts) {
  writeTable(record("ABC"));
  const RunResult result = runProgram(withFrames(request("X\rY\rZ\r")));
  EXPECT_EQ(result.exit_status, 19) << result.errors;
  EXPECT_EQ(result.output, kDenialBells) << "three refusals, then one bell after each pass";

  const std::vector<Framebuffer> pictures = frames();
  ASSERT_GE(pictures.size(), 8u);
  // The last seven frames: the six halves of the three passes, then the start mode.
  const std::size_t first = pictures.size() - 7;
  const char* expected_colours[] = {"04", "0e", "04", "0e", "04", "0e"};
  for (std::size_t half = 0; half < 6; ++half) {
    SCOPED_TRACE("frame " + std::to_string(first + half + 1));
    const Framebuffer& frame = pictures[first + half];
    EXPECT_EQ(testing::textAt(describeScreen(frame), 23, 17, 49),
              std::string(" ") + kDenialLine + " ");
    EXPECT_EQ(coloursIn(frame, kDenialCells), expected_colours[half]);
    EXPECT_EQ(frame.at(195, 100), 6) << "the opening picture stays behind the line";
  }
  const std::string before_denial = describeScreen(pictures[first - 1]);
  EXPECT_EQ(testing::textAt(before_denial, 23, 18, 47),
            "WARNING: INVALID PASSWORD { 1 attempt(s) left }");
  EXPECT_EQ(coloursIn(pictures.back(), {0, 0, 639, 199}), "0") << "the start mode, empty";
}

TEST_F(GuardDenial, ThereIsNoFourthAttemptAndNoKeyIsReadAfterTheThird) {
  writeTable(record("ABC"));
  const RunResult result = run("X\rY\rZ\rABC\r\x03");
  EXPECT_EQ(result.exit_status, 19) << result.errors;
  EXPECT_EQ(result.output, kDenialBells) << "no refusal of the interrupt key during the denial";
}

}  // namespace
}  // namespace vesto::guard_test
