// The counted pauses as they are spent: the real length of busyWaitDelay for the counts the
// programs use, against counts x the delay unit, and the processor time a pause costs. The
// display is the one the settings choose (run it in a terminal for the terminal display's pauses).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <variant>

#include "common/screen.h"
#include "platform/host/settings.h"

namespace vesto {
namespace {

// The unit the facility reads, so that the nominal length is the programs' own.
std::int64_t delayUnitNs() {
  const auto settings = readSettings([](const char* name) { return std::getenv(name); });
  const auto* read = std::get_if<Settings>(&settings);
  return read != nullptr ? read->delay_ns : kDefaultDelayNs;
}

double processCpuSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void sleepFor(double seconds) {
  const auto whole = static_cast<std::time_t>(seconds);
  const timespec request{.tv_sec = whole,
                         .tv_nsec = static_cast<long>((seconds - static_cast<double>(whole)) * 1e9)};
  ::clock_nanosleep(CLOCK_MONOTONIC, 0, &request, nullptr);
}

// Real time per pause against its nominal length; the processor time counts every thread of the
// process, the display's included.
template <typename Pause>
void measurePauses(benchmark::State& state, Pause pause) {
  const auto counts = static_cast<std::int32_t>(state.range(0));
  const double nominal_s = static_cast<double>(counts) * static_cast<double>(delayUnitNs()) * 1e-9;
  if (nominal_s <= 0.0) {
    state.SkipWithError("VESTO_DELAY_NS=0: there are no pauses to measure");
    return;
  }
  double worst_over_s = 0.0;
  double total_s = 0.0;
  const double cpu_before = processCpuSeconds();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    pause(counts, nominal_s);
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    total_s += spent.count();
    worst_over_s = std::max(worst_over_s, spent.count() - nominal_s);
  }
  const double cpu_s = processCpuSeconds() - cpu_before;
  const auto pauses = static_cast<double>(state.iterations());
  state.counters["nominal_ms"] = nominal_s * 1e3;
  state.counters["mean_over_pct"] = (total_s / pauses - nominal_s) / nominal_s * 100.0;
  state.counters["worst_over_pct"] = worst_over_s / nominal_s * 100.0;
  state.counters["cpu_us_per_pause"] = cpu_s / pauses * 1e6;
  state.counters["cpu_pct"] = cpu_s / total_s * 100.0;
}

void BM_Pause(benchmark::State& state) {
  measurePauses(state, [](std::int32_t counts, double) { busyWaitDelay(counts); });
}

// What the same length costs as one plain sleep of the system, with nothing around it: the
// floor under a pause's overshoot and its processor time on this machine.
void BM_PlainSleep(benchmark::State& state) {
  measurePauses(state, [](std::int32_t, double nominal_s) { sleepFor(nominal_s); });
}

// About six seconds a length, at the default unit; the short pauses get more runs.
void lengths(benchmark::internal::Benchmark* pause) {
  pause->UseRealTime()->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_Pause)->Arg(1000)->Iterations(300)->Apply(lengths);
BENCHMARK(BM_Pause)->Arg(15000)->Iterations(20)->Apply(lengths);
BENCHMARK(BM_Pause)->Arg(100000)->Iterations(3)->Apply(lengths);
BENCHMARK(BM_Pause)->Arg(150000)->Iterations(2)->Apply(lengths);
BENCHMARK(BM_PlainSleep)->Arg(1000)->Iterations(300)->Apply(lengths);
BENCHMARK(BM_PlainSleep)->Arg(15000)->Iterations(20)->Apply(lengths);

}  // namespace
}  // namespace vesto

int main(int argc, char** argv) {
  // The pauses run in the graphics mode, where the programs pause; drive C is only needed to
  // start the facility, and a folder of our own serves.
  std::error_code error;
  const std::filesystem::path drive_c =
      std::filesystem::temp_directory_path(error) / ("vesto-pause-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directory(drive_c, error);
  ::setenv("VESTO_DRIVE_C", drive_c.c_str(), 1);
  for (const char* unused : {"VESTO_SCREEN", "VESTO_FRAMES", "VESTO_RESTART"}) ::unsetenv(unused);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  vesto::setVideoMode(vesto::kGraphicsMode);
  benchmark::RunSpecifiedBenchmarks();
  vesto::setVideoMode(vesto::kStartMode);
  benchmark::Shutdown();
  std::filesystem::remove_all(drive_c, error);
  return 0;
}
