// The table's rules as the description of the file gives them: 9-byte records from offset 0,
// slot n at (n - 1) * 9, a free slot marked by a first byte 4, ten slots in all.
#include "tests/reliability/table_reference.h"

#include <algorithm>

namespace vesto::reference {
namespace {

// Works out in memory what a change should leave, with no file touched. Each change takes the
// whole table and returns a new one, so a refusal can hand back the bytes it was given. Delete is
// an overwrite followed by the compaction, and the list, the compaction and the password list
// share one judgement of which records count and where their text ends.
constexpr std::size_t kRecord = 9;
constexpr std::size_t kSlots = 10;

// The file cut into records of 9 bytes; the last one may be shorter.
std::vector<std::string> recordsOf(const std::string& table) {
  std::vector<std::string> records;
  for (std::size_t at = 0; at < table.size(); at += kRecord) records.push_back(table.substr(at, kRecord));
  return records;
}

bool holdsPassword(const std::string& record) {
  return !record.empty() && record[0] != '\0' && record[0] != '\x04';
}

std::string textOf(const std::string& record) {
  // Without a zero byte find gives npos and all eight bytes stay; the ninth byte is never part of
  // the text.
  const std::string first_eight = record.substr(0, 8);
  return first_eight.substr(0, first_eight.find('\0'));
}

}  // namespace

std::vector<std::string> listedSlots(const std::string& table) {
  std::vector<std::string> slots;
  const std::vector<std::string> records = recordsOf(table);
  for (std::size_t slot = 0; slot < kSlots; ++slot) {
    const std::string record = slot < records.size() ? records[slot] : "";
    slots.push_back(holdsPassword(record) ? textOf(record) : "now free");
  }
  return slots;
}

int highestServedSlot(const std::string& table) {
  // 20 bytes give 20 / 9 + 1 = 3, the fragment's slot; a full table of 90 gives 11, held to 10.
  return static_cast<int>(std::min(table.size() / kRecord + 1, kSlots));
}

Outcome afterOverwrite(const std::string& table, std::optional<int> slot,
                       const std::string& record) {
  if (!slot) return {0, table, false};
  if (*slot <= 0) return {15, table, false};
  if (*slot > highestServedSlot(table)) return {0, table, false};
  std::string written = table;
  const std::size_t offset = static_cast<std::size_t>(*slot - 1) * kRecord;
  // Slot 3 of a 20-byte table starts at 18, so the table grows to 27; the 9-byte record then
  // covers both the fragment and the added zeros.
  if (written.size() < offset + kRecord) written.resize(offset + kRecord);
  written.replace(offset, kRecord, record);
  return {0, written, true};
}

Outcome afterDelete(const std::string& table, std::optional<int> slot) {
  const Outcome freed = afterOverwrite(table, slot, std::string(kRecord, '\x04'));
  if (!freed.written) return freed;  // nothing to compact
  return {0, compacted(freed.table), true};
}

Outcome afterAdd(const std::string& table, const std::string& record) {
  std::string written = table;
  if (written.size() % kRecord != 0) written.resize((written.size() / kRecord + 1) * kRecord, ' ');
  // Measured after the filling: 81 bytes still take a record, but 82 are filled out to 90 and
  // refused, and the table goes back without the added spaces.
  if (written.size() + kRecord > kSlots * kRecord) return {0, table, false};
  return {0, written + record, true};
}

std::string compacted(const std::string& table) {
  std::vector<std::string> kept;
  for (const std::string& record : recordsOf(table)) {
    if (holdsPassword(record)) kept.push_back(record);
  }
  if (kept.size() > kSlots) return table;
  std::string result;
  for (const std::string& record : kept) {
    std::string text = textOf(record);
    // Whatever lay behind a zero byte, and the ninth byte too, becomes a space.
    text.resize(kRecord, ' ');
    result += text;
  }
  return result;
}

std::vector<std::string> passwordsIn(const std::string& table) {
  std::vector<std::string> passwords;
  for (const std::string& record : recordsOf(table)) {
    if (!holdsPassword(record)) continue;
    std::string text = textOf(record);
    // For a text of blanks alone npos + 1 wraps to 0, so it is emptied but still counts as a
    // password.
    text.erase(text.find_last_not_of(' ') + 1);  // the blanks that fill a record out
    passwords.push_back(text);
  }
  return passwords;
}

}  // namespace vesto::reference
