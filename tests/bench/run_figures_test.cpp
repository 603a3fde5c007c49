// The figures of runs in turns: spreads, the ratio to the reference over all runs and turn by
// turn, and the rule that calls a figure unusable under load.
#include "bench/probe/run_figures.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vesto::bench {
namespace {

TEST(Spread, TakesTheMedianAndTheTenthAndNinetiethOfAnyOrder) {
  std::vector<double> values;
  for (int value = 100; value >= 1; --value) values.push_back(value);
  const Spread spread = spreadOf(values);
  EXPECT_DOUBLE_EQ(spread.median, 51.0);
  EXPECT_DOUBLE_EQ(spread.p10, 11.0);
  EXPECT_DOUBLE_EQ(spread.p90, 90.0);
  EXPECT_DOUBLE_EQ(spread.min, 1.0);
  EXPECT_DOUBLE_EQ(spreadOf({}).median, 0.0);
}

TEST(RatioToReference, ComparesEachTurnWithItself) {
  // A load spike in the second turn slows both commands alike: turn by turn the ratio holds,
  // while one command's runs alone would carry the spike.
  const TurnTimes turns = {
      {{1.0, 1.0, 1.0}, {1.2, 1.2, 1.2}},
      {{3.0, 3.0, 3.0}, {3.6, 3.6, 3.6}},
      {{1.0, 1.0, 1.0}, {1.2, 1.2, 1.2}},
  };
  const Ratio ratio = ratioToReference(turns, 1);
  EXPECT_NEAR(ratio.overall, 1.2, 1e-9);
  EXPECT_NEAR(ratio.by_turn.p10, 1.2, 1e-9);
  EXPECT_NEAR(ratio.by_turn.p90, 1.2, 1e-9);
  EXPECT_EQ(ratio.turns, 3u);
  EXPECT_EQ(runsOf(turns, 1).size(), 9u);
}

TEST(RatioToReference, LeavesOutTurnsWhereEitherHasNoRun) {
  const TurnTimes turns = {
      {{2.0}, {3.0}},
      {{}, {9.0}},
      {{2.0}, {}},
  };
  const Ratio ratio = ratioToReference(turns, 1);
  EXPECT_EQ(ratio.turns, 1u);
  EXPECT_DOUBLE_EQ(ratio.by_turn.median, 1.5);
}

TEST(ExtraOverReference, GivesTheMicrosecondsAddedOverAllRunsAndTurnByTurn) {
  // The second command takes 150 us more in every turn; the third turn has no run of the
  // reference, so its run counts in the medians of all runs alone (the upper middle of four).
  const TurnTimes turns = {
      {{1000.0}, {1150.0}},
      {{1100.0}, {1250.0}},
      {{}, {1300.0}},
      {{1200.0}, {1350.0}},
  };
  const Extra extra = extraOverReference(turns, 1);
  EXPECT_DOUBLE_EQ(extra.by_turn, 150.0);
  EXPECT_DOUBLE_EQ(extra.of_medians, 1300.0 - 1100.0);
  EXPECT_DOUBLE_EQ(ratioToReference(turns, 1).overall, 1300.0 / 1100.0);
  EXPECT_DOUBLE_EQ(extraOverReference(turns, 0).by_turn, 0.0);
  // A quicker command has a negative extra.
  const TurnTimes quicker = {{{500.0}, {400.0}}, {{520.0}, {410.0}}, {{510.0}, {420.0}}};
  EXPECT_DOUBLE_EQ(extraOverReference(quicker, 1).by_turn, -100.0);
  EXPECT_DOUBLE_EQ(extraOverReference(quicker, 1).of_medians, -100.0);
}

TEST(TurnOrder, StartsEachTurnOneCommandFurtherOn) {
  struct Case {
    std::size_t commands, turn;
    std::vector<std::size_t> order;
  };
  const Case cases[] = {
      {2, 0, {0, 1}}, {2, 1, {1, 0}}, {2, 2, {0, 1}}, {2, 7, {1, 0}},
      {3, 0, {0, 1, 2}}, {3, 1, {1, 2, 0}}, {3, 2, {2, 0, 1}}, {3, 3, {0, 1, 2}},
      {1, 5, {0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(turnOrder(c.commands, c.turn), c.order) << c.commands << " commands, turn " << c.turn;
  }
  // Over as many turns as commands, each command runs once in each place.
  for (std::size_t place = 0; place < 3; ++place) {
    std::vector<std::size_t> seen;
    for (std::size_t turn = 0; turn < 3; ++turn) seen.push_back(turnOrder(3, turn)[place]);
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::size_t>{0, 1, 2}));
  }
}

TEST(Judge, CallsAFigureUnusableWhenTheMachineSaysMoreThanTheProgram) {
  const Ratio steady{.overall = 1.2, .by_turn = {.median = 1.2, .p10 = 1.15, .p90 = 1.25}, .turns = 20};
  // Turns that spread from 0.9 to 1.5: over twenty turns the median is known to within 9 %,
  // over five only to within 18 %.
  const Ratio spread_many{.overall = 1.2, .by_turn = {.median = 1.2, .p10 = 0.9, .p90 = 1.5}, .turns = 20};
  const Ratio spread_few{.overall = 1.2, .by_turn = {.median = 1.2, .p10 = 0.9, .p90 = 1.5}, .turns = 5};
  const Ratio one_turn{.overall = 1.2, .by_turn = {.median = 1.2, .p10 = 1.2, .p90 = 1.2}, .turns = 1};
  struct Case {
    const char* what;
    const Ratio* ratio;
    Disturbance disturbance;
    bool usable;
    const char* reason_holds;
  };
  const Case cases[] = {
      {"a steady ratio on a quiet machine", &steady, {}, true, ""},
      {"a single command on a quiet machine", nullptr, {}, true, ""},
      {"turns that spread, many of them", &spread_many, {}, true, ""},
      {"turns that spread, few of them", &spread_few, {}, false, "known only to ± 18 % (its turns gave 0.90 to 1.50)"},
      {"a single turn", &one_turn, {}, false, "fewer than two turns"},
      {"most runs preempted", &steady, {.preempted_share = 0.5}, false, "50 % of the runs"},
      {"a quarter preempted is tolerated", &steady, {.preempted_share = 0.25}, true, ""},
      {"the host stole the processor", nullptr, {.steal_share = 0.10}, false, "host took 10 %"},
      {"every processor busy", &steady, {.others_busy_share = 0.95}, false, "95 % of the processors"},
      {"half the machine busy", &steady, {.others_busy_share = 0.5}, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Verdict verdict = judge(c.ratio, c.disturbance);
    EXPECT_EQ(verdict.usable, c.usable);
    EXPECT_NE(verdict.reason.find(c.reason_holds), std::string::npos) << verdict.reason;
    EXPECT_EQ(verdict.reason.empty(), c.usable) << verdict.reason;
  }
}

}  // namespace
}  // namespace vesto::bench
