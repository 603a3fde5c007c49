// TEMPORARY stand-ins for the services, so that the menu can be built and run before they land:
// each returns at once and the next pass lists the file as it is. Deleted when they are merged.
#include "manager/services.h"

namespace vesto {

int addPassword() { return 0; }
int modifyPassword() { return 0; }
int deletePassword() { return 0; }
int compactTable() { return 0; }
std::int32_t askSlotNumber() { return 0; }

}  // namespace vesto
