// The record layout shared by every writer of the password table.
#include "common/table.h"

namespace vesto {

std::int32_t slotOffset(std::int32_t slot) {
  // 32-bit arithmetic as the table's users rely on, wrapping instead of overflowing.
  const auto offset = (static_cast<std::uint32_t>(slot) - 1u) * static_cast<std::uint32_t>(kRecordSize);
  return static_cast<std::int32_t>(offset);
}

int writeRecord(std::FILE* table, const char* password) {
  return std::fprintf(table, "%-*.*s", kRecordSize, kRecordSize, password);
}

}  // namespace vesto
