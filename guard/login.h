// The guard's one run: the opening picture, the table from "c:\memryutl", three attempts at the
// password, and the ends: let in, the missing-table notice, the open failure, or the denial and
// the restart of the machine.
#pragma once

namespace vesto {

inline constexpr int kExitLetIn = 0;
inline constexpr int kExitTableNotOpened = 99;
inline constexpr int kExitRootNotEntered = 255;  // the notice's final change of directory failed

// Returns the exit status, or does not return at all when the machine restarts.
int runGuard();

}  // namespace vesto
