// What the process of either program is made to be before it touches the table: a write past a
// file size limit fails with EFBIG, so the programs take it back as any failed write, instead of
// the kernel ending them between the bytes of a record.
#pragma once

namespace vesto {

void makeProcessSafe();

}  // namespace vesto
