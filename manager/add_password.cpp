// The Add service: the yellow working box over the services box, up to three attempts at a new
// password of letters and digits, the confirmation, and one record appended to the table.
#include <string.h>

#include <array>
#include <cstdio>

#include "common/screen.h"
#include "common/table.h"
#include "manager/password_entry.h"
#include "manager/service_support.h"
#include "manager/services.h"
#include "manager/table_rules.h"
#include "manager/table_undo.h"

namespace vesto {
namespace {

constexpr int kAttempts = 3;

void drawWorkingBox() {
  setColor(1);
  drawRectangle(ShapeControl::Filled, 230, 97, 375, 130);  // "Add    a password" stays above
  drawRectangle(ShapeControl::Filled, 100, 152, 500, 169);
  setColor(14);
  drawRectangle(ShapeControl::Filled, 235, 100, 370, 115);
  setColor(0);
  drawRectangle(ShapeControl::Outline, 236, 101, 369, 114);
  drawRectangle(ShapeControl::Outline, 234, 99, 371, 116);
}

void startAttempt() {
  setTextColor(9);
  setTextWindow(14, 34, 14, 42);
  outText("        ");  // erases what an earlier attempt echoed
  setTextPosition(1, 1);
}

void warnOfRefusedKey(int attempts_left) {
  consolePrintf("\a");
  setTextWindow(23, 26, 24, 52);
  setTextPosition(1, 1);
  setTextColor(12);
  outText("WARNING: INVALID PASSWORD ");
  setTextColor(2);
  consolePrintf("{ %d attempt(s) left }", attempts_left);
}

// Attempts until one completes an entry (true), or Enter abandons one or the third refused key
// ends them (false).
bool enterPassword(PasswordEntry& entry) {
  for (int attempt = 1;; ++attempt) {
    startAttempt();
    const EntryEnd end = typeEntry(entry);
    if (end != EntryEnd::KeyRefused) return end == EntryEnd::Completed;
    warnOfRefusedKey(kAttempts - attempt);
    if (attempt == kAttempts) return false;
  }
}

// Appends the record at the end of the table. A table that has no room for it (the menu offers
// Add to tables of up to 88 bytes, which can still end in a fragment of a tenth record) is left
// as it is, with a warning.
void appendRecord(PasswordEntry& entry, ConfirmationText& confirmation) {
  std::FILE* table = openFile(kTableName, "ab");
  if (table == nullptr) {
    forget(entry, confirmation);
    reportAndEnd(kOpenBombedText, kExitTableNotOpened);
  }
  const long length = fileLength(table);
  if (length < 0) {
    forget(entry, confirmation);
    reportAndEnd(kOpenBombedText, kExitTableNotOpened);
  }
  const AppendPlan plan = planAppend(length);
  if (!plan.room) {
    std::fclose(table);  // nothing was written to it
    forget(entry, confirmation);
    showWarning("WARNING: THE TABLE IS FULL", "{ nothing written }");
    return;
  }
  // Whatever fails from here on, the table is cut back to the length it had.
  TableUndo undo;
  undo.keepLength(length);
  const bool filled =
      plan.fill_bytes == 0 || std::fprintf(table, "%*s", plan.fill_bytes, "") == plan.fill_bytes;
  if (!filled || writeRecord(table, entry.text()) < kRecordSize) {
    forget(entry, confirmation);
    endAfterFailedWrite(undo, table, kRecordNotWrittenText, kExitRecordNotWritten);
  }
  forget(entry, confirmation);
  if (std::fflush(table) != 0) endAfterFailedWrite(undo, table, nullptr, kExitFlushFailed);
  // The record has reached the file: a failed close can no longer take it away.
  if (std::fclose(table) != 0) endProgram(kExitCloseFailed);
}

}  // namespace

int addPassword() {
  ConfirmationText confirmation{};
  PasswordEntry entry;
  drawWorkingBox();
  while (enterPassword(entry)) {
    if (confirmPassword(entry, confirmation)) {
      appendRecord(entry, confirmation);
      break;
    }
    // "N": the working box is yellow again and the attempts count afresh.
    setColor(14);
    drawRectangle(ShapeControl::Filled, 237, 102, 368, 113);
    entry.clear();
  }
  forget(entry, confirmation);
  whitenMargin();
  return 0;
}

}  // namespace vesto
