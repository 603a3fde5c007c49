// What the process of either program is made to be before it touches the table: nothing of its
// memory, which holds passwords, leaves it (no core dump, no other process of the user reading
// or tracing it), and a write past a file size limit fails with EFBIG, so the programs take it
// back as any failed write, instead of the kernel ending them between the bytes of a record.
#pragma once

namespace vesto {

void makeProcessSafe();

}  // namespace vesto
