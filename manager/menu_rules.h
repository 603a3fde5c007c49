// The rules of the password list and the services menu that need no screen: what a slot shows,
// whether Add has room, and what a key chooses.
#pragma once

#include <array>
#include <span>

#include "common/table.h"

namespace vesto {

// One record as read for the list, with room for a terminating zero that is never read over.
using ListRecord = std::array<char, kRecordSize + 1>;

// A slot whose record was not read (all zero) or starts with 0x04 is free.
bool isFreeSlot(const ListRecord& record);

// The text the list shows for a slot: "now free", or the record's first 8 bytes, cut at a zero
// byte, formatted into `slot_text` (always terminated, cut to its size).
void formatSlotText(const ListRecord& record, std::span<char> slot_text);

// Add is offered while the table holds at most nine records.
constexpr bool addHasRoom(long table_length) { return table_length <= kRoomLimitBytes; }

enum class MenuChoice { Add, Modify, Delete, Exit, Unavailable, Illegal };

// What the key with character code `character_code` (0 for a key without one) chooses, with a
// table of `table_length` bytes. Lower-case letters count as capitals.
MenuChoice choiceFor(int character_code, long table_length);

}  // namespace vesto
