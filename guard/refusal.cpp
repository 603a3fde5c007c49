// The warning after a refused entry and the denial display after the third.
#include "guard/refusal.h"

#include "common/emblem.h"
#include "common/screen.h"
#include "guard/entry.h"

namespace vesto {
namespace {

constexpr int kMessageRow = 23;
constexpr int kMessageColumn = 18;
constexpr int kDenialPasses = 3;
// 0.3 s a colour at the facility's default delay unit.
constexpr int kDenialFlashCounts = 15000;
constexpr const char* kDenialLine = "        ACCESS DENIED:  INVALID PASSWORD       ";

void writeDenialLine(int colour) {
  setTextPosition(kMessageRow, kMessageColumn);
  setTextColor(colour);
  outText(kDenialLine);
}

}  // namespace

void showRefusal(int attempts_left) {
  consolePrintf("\a");
  setTextPosition(kMessageRow, kMessageColumn);
  setTextColor(12);
  outText("WARNING: INVALID PASSWORD ");
  // Console output, so the count follows the warning at the cursor it left.
  setTextColor(2);
  consolePrintf("{ %d attempt(s) left }", attempts_left);
  setColor(0);
  for (int cell = 1; cell <= kEntryPositions; ++cell) fillEntryCell(cell);
}

void showDenial() {
  disableInterrupts();
  for (int pass = 1; pass <= kDenialPasses; ++pass) {
    writeDenialLine(4);
    busyWaitDelay(kDenialFlashCounts);
    writeDenialLine(14);
    busyWaitDelay(kDenialFlashCounts);
    consolePrintf("\a");
  }
}

}  // namespace vesto
