// The services the services menu dispatches to. Each takes nothing and returns 0, which nobody
// uses; it opens and closes the table file itself, or ends the program with its own exit code.
#pragma once

#include <cstdint>

namespace vesto {

int addPassword();     // A: append one password
int modifyPassword();  // M: give one slot a new password
int deletePassword();  // D: free one slot, then compact the table
int compactTable();    // rewrite the table without its free slots

// The slot prompt of Modify and Delete: draws it and reads the number typed.
std::int32_t askSlotNumber();

}  // namespace vesto
