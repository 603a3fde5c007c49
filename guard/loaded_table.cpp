// Loading the password table at the guard, and the search for a typed entry in it.
#include "guard/loaded_table.h"

#include <string.h>

#include <algorithm>
#include <cstring>

namespace vesto {

static_assert(sizeof(PasswordTable) == kMaxRecords * kRecordSize, "the records lie back to back");

void loadTable(std::FILE* stream, PasswordTable& table) {
  // Without a stream buffer the records go straight from the file into the table, so no copy of
  // them is left in the stream for the rest of the run.
  // The records lie back to back, as in the file: one read takes all ten.
  std::setvbuf(stream, nullptr, _IONBF, 0);
  char* const bytes = table.front().data();
  const std::size_t got = std::fread(bytes, 1, sizeof table, stream);
  // The end of the file, or a read that failed: the slots from there on are zero bytes, so the
  // search ends at them as it does behind the last record.
  std::fill(bytes + got, bytes + sizeof table, '\0');
  for (PasswordRecord& record : table) record[kRecordSize - 1] = '\0';
}

bool tableHolds(const PasswordTable& table, const char* entry_text) {
  for (const PasswordRecord& record : table) {
    if (record[0] == '\0') return false;
    if (std::strcmp(record.data(), entry_text) == 0) return true;
  }
  return false;
}

void wipeTable(PasswordTable& table) { ::explicit_bzero(table.data(), sizeof table); }

}  // namespace vesto
