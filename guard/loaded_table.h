// The guard's copy of the password table: the first ten records of the file, each cut to a text
// of at most eight characters, and the search that decides whether an entry is a password.
#pragma once

#include <cstdio>

#include "common/table.h"

namespace vesto {

// Ten reads of nine bytes from the stream's start into a table that must be all NUL beforehand,
// then byte 9 of every record becomes NUL. Records the file no longer supplies stay empty; a
// short or failed read is not reported. The stream is left open and unbuffered: the only copy
// of the table's bytes is `table`, which the caller wipes.
void loadTable(std::FILE* stream, PasswordTable& table);

// Whether the entry text equals a record text byte for byte, searching records 1 to 10 in order
// and stopping at the first empty record.
bool tableHolds(const PasswordTable& table, const char* entry_text);

// All 90 bytes NUL, before the guard ends.
void wipeTable(PasswordTable& table);

}  // namespace vesto
