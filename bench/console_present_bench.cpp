// What a present costs the console display on a 1280 x 800 monitor (2 x 4 blocks), drawing into
// scanout memory as a KMS dumb buffer gives it: the first full frame, a frame that changed by one
// lit entry cell, and a present with nothing drawn since the last. The device and the terminal
// are in memory, so only the display's own work is timed.
#include <benchmark/benchmark.h>

#include <linux/kd.h>

#include <cstdint>
#include <vector>

#include "platform/console/console_display.h"
#include "platform/screen/text_screen.h"

namespace vesto {
namespace {

class MemoryVt final : public VtControl {
 public:
  int displayMode(int, int& mode) override { return mode = KD_TEXT, 0; }
  int setDisplayMode(int, int) override { return 0; }
  int keyboardMode(int, int& mode) override { return mode = K_UNICODE, 0; }
  int setKeyboardMode(int, int) override { return 0; }
  int settings(int, termios& settings) override { return settings = {}, 0; }
  int setSettings(int, const termios&) override { return 0; }
  int shown(int, bool& shown) override { return shown = true, 0; }
};

class MemoryScanout final : public Scanout {
 public:
  MemoryScanout() : memory_(std::size_t{1280} * 4 * 800) {
    surface_ = {memory_.data(), 1280 * 4, 1280, 800, kXrgb8888};
  }
  const ScanoutSurface& surface() const override { return surface_; }
  void flush(const std::vector<PixelRect>& areas) override { benchmark::DoNotOptimize(areas.data()); }
  void giveBack() override {}

 private:
  std::vector<std::uint8_t> memory_;
  ScanoutSurface surface_;
};

std::unique_ptr<ConsoleDisplay> openDisplay(MemoryVt& vt) {
  auto display = ConsoleDisplay::open(ConsoleDisplay::Options{
      .terminal_fd = 0,
      .bell_fd = -1,
      .term = "linux",
      .vt = &vt,
      .take_scanout = []() -> std::variant<std::unique_ptr<Scanout>, std::string> {
        return std::make_unique<MemoryScanout>();
      },
      .take_text_console_memory = {},
  });
  return std::move(std::get<std::unique_ptr<ConsoleDisplay>>(display));
}

// A screen of the guard's kind: most of it one colour, a plate, some text-sized detail.
Framebuffer guardLikeScreen() {
  Framebuffer screen;
  for (int y = 50; y < 150; ++y) {
    screen.writer({100, y, 539, y}).fillRow(y, 100, 539, 13);
    for (int x = 280; x < 360; x += 3) screen.set(x, y, static_cast<std::uint8_t>(y % 16));
  }
  return screen;
}

void BM_FirstFullFrame(benchmark::State& state) {
  MemoryVt vt;
  const Framebuffer screen = guardLikeScreen();
  TextScreen text;
  for (auto _ : state) {
    state.PauseTiming();
    auto display = openDisplay(vt);
    state.ResumeTiming();
    display->present({VideoMode::Graphics, screen, text});
    state.PauseTiming();
    display.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FirstFullFrame)->Unit(benchmark::kMillisecond);

// One entry cell (8 x 8 screen pixels) lit and emptied in turn, its fill included.
void BM_OneLitEntryCell(benchmark::State& state) {
  MemoryVt vt;
  auto display = openDisplay(vt);
  Framebuffer screen = guardLikeScreen();
  TextScreen text;
  display->present({VideoMode::Graphics, screen, text});
  std::uint8_t colour = 10;
  for (auto _ : state) {
    const auto writer = screen.writer({300, 120, 307, 127});
    for (int y = 120; y < 128; ++y) writer.fillRow(y, 300, 307, colour);
    display->present({VideoMode::Graphics, screen, text});
    colour = colour == 10 ? 0 : 10;
  }
}
BENCHMARK(BM_OneLitEntryCell)->Unit(benchmark::kMillisecond);

void BM_NothingDrawnSinceTheLast(benchmark::State& state) {
  MemoryVt vt;
  auto display = openDisplay(vt);
  const Framebuffer screen = guardLikeScreen();
  TextScreen text;
  display->present({VideoMode::Graphics, screen, text});
  for (auto _ : state) display->present({VideoMode::Graphics, screen, text});
}
BENCHMARK(BM_NothingDrawnSinceTheLast)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vesto

BENCHMARK_MAIN();
