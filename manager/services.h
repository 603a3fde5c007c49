// The services the services menu dispatches to. Each takes nothing and returns 0, which nobody
// uses; it opens and closes the table file itself, or ends the program with its own exit code:
// 99 a table file cannot be opened, 12 a record was not written, 15 positioning at a slot failed,
// 10 flushing and 11 closing the table failed, 13 the compaction could not put the compacted
// table in place (the table then stands as it was before the compaction).
#pragma once

#include <cstdint>
#include <optional>

namespace vesto {

int addPassword();     // A: append one password
int modifyPassword();  // M: give one slot a new password
int deletePassword();  // D: free one slot, then compact the table
int compactTable();    // rewrite the table without its free slots

// The slot prompt of Modify and Delete: draws it and reads the number typed; none when what was
// typed does not start with a number. Returns with the text window on the number box (row 19,
// columns 38-41).
std::optional<std::int32_t> askSlotNumber();

}  // namespace vesto
