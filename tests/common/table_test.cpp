// The record layout every writer of the password table shares, and the slot offsets.
#include "common/table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace vesto {
namespace {

// Returns the bytes `writeRecord` puts into an empty temporary file. The position after writing
// gives their number, which must also be the function's return value. The rewind is needed
// besides: C requires repositioning between writing to a stream and reading from it.
std::string recordOf(const char* password) {
  std::FILE* memory = std::tmpfile();
  EXPECT_NE(memory, nullptr);
  const int written = writeRecord(memory, password);
  std::string bytes(static_cast<std::size_t>(std::ftell(memory)), '\0');
  std::rewind(memory);
  EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), memory), bytes.size());
  std::fclose(memory);
  EXPECT_EQ(written, static_cast<int>(bytes.size()));
  return bytes;
}

TEST(TableRecord, IsThePasswordFilledOutWithSpacesToNineBytes) {
  struct Case {
    const char* password;
    std::string record;
  };
  // Eight characters still leave one closing space; only nine or more fill the record without any.
  const Case cases[] = {
      {"ABC", "ABC      "},
      {"ABCDEFGH", "ABCDEFGH "},
      {"", "         "},
      {"\x04\x04\x04\x04\x04\x04\x04\x04\x04", std::string(9, '\x04')},  // the free-slot record
      {"TOOLONGPASS", "TOOLONGPA"},                                    // cut at nine
  };
  for (const Case& c : cases) EXPECT_EQ(recordOf(c.password), c.record) << c.password;
}

TEST(TableSlots, SlotNStartsAtNineTimesNMinusOne) {
  // One offset for each of ten slots, from 0 for slot 1 to 81 for slot 10. If `kMaxRecords` grows,
  // this list must grow with it, or the loop reads past its end.
  const std::int32_t expected[] = {0, 9, 18, 27, 36, 45, 54, 63, 72, 81};
  for (std::int32_t slot = 1; slot <= kMaxRecords; ++slot) {
    EXPECT_EQ(slotOffset(slot), expected[slot - 1]) << "slot " << slot;
  }
  EXPECT_EQ(slotOffset(0), -9) << "slot 0 lies before the file";
  EXPECT_LT(slotOffset(-3), 0);
}

}  // namespace
}  // namespace vesto
