// The Modify service and the slot prompt it shares with Delete: the working box headed by
// "Modify a password", the slot number, any number of attempts at the new password, the
// confirmation, and the one record overwritten in place.
#include <string.h>

#include <array>
#include <cstdio>
#include <vector>

#include "common/screen.h"
#include "common/table.h"
#include "manager/password_entry.h"
#include "manager/service_support.h"
#include "manager/services.h"
#include "manager/table_rules.h"
#include "manager/table_undo.h"

namespace vesto {
namespace {

// The working box, headed by the services box's line "Modify a password" moved 17 pixels up.
void drawWorkingBox() {
  std::vector<std::uint8_t> strip(static_cast<std::size_t>(imageSize(225, 103, 380, 111)));
  getImage(225, 103, 380, 111, strip);
  setColor(1);
  drawRectangle(ShapeControl::Filled, 230, 97, 375, 130);
  drawRectangle(ShapeControl::Filled, 100, 152, 500, 169);
  setColor(14);
  drawRectangle(ShapeControl::Filled, 235, 100, 370, 115);
  setColor(0);
  drawRectangle(ShapeControl::Outline, 236, 101, 369, 114);
  drawRectangle(ShapeControl::Outline, 234, 99, 371, 116);
  putImage(225, 86, strip, PutImageAction::Copy);
}

// Attempts until one completes an entry (true) or Enter abandons one (false). A refused key
// starts a new attempt, without limit; the new attempt writes over what the last one echoed.
bool enterPassword(PasswordEntry& entry) {
  for (;;) {
    setTextWindow(14, 35, 14, 43);
    const EntryEnd end = typeEntry(entry);
    if (end != EntryEnd::KeyRefused) return end == EntryEnd::Completed;
    consolePrintf("\a");
    setTextWindow(23, 26, 24, 52);
    setTextPosition(1, 1);
    setTextColor(12);
    outText("WARNING: INVALID PASSWORD ");
    setTextColor(2);
  }
}

// Overwrites the slot's record, judged again on the open table: a record never lands beyond the
// end of the file or beyond slot 10.
void writeSlot(std::int32_t slot, PasswordEntry& entry, ConfirmationText& confirmation) {
  std::FILE* table = openFile(kTableName, "rb+");
  if (table == nullptr) {
    forget(entry, confirmation);
    reportAndEnd(kOpenBombedText, kExitTableNotOpened);
  }
  const long length = fileLength(table);
  if (length < 0) {
    forget(entry, confirmation);
    reportAndEnd(kOpenBombedText, kExitTableNotOpened);
  }
  const SlotVerdict verdict = judgeSlot(slot, length);
  if (verdict == SlotVerdict::Refuse) {
    std::fclose(table);  // nothing was written to it
    forget(entry, confirmation);
    refuseSlotNumber(length);
    return;
  }
  // A slot of 0 or below lies before the file; its 32-bit offset can wrap to a positive one, so
  // the slot itself decides.
  // The record's old bytes are kept on the way to its slot, so that a failed write can be taken
  // back.
  TableUndo undo;
  if (verdict == SlotVerdict::PositioningFails ||
      !undo.keepRecordAt(table, length, slotOffset(slot))) {
    forget(entry, confirmation);
    endProgram(kExitPositioningFailed);
  }
  if (writeRecord(table, entry.text()) < kRecordSize) {
    forget(entry, confirmation);
    endAfterFailedWrite(undo, table, kRecordNotWrittenText, kExitRecordNotWritten);
  }
  forget(entry, confirmation);
  if (std::fflush(table) != 0) endAfterFailedWrite(undo, table, nullptr, kExitFlushFailed);
  // The record has reached the file: a failed close can no longer take it away.
  if (std::fclose(table) != 0) endProgram(kExitCloseFailed);
}

}  // namespace

std::optional<std::int32_t> askSlotNumber() {
  setColor(10);
  drawRectangle(ShapeControl::Filled, 215, 126, 392, 136);
  setTextWindow(17, 28, 22, 50);
  setTextPosition(1, 1);
  setTextColor(12);
  outText(" ENTER the PASSWORD # ");
  setColor(0);
  drawRectangle(ShapeControl::Filled, 292, 143, 305, 151);
  setColor(10);
  drawRectangle(ShapeControl::Outline, 291, 142, 306, 152);
  for (int k = 0; k <= 6; ++k) {  // the tab from the number box up to the prompt bar
    moveTo(292 + k, 142 - k);
    lineTo(305 - k, 142 - k);
  }
  setTextWindow(19, 38, 19, 41);
  return consoleReadNumber();
}

int modifyPassword() {
  drawWorkingBox();
  const std::optional<std::int32_t> typed = askSlotNumber();
  setColor(0);
  floodFill(303, 107, 0);
  const std::optional<long> length = tableLength();
  if (judgeSlot(typed, length) == SlotVerdict::Refuse) {
    discardConsoleInput();
    refuseSlotNumber(length);
    closingWipe(392);
    return 0;
  }
  ConfirmationText confirmation{};
  PasswordEntry entry;
  while (enterPassword(entry)) {
    if (confirmPassword(entry, confirmation)) {
      writeSlot(*typed, entry, confirmation);
      break;
    }
    // "N": the inside of the working box is yellow again; the same slot is asked for anew.
    setColor(14);
    drawRectangle(ShapeControl::Filled, 237, 102, 368, 113);
    entry.clear();
  }
  forget(entry, confirmation);
  closingWipe(392);
  return 0;
}

}  // namespace vesto
