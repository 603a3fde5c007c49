// Where Modify and Delete may write, where Add may append, and which records compaction keeps:
// the rules that keep every write inside the table's ten slots, leave no gap in the file and
// drop no record that holds a password, whatever shape the file is in.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "common/table.h"

namespace vesto {

// The highest slot Modify and Delete serve in a table of `table_length` bytes: the slot behind
// the last whole record (a trailing fragment of a record stands in that slot), at most 10.
std::int32_t highestServedSlot(long table_length);

enum class SlotVerdict {
  Serve,             // a slot from 1 to the highest served
  PositioningFails,  // 0 or below: the program ends with exit 15, nothing written
  Refuse,            // not a number, or above the highest served: nothing is written
};

// `typed` is none when the input was not a number; `table_length` is none when it is not known,
// and then only the ten slots bound the number.
SlotVerdict judgeSlot(std::optional<std::int32_t> typed, std::optional<long> table_length);

struct AppendPlan {
  bool room = false;   // the new record ends at slot 10 at the latest
  int fill_bytes = 0;  // spaces that first fill out a trailing fragment to a whole record
};

// Add writes at the end of the file; a fragment there is filled out first so that the new record
// starts on its slot's offset.
AppendPlan planAppend(long table_length);

enum class RecordFate { Keep, Drop };

// One record as read, 1 to 9 bytes (fewer for a fragment at the end of the file). Dropped: a free
// slot (first byte 4), and a record whose first byte is 0, which holds no password: the list shows
// it as free and the guard takes it for the end of the table.
RecordFate recordFate(std::span<const char> record);

// What compaction writes again for a kept record: its first eight bytes up to a zero byte, as a
// terminated text that the record format fills out with spaces.
std::array<char, kRecordSize> keptText(std::span<const char> record);

}  // namespace vesto
