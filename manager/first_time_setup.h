// The first-time setup: creates the password table and asks for up to ten passwords, one per row
// of its panel, each written and shown in the list as soon as its row is finished.
#pragma once

namespace vesto {

// Called by the services menu when no table is found, with the whole screen as viewport and text
// window. The table is created with the first finished row, or empty when Enter begins the first
// row; a run that ends before either leaves none. Returns 0 with the table closed, or ends the
// program (11, 12 or 99).
int createPasswordTable();

}  // namespace vesto
