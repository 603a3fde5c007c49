// Putting a new password table in place in one step: the records are written to the temporary
// table file beside it, made new with the owner-only mode the programs give every table, put
// on the disk, and renamed over the table, so that a reader finds the old table or the new one
// whole, never a part.
#pragma once

#include <filesystem>
#include <string>

#include "provision/password_list.h"

namespace vesto {

// Writes `list` as the table "vesto.dat" of `folder`. Empty on success; else what failed, in
// the perror form ("writing /x/tempvest.dat: No space left on device"), the table as it was
// and no temporary file left behind.
std::string replaceTable(const std::filesystem::path& folder, const PasswordList& list);

}  // namespace vesto
