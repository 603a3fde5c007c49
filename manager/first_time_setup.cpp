// The first-time setup: the panel "NEW PASSWORDS" with up to ten numbered rows beside the list.
// Each finished row is shown in capitals, written as one record and flushed, so the rows done
// stay in the table whatever ends the run later; the table itself is made with the first of them.
#include "manager/first_time_setup.h"

#include <string.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

#include "common/screen.h"
#include "common/table.h"
#include "manager/exit_status.h"
#include "manager/setup_row.h"
#include "manager/table_undo.h"

namespace vesto {
namespace {

constexpr std::size_t kTextBufferSize = 30;
constexpr int kFirstRowLine = 10;  // row n stands in screen row n + 9

// The text buffer holds each row's password for display: wiped with every clear.
class TextBuffer {
 public:
  explicit TextBuffer(char* bytes) : bytes_(bytes) { clear(); }
  ~TextBuffer() { clear(); }
  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;
  char* data() { return bytes_.get(); }
  void clear() { explicit_bzero(bytes_.get(), kTextBufferSize); }

 private:
  std::unique_ptr<char[]> bytes_;
};

enum class RowEnd { Finished, EndsSetup };

// Reads the row's keys until Enter or the eighth character; accepted keys are echoed as typed.
RowEnd readRow(SetupRow& row) {
  for (;;) {
    const int code = getKey();
    switch (row.take(code)) {
      case SetupRow::Outcome::EndSetup:
        return RowEnd::EndsSetup;
      case SetupRow::Outcome::EndRow:
        return RowEnd::Finished;
      case SetupRow::Outcome::Accepted:
        echoChar(static_cast<char>(code));
        break;
      case SetupRow::Outcome::AcceptedEndsRow:
        echoChar(static_cast<char>(code));
        return RowEnd::Finished;
      case SetupRow::Outcome::Refused:
        consolePrintf("\a");
        break;
      case SetupRow::Outcome::Dropped:
        break;
    }
  }
}

// The table is made when there is something to keep in it: with the first finished row, or when
// Enter at the first row ends the setup as asked. A run that ends while the first row is typed,
// by nobody's choice (an interrupt, SIGTERM, a hang-up, the input or the terminal gone, even a
// kill), leaves no table behind, where an empty one would refuse every entry at the guard.
std::FILE* createTable() {
  std::FILE* table = openFile(kTableName, "wb");
  if (table == nullptr) {
    perror(kOpenFailedReport);
    std::exit(kExitTableNotOpened);
  }
  return table;
}

}  // namespace

int createPasswordTable() {
  char* bytes = new (std::nothrow) char[kTextBufferSize];
  if (bytes == nullptr) std::exit(kExitSetupWithoutBuffer);
  TextBuffer text(bytes);

  std::FILE* table = nullptr;

  setTextColor(9);
  setTextPosition(8, 25);
  outText("NEW PASSWORDS");
  setColor(7);
  moveTo(180, 64);
  lineTo(317, 64);
  setTextColor(12);

  for (int row_number = 1; row_number <= kMaxRecords; ++row_number) {
    const int line = row_number + kFirstRowLine - 1;
    setTextPosition(line, 25);
    text.clear();
    std::snprintf(text.data(), kTextBufferSize, "%d)", row_number);
    setTextColor(12);
    outText(text.data());
    text.clear();

    SetupRow row;
    if (readRow(row) == RowEnd::EndsSetup) break;
    if (table == nullptr) table = createTable();

    setTextPosition(line, 27);
    setTextColor(14);
    std::snprintf(text.data(), kTextBufferSize, "%-s", row.password());
    outText(text.data());
    // The row's record reaches the file with its flush: a short write or a failed flush leaves
    // the table cut back to the rows before, whole, rather than torn or with this row missing.
    TableUndo undo;
    undo.keepLength(static_cast<long>(row_number - 1) * kRecordSize);
    if (writeRecord(table, row.password()) < kRecordSize) {
      endAfterFailedWrite(undo, table, kRecordNotWrittenReport, kExitRecordNotWritten);
    }
    setTextColor(10);
    setTextPosition(line, 8);
    outText(text.data());
    if (std::fflush(table) != 0) {
      endAfterFailedWrite(undo, table, kRecordNotWrittenReport, kExitRecordNotWritten);
    }
  }

  if (table == nullptr) table = createTable();  // Enter at the first row: no password, as asked
  if (std::fflush(table) != 0) consolePrintf("\a\a\a");
  std::fclose(table);

  setColor(1);
  drawRectangle(ShapeControl::Filled, 180, 50, 317, 151);
  return 0;
}

}  // namespace vesto
