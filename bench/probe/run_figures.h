// The figures of start-up runs taken in turns: each command's median and spread, its ratio to
// the first command (the reference) over all runs and turn by turn, and whether what else ran
// on the machine meanwhile leaves the figures usable.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vesto::bench {

struct Spread {
  double median = 0.0;
  double p10 = 0.0;
  double p90 = 0.0;
  double min = 0.0;
};

// The spread of `values` (in any order); all zero when there are none.
Spread spreadOf(std::vector<double> values);

// The times of one invocation's counted runs: turns[t][c] holds command c's runs in turn t.
using TurnTimes = std::vector<std::vector<std::vector<double>>>;

// Command `command` against command 0: the ratio of the medians of all their runs, and the
// spread of the ratios of their medians turn by turn (turns where either has no run are left out).
struct Ratio {
  double overall = 0.0;
  Spread by_turn;
  std::size_t turns = 0;
  // How far the ratio may be off, with 90 % confidence, judged by how the turns' ratios spread:
  // their standard deviation (from the 10th to the 90th percentile, as of a normal spread) and
  // the standard error of a median of that many turns.
  double uncertainty() const;
};
Ratio ratioToReference(const TurnTimes& turns, std::size_t command);

// The extra time of command `command` over command 0, in microseconds: the difference of the
// medians of all their runs, and the median of their differences turn by turn (turns where either
// has no run are left out).
struct Extra {
  double of_medians = 0.0;
  double by_turn = 0.0;
};
Extra extraOverReference(const TurnTimes& turns, std::size_t command);

// The order in which `commands` commands run in turn `turn`: each turn starts one command further
// on (A B, B A, A B ...; A B C, B C A, C A B ...), so that none always runs after the same one.
std::vector<std::size_t> turnOrder(std::size_t commands, std::size_t turn);

// All runs of command `command`, over every turn.
std::vector<double> runsOf(const TurnTimes& turns, std::size_t command);

// What else happened while the runs were taken.
struct Disturbance {
  double preempted_share = 0.0;    // runs during which the program was put off its processor
  double others_busy_share = 0.0;  // of every processor's time, what other processes used
  double steal_share = 0.0;        // of the programs' processor's time, what the host took
};

struct Verdict {
  bool usable = true;
  std::string reason;  // why not, in words for the report; empty when usable
};

// The limits past which a figure says more about the machine than about the program.
inline constexpr double kMostRatioUncertainty = 0.10;  // of the ratio
inline constexpr double kMostPreemptedShare = 0.25;
inline constexpr double kMostStealShare = 0.05;
inline constexpr double kMostOthersBusyShare = 0.85;

// Whether a ratio taken in turns under `disturbance` can be used; `ratio` is null for a figure
// that has none (one command alone).
Verdict judge(const Ratio* ratio, const Disturbance& disturbance);

}  // namespace vesto::bench
