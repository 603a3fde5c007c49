// The guard's loading of the password table (ten reads of nine bytes, byte 9 cut, nothing past
// 90 bytes, no stream buffer left holding the records) and the search for an entry in it.
#include "guard/loaded_table.h"

#include <gtest/gtest.h>
#include <stdio_ext.h>

#include <cstdio>
#include <string>
#include <vector>

namespace vesto {
namespace {

// The defaults double as a failure mark: if no stream could be opened, position_after stays -1,
// which no expected position equals.
struct Loaded {
  PasswordTable table{};
  long position_after = -1;   // where the stream stands after loading
  std::size_t buffer_size = 0;  // the stream's buffer after loading
};

Loaded load(const std::string& file_bytes) {
  Loaded loaded;
  std::FILE* stream = std::tmpfile();
  EXPECT_NE(stream, nullptr);
  // EXPECT_NE records the failure but does not stop the function, and the ASSERT form cannot be
  // used in a function that returns a value, so the null stream has to be turned away here.
  if (stream == nullptr) return loaded;
  std::fwrite(file_bytes.data(), 1, file_bytes.size(), stream);
  // Moves back to the start after writing; otherwise loading would begin at the end of the file
  // and find nothing.
  std::rewind(stream);
  loadTable(stream, loaded.table);
  // Position and buffer size have to be read while the stream is still open, so both come before
  // fclose.
  loaded.position_after = std::ftell(stream);
  loaded.buffer_size = __fbufsize(stream);
  std::fclose(stream);
  return loaded;
}

// Record k as its nine bytes, NUL shown as '.'.
std::string shown(const PasswordRecord& record) {
  std::string text;
  for (const char byte : record) text += byte == '\0' ? '.' : byte;
  return text;
}

std::vector<std::string> shownRecords(const PasswordTable& table) {
  std::vector<std::string> records;
  for (const PasswordRecord& record : table) records.push_back(shown(record));
  return records;
}

const std::string kEmptyRecord = ".........";

// Pads the given records with empty ones up to ten, so a case names just the records its file
// fills: recordsThen({"ABC     ."}) is that record followed by nine of kEmptyRecord. The parameter
// is taken by value because it is resized in place.
std::vector<std::string> recordsThen(std::vector<std::string> first) {
  first.resize(kMaxRecords, kEmptyRecord);
  return first;
}

TEST(TableLoading, FillsTenRecordsOfEightCharactersWhateverTheFileLength) {
  struct Case {
    const char* name;
    std::string file;
    std::vector<std::string> records;
  };
  std::string ten;
  std::vector<std::string> ten_loaded;
  // Builds ten records from 'A' to 'J', 90 bytes in all. The file ends each with a space, but the
  // loaded form ends with '.', since byte 9 becomes NUL.
  for (char letter = 'A'; letter < 'A' + kMaxRecords; ++letter) {
    ten += std::string(8, letter) + " ";
    ten_loaded.push_back(std::string(8, letter) + ".");
  }
  const Case cases[] = {
      {"an empty file leaves every record empty", "", recordsThen({})},
      {"one hand-made record", "ABC      ", recordsThen({"ABC     ."})},
      {"three and eight characters from a setup", "ABC      ABCDEFGH ",
       recordsThen({"ABC     .", "ABCDEFGH."})},
      {"byte 9 is cut whatever it holds", "ABCDEFGHI", recordsThen({"ABCDEFGH."})},
      {"a record cut short keeps NULs where the file ended", "ABC      XY",
       recordsThen({"ABC     .", "XY......."})},
      {"a free slot is loaded like any record", std::string(9, '\x04') + "ABC      ",
       recordsThen({"\x04\x04\x04\x04\x04\x04\x04\x04.", "ABC     ."})},
      {"a full table of ten", ten, ten_loaded},
      {"bytes past 90 are not read", ten + "EXTRA    ", ten_loaded},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Loaded loaded = load(c.file);
    EXPECT_EQ(shownRecords(loaded.table), c.records);
    // The position shows how much was consumed: 11 for "ABC      XY", where the second record has
    // two bytes, and 90 for the 99-byte file with a record too many.
    EXPECT_EQ(loaded.position_after, static_cast<long>(std::min<std::size_t>(c.file.size(), 90)));
    // In glibc an unbuffered stream still reports a buffer of one byte, so the limit is 1 and not
    // 0.
    EXPECT_LE(loaded.buffer_size, 1u) << "no stream buffer may keep a copy of the records";
  }
}

// Puts texts into a table without going through a file. At most eight characters are copied, so
// byte 9 stays NUL and the record text is always terminated; records beyond the given texts stay
// empty.
PasswordTable tableOf(const std::vector<std::string>& texts) {
  PasswordTable table{};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    for (std::size_t j = 0; j < texts[i].size() && j < kPasswordLength; ++j) {
      table[i][j] = texts[i][j];
    }
  }
  return table;
}

TEST(TableSearch, MatchesByteForByteAndStopsAtTheFirstEmptyRecord) {
  struct Case {
    const char* name;
    std::vector<std::string> records;
    const char* entry;
    bool held;
  };
  // All ten records are filled, so a search that fails here has to stop at the end of the table,
  // with no empty record to end it earlier.
  const std::vector<std::string> ten = {"AAAAAAAA", "B       ", "C       ", "D       ",
                                        "E       ", "F       ", "G       ", "H       ",
                                        "I       ", "JJJ     "};
  // Being empty is tested before being equal, which is why the empty entry is not held even though
  // the second record is empty too. A free slot is eight bytes of 4, so it is not empty and the
  // search goes on to the record behind it.
  const Case cases[] = {
      {"the first record", {"ABC     "}, "ABC     ", true},
      {"the tenth record", ten, "JJJ     ", true},
      {"none of ten", ten, "KKK     ", false},
      {"capitals count", {"ABC     "}, "abc     ", false},
      {"the spaces count", {"ABC     "}, "ABC", false},
      {"eight spaces match a record of spaces", {"ABC     ", "        "}, "        ", true},
      {"an empty record ends the search", {"ABC     ", "", "XYZ     "}, "XYZ     ", false},
      {"an empty table holds nothing", {}, "ABC     ", false},
      {"an empty entry is never held", {"ABC     "}, "", false},
      {"a free slot is passed over", {"\x04\x04\x04\x04\x04\x04\x04\x04", "ABC     "},
       "ABC     ", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tableHolds(tableOf(c.records), c.entry), c.held) << c.name;
  }
}

TEST(TableSearch, WipingLeavesNinetyNulBytes) {
  PasswordTable table = tableOf({"ABC     ", "XYZ     "});
  wipeTable(table);
  // Compares nine bytes in each of the ten records, so the terminators and the records that were
  // empty from the start are covered along with the two texts.
  for (const PasswordRecord& record : table) EXPECT_EQ(shown(record), kEmptyRecord);
}

}  // namespace
}  // namespace vesto
