// What a present costs the headless display when every changed frame is written (VESTO_FRAMES):
// a frame that changed by one lit entry cell becomes a PNG file; an unchanged frame is only
// compared. A pause of no length is a present, so the facility is driven as the programs drive it.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "common/emblem.h"
#include "common/screen.h"

namespace vesto {
namespace {

std::filesystem::path g_frames;

std::uintmax_t bytesOfFrames(std::size_t& files) {
  std::uintmax_t bytes = 0;
  files = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(g_frames, error)) {
    bytes += entry.file_size(error);
    ++files;
  }
  return bytes;
}

void removeFrames() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(g_frames, error)) {
    std::filesystem::remove(entry.path(), error);
  }
}

// The guard's picture with entry cell 1 lit and emptied in turn: every present writes a frame.
void BM_ChangedFrameWritten(benchmark::State& state) {
  setVideoMode(kGraphicsMode);
  drawEmblem(EmblemFor::Guard);
  drawPasswordPanel();
  busyWaitDelay(1);
  removeFrames();
  bool lit = false;
  for (auto _ : state) {
    lit = !lit;
    setColor(lit ? 10 : 0);
    fillEntryCell(1);
    busyWaitDelay(1);
  }
  std::size_t files = 0;
  const std::uintmax_t bytes = bytesOfFrames(files);
  state.counters["bytes_per_frame"] =
      files > 0 ? static_cast<double>(bytes) / static_cast<double>(files) : 0.0;
  removeFrames();
}
// Each iteration leaves a file behind until the end of the run: a fixed number of them.
BENCHMARK(BM_ChangedFrameWritten)->Iterations(500)->Unit(benchmark::kMicrosecond);

// The same picture presented again: compared with the last frame written, nothing is written.
void BM_UnchangedFrame(benchmark::State& state) {
  setVideoMode(kGraphicsMode);
  drawEmblem(EmblemFor::Guard);
  drawPasswordPanel();
  busyWaitDelay(1);
  for (auto _ : state) busyWaitDelay(1);
  removeFrames();
}
BENCHMARK(BM_UnchangedFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vesto

int main(int argc, char** argv) {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::temp_directory_path(error) /
                                       ("vesto-present-bench-" + std::to_string(::getpid()));
  vesto::g_frames = folder / "frames";
  std::filesystem::create_directories(folder / "drive-c", error);
  ::setenv("VESTO_VIDEO", "headless", 1);
  ::setenv("VESTO_DRIVE_C", (folder / "drive-c").c_str(), 1);
  ::setenv("VESTO_DELAY_NS", "0", 1);
  ::setenv("VESTO_FRAMES", vesto::g_frames.c_str(), 1);
  for (const char* unused : {"VESTO_SCREEN", "VESTO_RESTART"}) ::unsetenv(unused);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(folder, error);
  return 0;
}
