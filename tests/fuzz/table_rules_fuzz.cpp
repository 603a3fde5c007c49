// Fuzzes the manager's table rules for tables of any length and records of any bytes: Modify and
// Delete never serve a slot beyond the end of the file or past slot 10, Add appends on a record's
// offset and only within the ten slots, the compaction drops exactly the records that hold no
// password and keeps at most eight bytes up to a NUL, and the list shows a free slot or at most
// eight bytes of the record.
#include <cstring>
#include <optional>
#include <span>

#include "common/table.h"
#include "manager/menu_rules.h"
#include "manager/table_rules.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vesto;
  fuzz::InputReader input(data, size);
  const long length = input.int32();
  const std::int32_t typed = input.int32();
  const bool typed_a_number = input.byte() % 4 != 0;
  const bool length_known = input.byte() % 4 != 0;

  const std::int32_t highest = highestServedSlot(length);
  VESTO_FUZZ_CHECK(highest >= 1 && highest <= kMaxRecords);
  if (length >= 0) {
    // The highest slot starts at the end of the whole records, never past the end of the file.
    VESTO_FUZZ_CHECK(static_cast<long>(highest - 1) * kRecordSize <= length);
    VESTO_FUZZ_CHECK(highest == kMaxRecords || static_cast<long>(highest) * kRecordSize > length);
  }

  const std::optional<std::int32_t> slot = typed_a_number ? std::optional(typed) : std::nullopt;
  const std::optional<long> known = length_known ? std::optional(length) : std::nullopt;
  const SlotVerdict verdict = judgeSlot(slot, known);
  if (!slot) VESTO_FUZZ_CHECK(verdict == SlotVerdict::Refuse);
  if (slot && *slot <= 0) VESTO_FUZZ_CHECK(verdict == SlotVerdict::PositioningFails);
  if (verdict == SlotVerdict::Serve) {
    VESTO_FUZZ_CHECK(*slot >= 1 && *slot <= (known ? highest : kMaxRecords));
    VESTO_FUZZ_CHECK(slotOffset(*slot) == (*slot - 1) * kRecordSize);
    VESTO_FUZZ_CHECK(slotOffset(*slot) + kRecordSize <= kMaxRecords * kRecordSize);
  }
  const std::uint32_t wrapped = (static_cast<std::uint32_t>(typed) - 1u) * kRecordSize;
  VESTO_FUZZ_CHECK(slotOffset(typed) == static_cast<std::int32_t>(wrapped));

  const AppendPlan plan = planAppend(length);
  VESTO_FUZZ_CHECK(plan.fill_bytes >= 0 && plan.fill_bytes < kRecordSize);
  if (length >= 0) {
    VESTO_FUZZ_CHECK((length + plan.fill_bytes) % kRecordSize == 0);
    VESTO_FUZZ_CHECK(plan.room == (length + plan.fill_bytes + kRecordSize <= kMaxRecords * kRecordSize));
  }

  // A record as read, 0 to 9 bytes.
  const auto record_bytes = input.take(input.byte() % (kRecordSize + 1));
  const std::span<const char> record(reinterpret_cast<const char*>(record_bytes.data()), record_bytes.size());
  const RecordFate fate = recordFate(record);
  const bool holds_password = !record.empty() && record[0] != '\0' && record[0] != '\x04';
  VESTO_FUZZ_CHECK((fate == RecordFate::Keep) == holds_password);
  const auto kept = keptText(record);
  const std::size_t kept_length = ::strnlen(kept.data(), kept.size());
  VESTO_FUZZ_CHECK(kept_length <= kPasswordLength);
  VESTO_FUZZ_CHECK(std::memcmp(kept.data(), record.data(), kept_length) == 0);
  VESTO_FUZZ_CHECK(kept_length == std::min<std::size_t>(record.size(), kPasswordLength) ||
                   record[kept_length] == '\0');
  for (std::size_t i = kept_length; i < kept.size(); ++i) VESTO_FUZZ_CHECK(kept[i] == '\0');

  // The list reads the same record into a buffer that was all NUL.
  ListRecord listed{};
  std::memcpy(listed.data(), record.data(), record.size());
  char slot_text[18];
  formatSlotText(listed, slot_text);
  const std::size_t shown = ::strnlen(slot_text, sizeof slot_text);
  if (isFreeSlot(listed)) {
    VESTO_FUZZ_CHECK(std::strcmp(slot_text, "now free") == 0);
    VESTO_FUZZ_CHECK(!holds_password);
  } else {
    VESTO_FUZZ_CHECK(shown == kept_length && std::memcmp(slot_text, kept.data(), shown) == 0);
  }
  VESTO_FUZZ_CHECK(addHasRoom(length) == (length <= kRoomLimitBytes));
  return 0;
}
