// Medians, spreads and turn-by-turn ratios of start-up runs, and the rule that calls a figure
// unusable.
#include "bench/probe/run_figures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vesto::bench {
namespace {

// Picks the nearest element instead of interpolating: q times the last index, rounded by the added
// 0.5 and the truncating cast. Ten values give p90 index 8.6, so 8; four values give median index
// 2, the upper of the middle pair. `sorted` must be ascending and not empty, because size() - 1
// would wrap around at zero.
double quantile(const std::vector<double>& sorted, double q) {
  const auto index = static_cast<std::size_t>(q * static_cast<double>(sorted.size() - 1) + 0.5);
  return sorted[std::min(index, sorted.size() - 1)];
}

std::string percent(double share) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f %%", share * 100.0);
  return text;
}

}  // namespace

Spread spreadOf(std::vector<double> values) {
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  return {.median = quantile(values, 0.5),
          .p10 = quantile(values, 0.1),
          .p90 = quantile(values, 0.9),
          .min = values.front()};
}

// Pools the runs turn by turn; a turn with too few entries for `command` adds nothing.
std::vector<double> runsOf(const TurnTimes& turns, std::size_t command) {
  std::vector<double> runs;
  for (const auto& turn : turns) {
    if (command < turn.size()) runs.insert(runs.end(), turn[command].begin(), turn[command].end());
  }
  return runs;
}

Ratio ratioToReference(const TurnTimes& turns, std::size_t command) {
  Ratio ratio;
  // Without runs a median is 0, and `overall` then keeps its 0.0 instead of dividing by zero.
  const double reference = spreadOf(runsOf(turns, 0)).median;
  const double measured = spreadOf(runsOf(turns, command)).median;
  if (reference > 0.0) ratio.overall = measured / reference;
  std::vector<double> by_turn;
  for (const auto& turn : turns) {
    // The size check must come first: it also proves that the turn has an entry 0 to look at.
    if (command >= turn.size() || turn[0].empty() || turn[command].empty()) continue;
    const double turn_reference = spreadOf(turn[0]).median;
    // Both medians come from the same turn, so a slowdown that hits the whole turn largely cancels
    // out of its ratio.
    if (turn_reference > 0.0) by_turn.push_back(spreadOf(turn[command]).median / turn_reference);
  }
  // Counted before the vector is moved away on the next line; only turns that gave a ratio count.
  ratio.turns = by_turn.size();
  ratio.by_turn = spreadOf(std::move(by_turn));
  return ratio;
}

Extra extraOverReference(const TurnTimes& turns, std::size_t command) {
  Extra extra;
  extra.of_medians = spreadOf(runsOf(turns, command)).median - spreadOf(runsOf(turns, 0)).median;
  std::vector<double> by_turn;
  for (const auto& turn : turns) {
    if (command >= turn.size() || turn[0].empty() || turn[command].empty()) continue;
    by_turn.push_back(spreadOf(turn[command]).median - spreadOf(turn[0]).median);
  }
  extra.by_turn = spreadOf(std::move(by_turn)).median;
  return extra;
}

std::vector<std::size_t> turnOrder(std::size_t commands, std::size_t turn) {
  std::vector<std::size_t> order;
  // For three commands, turn 1 gives 1, 2, 0 and turn 3 is back at 0, 1, 2.
  for (std::size_t i = 0; i < commands; ++i) order.push_back((turn + i) % commands);
  return order;
}

double Ratio::uncertainty() const {
  // One turn shows no spread, so 0.0 here means unknown, not exact; judge() tests the number of
  // turns before it relies on this value.
  if (turns < 2) return 0.0;
  // The 10th and 90th percentiles of a normal spread lie 2 x 1.2816 standard deviations apart;
  // a median's standard error is sqrt(pi / 2) times the mean's; 1.645 of them hold 90 %.
  const double deviation = (by_turn.p90 - by_turn.p10) / (2.0 * 1.2816);
  // With p10 0.95, p90 1.05 and nine turns, the deviation is about 0.039 and the result about
  // 0.027. Four times the turns halve it.
  return 1.645 * 1.2533 * deviation / std::sqrt(static_cast<double>(turns));
}

// Collects every reason that applies instead of stopping at the first, so the report names them
// all. The limits are exclusive: a share exactly at its limit still passes.
Verdict judge(const Ratio* ratio, const Disturbance& disturbance) {
  std::vector<std::string> reasons;
  if (ratio != nullptr) {
    if (ratio->turns < 2) {
      // The uncertainty is compared with a tenth of the ratio itself, so a ratio of 2.0 may be off
      // by 0.2.
      reasons.emplace_back("fewer than two turns");
    } else if (ratio->uncertainty() > kMostRatioUncertainty * ratio->overall) {
      char text[128];
      std::snprintf(text, sizeof text,
                    "the ratio is known only to ± %.0f %% (its turns gave %.2f to %.2f)",
                    100.0 * ratio->uncertainty() / ratio->overall, ratio->by_turn.p10,
                    ratio->by_turn.p90);
      reasons.emplace_back(text);
    }
  }
  if (disturbance.preempted_share > kMostPreemptedShare) {
    reasons.push_back(percent(disturbance.preempted_share) + " of the runs were put off their processor");
  }
  if (disturbance.steal_share > kMostStealShare) {
    reasons.push_back("the host took " + percent(disturbance.steal_share) +
                      " of the programs' processor");
  }
  if (disturbance.others_busy_share > kMostOthersBusyShare) {
    reasons.push_back("other work kept " + percent(disturbance.others_busy_share) +
                      " of the processors busy");
  }
  Verdict verdict;
  verdict.usable = reasons.empty();
  for (const std::string& reason : reasons) {
    verdict.reason += (verdict.reason.empty() ? "" : "; ") + reason;
  }
  return verdict;
}

}  // namespace vesto::bench
