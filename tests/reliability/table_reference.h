// A reference of what the manager does with a table file of any shape, written from the rules of
// the table and not from the manager's code: what the list shows in each slot, where Add, Modify
// and Delete write, and what the compaction keeps. Bytes past the ten records, fragments, free
// and zero-led records, control codes and codes 128-255 all have their place in it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vesto::reference {

// The bytes slot n (1-10) of the list shows: "now free" for a slot past the end of the file or
// whose record begins with 0 or 4, else the record's first 8 bytes cut at a zero byte.
std::vector<std::string> listedSlots(const std::string& table);

// The highest slot Modify and Delete serve: the one behind the last whole record, at most 10.
int highestServedSlot(const std::string& table);

struct Outcome {
  int status = 0;        // the service's own end: 0, or 15 for a slot of 0 or below
  std::string table;     // the file afterwards
  bool written = false;  // a record was written (a refused slot or a full table: none)
};

// Modify or Delete given `slot` (none: what was typed is not a number) and the 9 bytes `record`.
Outcome afterOverwrite(const std::string& table, std::optional<int> slot, const std::string& record);
// Delete: the slot overwritten with the free-slot record, then the compaction.
Outcome afterDelete(const std::string& table, std::optional<int> slot);
// Add of `record`: a fragment at the end is filled out with spaces first; nothing is written when
// the record would not end within the ten slots.
Outcome afterAdd(const std::string& table, const std::string& record);

// The compaction: every record that holds a password (its first byte neither 0 nor 4) written
// again as its first 8 bytes up to a zero byte, filled out with spaces; a table of more than ten
// of them is left as it is, since ten slots cannot hold them.
std::string compacted(const std::string& table);

// The passwords a table holds, in order: the text of each record whose first byte is neither 0
// nor 4 (its first 8 bytes up to a zero byte), without the blanks that fill it out.
std::vector<std::string> passwordsIn(const std::string& table);

}  // namespace vesto::reference
