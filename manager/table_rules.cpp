// The table rules of the manager's services, free of any file or screen so that they can be tested
// as tables of cases.
#include "manager/table_rules.h"

#include <algorithm>

namespace vesto {

std::int32_t highestServedSlot(long table_length) {
  const long whole_records = std::max(table_length, 0L) / kRecordSize;
  // 27 and 30 bytes both give slot 4, an empty table slot 1, and 90 bytes would give 11 but for
  // the cap.
  return static_cast<std::int32_t>(std::min<long>(whole_records + 1, kMaxRecords));
}

SlotVerdict judgeSlot(std::optional<std::int32_t> typed, std::optional<long> table_length) {
  if (!typed) return SlotVerdict::Refuse;
  // Tested before the upper bound, which zero and negative numbers would pass as served.
  if (*typed <= 0) return SlotVerdict::PositioningFails;
  const std::int32_t highest = table_length ? highestServedSlot(*table_length) : kMaxRecords;
  return *typed <= highest ? SlotVerdict::Serve : SlotVerdict::Refuse;
}

AppendPlan planAppend(long table_length) {
  const long length = std::max(table_length, 0L);
  const long fragment = length % kRecordSize;
  const int fill = fragment == 0 ? 0 : static_cast<int>(kRecordSize - fragment);
  const long records_after = (length + fill) / kRecordSize + 1;
  // With 30 bytes, 6 fill the fragment and the new record is the fifth. 81 bytes still leave room
  // for the tenth; 82 fill up to 90, and an eleventh is refused.
  return AppendPlan{.room = records_after <= kMaxRecords, .fill_bytes = fill};
}

RecordFate recordFate(std::span<const char> record) {
  // Must come first, since the next line reads the first byte.
  if (record.empty()) return RecordFate::Drop;
  const auto first = static_cast<unsigned char>(record[0]);
  return first == kFreeSlotMarker || first == 0 ? RecordFate::Drop : RecordFate::Keep;
}

std::array<char, kRecordSize> keptText(std::span<const char> record) {
  std::array<char, kRecordSize> text{};
  const std::size_t count = std::min<std::size_t>(record.size(), kPasswordLength);
  // At most eight bytes are copied into the zeroed array, so the ninth always terminates the text.
  for (std::size_t i = 0; i < count && record[i] != '\0'; ++i) text[i] = record[i];
  return text;
}

}  // namespace vesto
