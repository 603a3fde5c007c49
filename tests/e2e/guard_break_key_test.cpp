// The interrupt key at the guard, end to end (the byte 0x03 is Ctrl-C): during the entry, again
// and again, before a warning, and during the key wait of the missing-table notice. Each press
// rings the bell and shows the refusal; the guard goes on where it was.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/guard_run.h"

namespace vesto::guard_test {
namespace {

using testing::coloursIn;
using testing::differingPixels;

constexpr PixelRect kCell2{296, 119, 304, 127};
constexpr PixelRect kCell3{306, 119, 314, 127};

class GuardBreakKey : public GuardRun {
 protected:
  GuardBreakKey() { writeTable(record("ABC")); }
};

TEST_F(GuardBreakKey, DuringTheEntryItRingsShowsTheRefusalAndTheEntryGoesOn) {
  const RunResult pressed = run("AB\x03");
  ASSERT_EQ(pressed.exit_status, 120) << pressed.errors;
  EXPECT_EQ(pressed.output, "\a");
  EXPECT_EQ(textAt(4, 24, 31), std::string(" ") + kBreakKeyMessage + " ");
  Framebuffer screen = screenPixels();
  EXPECT_EQ(coloursIn(screen, kBreakKeyMessageCells), "0a");
  EXPECT_EQ(coloursIn(screen, kCell2), "a") << "cells 1 and 2 stay lit";
  EXPECT_EQ(coloursIn(screen, kCell3), "0");

  ASSERT_EQ(run("AB\x03" "C").exit_status, 120);
  EXPECT_EQ(coloursIn(screenPixels(), kCell3), "a") << "the next letter lights cell 3";

  const RunResult let_in = run("AB\x03" "C\r");
  EXPECT_EQ(let_in.exit_status, 0) << "the entry was not disturbed: " << let_in.errors;
  EXPECT_EQ(let_in.output, "\a");
}

TEST_F(GuardBreakKey, EveryPressRingsAndWritesTheSameMessageInTheSamePlace) {
  ASSERT_EQ(run("\x03").exit_status, 120);
  const Framebuffer once = screenPixels();
  const RunResult again = run("\x03\x03\x03\x03");
  ASSERT_EQ(again.exit_status, 120) << again.errors;
  EXPECT_EQ(again.output, "\a\a\a\a");
  EXPECT_EQ(differingPixels(once, screenPixels()), 0);
}

TEST_F(GuardBreakKey, MessageStaysWhenALaterRefusalShowsItsWarning) {
  ASSERT_EQ(run("\x03X\r").exit_status, 120);
  EXPECT_EQ(textAt(4, 25, 29), kBreakKeyMessage);
  EXPECT_EQ(textAt(23, 18, 47), "WARNING: INVALID PASSWORD { 2 attempt(s) left }");
}

TEST_F(GuardBreakKey, DuringTheNoticeTheWaitGoesOnUntilAnotherKey) {
  fs::remove(tablePath());
  const RunResult result = run("\x03x");
  EXPECT_EQ(result.exit_status, 0) << result.errors;
  EXPECT_EQ(result.output, "\a");
  // Row 4 held the notice's first line; the message is written over its middle.
  std::string row_4 = "The enviornment does not contain the VESTO Password Table!";
  row_4.replace(24, 29, kBreakKeyMessage);
  row_4.resize(80, ' ');
  EXPECT_EQ(lineAt(4), row_4);
  EXPECT_EQ(textAt(14, 1, 12), "HIT ANY KEY.");
  EXPECT_EQ(coloursIn(screenPixels(), kBreakKeyMessageCells), "0a");

  EXPECT_EQ(run("\x03").exit_status, 120) << "the interrupt key alone does not end the wait";
}

}  // namespace
}  // namespace vesto::guard_test
