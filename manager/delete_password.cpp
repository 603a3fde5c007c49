// The Delete service: the working box headed by "Delete a password", the slot number, the slot
// overwritten with the free-slot record at once, and the table compacted after the wipe.
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/screen.h"
#include "common/table.h"
#include "manager/service_support.h"
#include "manager/services.h"
#include "manager/table_rules.h"
#include "manager/table_undo.h"

namespace vesto {
namespace {

// Delete judges a written record by a lower count than Add and Modify do.
constexpr int kLeastFreeRecordBytes = 8;

// Writes the free-slot record into the slot typed (true), or refuses the number and writes
// nothing (false). The range is judged on the open table.
bool freeSlot(std::optional<std::int32_t> typed) {
  std::FILE* table = openFile(kTableName, "rb+");
  if (table == nullptr) reportAndEnd(kOpenBombedText, kExitTableNotOpened);
  const long length = fileLength(table);
  if (length < 0) reportAndEnd(kOpenBombedText, kExitTableNotOpened);
  const SlotVerdict verdict = judgeSlot(typed, length);
  if (verdict == SlotVerdict::Refuse) {
    std::fclose(table);  // nothing was written to it
    discardConsoleInput();
    refuseSlotNumber(length);
    return false;
  }
  // A slot of 0 or below lies before the file; its 32-bit offset can wrap to a positive one, so
  // the slot itself decides.
  // The password's bytes are kept on the way to its slot, so that a failed write can be taken
  // back.
  TableUndo undo;
  if (verdict == SlotVerdict::PositioningFails ||
      !undo.keepRecordAt(table, length, slotOffset(*typed))) {
    endProgram(kExitPositioningFailed);
  }
  char free_record[kRecordSize + 1];
  std::memset(free_record, kFreeSlotMarker, kRecordSize);
  free_record[kRecordSize] = '\0';
  if (writeRecord(table, free_record) < kLeastFreeRecordBytes) {
    endAfterFailedWrite(undo, table, kRecordNotWrittenText, kExitRecordNotWritten);
  }
  if (std::fflush(table) != 0) endAfterFailedWrite(undo, table, nullptr, kExitFlushFailed);
  // The free-slot record has reached the file: a failed close can no longer take it away.
  if (std::fclose(table) != 0) endProgram(kExitCloseFailed);
  return true;
}

}  // namespace

int deletePassword() {
  // The working box, headed by the services box's line "Delete a password" moved 31 pixels up.
  std::vector<std::uint8_t> strip(static_cast<std::size_t>(imageSize(225, 118, 380, 131)));
  getImage(225, 118, 380, 131, strip);
  setColor(1);
  drawRectangle(ShapeControl::Filled, 230, 87, 375, 130);
  drawRectangle(ShapeControl::Filled, 100, 152, 500, 169);
  setColor(14);
  drawRectangle(ShapeControl::Filled, 235, 103, 370, 118);
  setColor(0);
  drawRectangle(ShapeControl::Outline, 236, 104, 369, 117);
  drawRectangle(ShapeControl::Outline, 234, 102, 371, 119);
  putImage(225, 87, strip, PutImageAction::Copy);

  const std::optional<std::int32_t> typed = askSlotNumber();
  setColor(1);
  floodFill(303, 107, 0);
  const bool freed = freeSlot(typed);
  closingWipe(395);
  strip.clear();
  strip.shrink_to_fit();
  // Nothing was written when the number was refused: the table needs no compaction.
  if (freed) compactTable();
  return 0;
}

}  // namespace vesto
