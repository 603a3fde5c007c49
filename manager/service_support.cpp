// The pieces the manager's services share: how they fail, warn and wipe their work away.
#include "manager/service_support.h"

#include <string.h>

#include <cstdio>
#include <cstdlib>

#include "common/screen.h"
#include "manager/table_rules.h"

namespace vesto {

EntryEnd typeEntry(PasswordEntry& entry) {
  for (;;) {
    const int key = getKey();
    switch (entry.press(key)) {
      case KeyEffect::Taken:
        consolePrintf("%c", key);
        // Checked after each taken key so that the eighth character ends the entry; otherwise the
        // loop would wait for a ninth key and swallow it.
        if (entry.full()) return EntryEnd::Completed;
        break;
      case KeyEffect::Completed:
        return EntryEnd::Completed;
      case KeyEffect::Abandoned:
        return EntryEnd::Abandoned;
      case KeyEffect::Refused:
        // press has already wiped the entry, so the caller gets it back empty.
        return EntryEnd::KeyRefused;
    }
  }
}

bool confirmPassword(const PasswordEntry& entry, ConfirmationText& confirmation) {
  clearScreen(ClearArea::TextWindow);
  setTextColor(10);
  setTextPosition(1, 1);
  // Right-aligned in eight cells; an entry never holds more than eight characters.
  std::snprintf(confirmation.data(), confirmation.size(), "%8.8s", entry.text());
  // AB, for example, is shown as six spaces and then AB.
  outText(confirmation.data());
  setTextWindow(23, 31, 24, 57);
  outText(" Correct? (Y/N) ");
  return confirms(getKey());
}

void forget(PasswordEntry& entry, ConfirmationText& confirmation) {
  entry.clear();
  // explicit_bzero is not optimised away, even when the buffer is never read again.
  explicit_bzero(confirmation.data(), confirmation.size());
}
namespace {

// As long as the manager's "UNAVAILABLE CHOICE" stands.
constexpr std::int32_t kWarningPause = 150000;

}  // namespace

// exit does not unwind the stack, so destructors of the callers' locals, PasswordEntry's included,
// do not run; whatever must be wiped has to be wiped before this call.
void endProgram(int exit_code) { std::exit(exit_code); }

void reportAndEnd(const char* message, int exit_code) {
  // Reads errno, so nothing between the failure and this call may change it.
  vesto::perror(message);
  endProgram(exit_code);
}

void showWarning(const char* warning, const char* detail) {
  consolePrintf("\a");
  setTextWindow(23, 26, 24, 52);
  setTextPosition(1, 1);
  setTextColor(12);
  outText(warning);
  setTextColor(2);
  consolePrintf("%s", detail);
  busyWaitDelay(kWarningPause);
}

void refuseSlotNumber(std::optional<long> table_length) {
  // A table of 27 bytes gives "{ 1 to 4 only }"; an unknown length gives the full ten.
  const std::int32_t highest = table_length ? highestServedSlot(*table_length) : kMaxRecords;
  char detail[32];
  std::snprintf(detail, sizeof detail, "{ 1 to %d only }", static_cast<int>(highest));
  showWarning("WARNING: INVALID SLOT # ", detail);
}

std::optional<long> tableLength() {
  std::FILE* table = openFile(kTableName, "rb");
  if (table == nullptr) return std::nullopt;
  const long length = fileLength(table);
  // Closed before the length is judged, so a failed measurement leaves no stream open.
  std::fclose(table);
  if (length < 0) return std::nullopt;
  return length;
}

void whitenMargin() {
  setColor(15);
  // Starts below the title frame and stops at its outline in colour 14, which keeps the flood out
  // of the inside.
  floodFill(300, 195, 14);
  setViewport(0, 0, 640, 200);
  drawRectangle(ShapeControl::Filled, 200, 175, 400, 199);
}

void closingWipe(int blue_right) {
  setColor(1);
  drawRectangle(ShapeControl::Filled, 55, 65, blue_right, 169);
  whitenMargin();
}

}  // namespace vesto
