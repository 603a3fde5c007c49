// The password table file "vesto.dat" that both programs share: 9-byte records back to back from
// offset 0, each a password of 1 to 8 characters filled out with spaces, a free slot marked by a
// first byte 0x04. Each program reads it in its own way; writing a record is the same for all.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>

namespace vesto {

inline constexpr const char* kTableName = "vesto.dat";
inline constexpr const char* kTemporaryTableName = "tempvest.dat";

inline constexpr int kRecordSize = 9;
inline constexpr int kMaxRecords = 10;
inline constexpr int kPasswordLength = 8;
inline constexpr unsigned char kFreeSlotMarker = 0x04;
// Add is offered while the table is at most this long, i.e. holds at most nine records.
inline constexpr long kRoomLimitBytes = 88;

using PasswordRecord = std::array<char, kRecordSize>;
using PasswordTable = std::array<PasswordRecord, kMaxRecords>;

// Slot n (1-based, as the manager lists them) starts at (n - 1) * 9, computed in 32 bits.
std::int32_t slotOffset(std::int32_t slot);

// Writes `password` (a terminated text; at most its first 9 characters count) as one record with
// "%-*.*s", 9, 9: left-justified, filled out with spaces. Returns what fprintf returns.
int writeRecord(std::FILE* table, const char* password);

}  // namespace vesto
