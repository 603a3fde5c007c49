// Loading the password table at the guard, and the search for a typed entry in it.
#include "guard/loaded_table.h"

#include <string.h>

#include <cstring>

namespace vesto {

void loadTable(std::FILE* stream, PasswordTable& table) {
  // Without a stream buffer the records go straight from the file into the table, so no copy of
  // them is left in the stream for the rest of the run.
  std::setvbuf(stream, nullptr, _IONBF, 0);
  for (PasswordRecord& record : table) {
    const std::size_t got = std::fread(record.data(), 1, kRecordSize, stream);
    record[kRecordSize - 1] = '\0';
    // The end of the file, or a read that failed: the slots from here on keep the zero bytes
    // they were given, so the search ends at them as it does behind the last record.
    if (got < static_cast<std::size_t>(kRecordSize)) break;
  }
}

bool tableHolds(const PasswordTable& table, const char* entry_text) {
  for (const PasswordRecord& record : table) {
    if (record[0] == '\0') return false;
    if (std::strcmp(record.data(), entry_text) == 0) return true;
  }
  return false;
}

static_assert(sizeof(PasswordTable) == kMaxRecords * kRecordSize, "the records lie back to back");

void wipeTable(PasswordTable& table) { ::explicit_bzero(table.data(), sizeof table); }

}  // namespace vesto
