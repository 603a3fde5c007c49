// The table rules of the services, as tables of cases: which slots Modify and Delete serve, where
// Add may append, and which records compaction keeps and how it writes them again.
#include "manager/table_rules.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace vesto {
namespace {

const char* nameOf(SlotVerdict verdict) {
  switch (verdict) {
    case SlotVerdict::Serve: return "Serve";
    case SlotVerdict::PositioningFails: return "PositioningFails";
    case SlotVerdict::Refuse: return "Refuse";
  }
  return "?";
}

TEST(SlotRange, SlotsOneToTheRecordsHeldPlusOneAtMostTen) {
  struct Case {
    long length;
    std::int32_t highest;
  };
  const Case cases[] = {
      {0, 1},   {9, 2},   {36, 5},  {45, 6},  {81, 10}, {90, 10},
      {99, 10},                                  // more than ten records: still slot 10 at most
      {20, 3},  {8, 1},   {88, 10},              // a fragment stands in the slot behind them
  };
  for (const Case& c : cases) EXPECT_EQ(highestServedSlot(c.length), c.highest) << c.length;
}

TEST(SlotRange, EachTypedNumberHasOneVerdict) {
  constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  struct Case {
    std::optional<std::int32_t> typed;
    std::optional<long> length;
    SlotVerdict verdict;
  };
  const Case cases[] = {
      {1, 45L, SlotVerdict::Serve},
      {5, 45L, SlotVerdict::Serve},
      {6, 45L, SlotVerdict::Serve},  // appends the sixth record
      {7, 45L, SlotVerdict::Refuse},  // would leave a gap
      {10, 90L, SlotVerdict::Serve},
      {11, 90L, SlotVerdict::Refuse},
      {11, 200L, SlotVerdict::Refuse},  // never beyond slot 10
      {1, 0L, SlotVerdict::Serve},
      {2, 0L, SlotVerdict::Refuse},
      {0, 45L, SlotVerdict::PositioningFails},
      {-1, 45L, SlotVerdict::PositioningFails},
      {kMin, 45L, SlotVerdict::PositioningFails},  // its wrapped offset is positive
      {kMax, 45L, SlotVerdict::Refuse},
      {std::nullopt, 45L, SlotVerdict::Refuse},  // not a number
      {10, std::nullopt, SlotVerdict::Serve},    // length unknown: the ten slots bound it
      {11, std::nullopt, SlotVerdict::Refuse},
      {0, std::nullopt, SlotVerdict::PositioningFails},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(nameOf(judgeSlot(c.typed, c.length)), nameOf(c.verdict))
        << "slot " << (c.typed ? std::to_string(*c.typed) : "none") << ", length "
        << (c.length ? std::to_string(*c.length) : "unknown");
  }
}

TEST(AppendRoom, TheNewRecordEndsAtSlotTenAtTheLatestAndOnItsOffset) {
  struct Case {
    long length;
    bool room;
    int fill_bytes;
  };
  const Case cases[] = {
      {0, true, 0},  {9, true, 0},   {72, true, 0},  {81, true, 0},  // the tenth at 81-89
      {90, false, 0}, {99, false, 0},
      {20, true, 7},                                   // fragment of 2 bytes filled out
      {80, true, 1},  {82, false, 8}, {88, false, 2},  // the fragment is the tenth record
  };
  for (const Case& c : cases) {
    const AppendPlan plan = planAppend(c.length);
    EXPECT_EQ(plan.room, c.room) << c.length;
    EXPECT_EQ(plan.fill_bytes, c.fill_bytes) << c.length;
  }
}

TEST(CompactionRecords, FreeAndZeroLedRecordsGoOthersAreWrittenAsListed) {
  struct Case {
    std::string record;
    RecordFate fate;
    std::string text;  // as kept, when kept: the first eight bytes, cut at a zero byte
  };
  const Case cases[] = {
      {"ABC      ", RecordFate::Keep, "ABC     "},
      {"ABCDEFGH ", RecordFate::Keep, "ABCDEFGH"},
      {"ABCDEFGHX", RecordFate::Keep, "ABCDEFGH"},  // the ninth byte is never kept
      {std::string(9, '\x04'), RecordFate::Drop, ""},
      {"\x04" "BC      ", RecordFate::Drop, ""},  // only the first byte counts
      {"A\x04" "C      ", RecordFate::Keep, "A\x04" "C     "},
      {std::string("\0BC      ", 9), RecordFate::Drop, ""},
      {std::string("AB\0CD    ", 9), RecordFate::Keep, "AB"},  // as the list shows it
      {"         ", RecordFate::Keep, "        "},  // a password of blanks, possible at setup
      {"AB", RecordFate::Keep, "AB"},                // a fragment at the end of the file
      {"\x04\x04", RecordFate::Drop, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(recordFate(c.record) == RecordFate::Keep, c.fate == RecordFate::Keep) << c.record;
    if (c.fate == RecordFate::Keep) {
      const auto text = keptText(c.record);
      EXPECT_EQ(std::string(text.data()), c.text) << c.record;
      EXPECT_EQ(text[kRecordSize - 1], '\0') << "terminated";
    }
  }
}

}  // namespace
}  // namespace vesto
