// What a slot of the password list shows, the room rule for Add, and what each key chooses at
// the services menu.
#include "manager/menu_rules.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace vesto {
namespace {

ListRecord recordOf(const std::string& bytes) {
  ListRecord record{};
  for (std::size_t i = 0; i < bytes.size() && i < kRecordSize; ++i) record[i] = bytes[i];
  return record;
}

TEST(SlotText, IsTheRecordsFirstEightBytesOrNowFree) {
  struct Case {
    std::string record;
    std::string shown;
  };
  const Case cases[] = {
      {"ABC      ", "ABC     "},
      {"12345678 ", "12345678"},
      {"ABCDEFGHI", "ABCDEFGH"},                 // byte 9 is never shown
      {std::string("AB\0CDEFG ", 9), "AB"},      // cut at the first zero byte
      {"", "now free"},                          // nothing was read
      {std::string("\0XYZ     ", 9), "now free"},
      {std::string(9, '\x04'), "now free"},      // the free-slot record
      {"\x04" "ABCDEFG ", "now free"},           // only the first byte counts
      {"A\x04" "BC     ", "A\x04" "BC    "},
      {"XY", "XY"},                              // a short read shows what it got
      {" -\b\t    ", " -\b\t    "},              // setup may store any code 1-127 but 13
  };
  for (const Case& c : cases) {
    std::array<char, 18> slot_text{};
    slot_text.fill('#');
    formatSlotText(recordOf(c.record), slot_text);
    EXPECT_EQ(std::string(slot_text.data()), c.shown) << "record \"" << c.record << "\"";
  }
}

TEST(SlotText, IsCutToTheBufferItIsGiven) {
  std::array<char, 4> small{};
  formatSlotText(recordOf("ABCDEFGH "), small);
  EXPECT_EQ(std::string(small.data()), "ABC");
  formatSlotText(recordOf("ABC"), std::span<char>());  // nothing to write into: nothing happens
}

TEST(MenuChoice, EachKeyChoosesAsTheMenuOffersIt) {
  struct Case {
    int code;
    long table_length;
    MenuChoice choice;
  };
  const Case cases[] = {
      {'A', 0, MenuChoice::Add},          {'a', 81, MenuChoice::Add},
      {'A', 88, MenuChoice::Add},         {'A', 89, MenuChoice::Unavailable},
      {'a', 90, MenuChoice::Unavailable}, {'A', 1000, MenuChoice::Unavailable},
      {'M', 90, MenuChoice::Modify},      {'m', 0, MenuChoice::Modify},
      {'D', 90, MenuChoice::Delete},      {'d', 9, MenuChoice::Delete},
      {'E', 90, MenuChoice::Exit},        {'e', 0, MenuChoice::Exit},
      {0, 0, MenuChoice::Illegal},        {'X', 0, MenuChoice::Illegal},
      {'B', 0, MenuChoice::Illegal},      {13, 0, MenuChoice::Illegal},
      {27, 0, MenuChoice::Illegal},       {'1', 0, MenuChoice::Illegal},
      {'A' + 128, 0, MenuChoice::Illegal}, {'a' + 128, 0, MenuChoice::Illegal},
      {'`', 0, MenuChoice::Illegal},      {'{', 0, MenuChoice::Illegal},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(choiceFor(c.code, c.table_length), c.choice)
        << "code " << c.code << " with " << c.table_length << " bytes";
  }
}

TEST(RoomRule, AddHasRoomUpToNineRecords) {
  EXPECT_TRUE(addHasRoom(0));
  EXPECT_TRUE(addHasRoom(9 * kRecordSize));
  EXPECT_TRUE(addHasRoom(88));
  EXPECT_FALSE(addHasRoom(89));
  EXPECT_FALSE(addHasRoom(10 * kRecordSize));
}

}  // namespace
}  // namespace vesto
