// Bytes and time of the terminal display's presents: the first full frame of the guard's picture,
// one step of the manager's prompt slide, one lit entry cell, a present with nothing changed; and,
// for comparison, chafa drawing the same 640 x 200 frame at 80 x 25 cells in 16 colours.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/screen/framebuffer.h"
#include "platform/screen/painter.h"
#include "platform/headless/png_writer.h"
#include "platform/terminal/cell_screen.h"
#include "platform/screen/text_output.h"
#include "platform/screen/text_screen.h"

namespace vesto {
namespace {

constexpr std::string_view kBeginSynchronized = "\x1b[?2026h";
constexpr std::string_view kEndSynchronized = "\x1b[?2026l";
constexpr const char* kPrompt = " Key-in FIRST LETTER of desired SERVICE ";

// A frame drawn the way the programs draw: the plate, an emblem, the password panel with its
// words and entry cells, and the manager's prompt bar with the prompt at `prompt_column` of its
// line (0: no prompt). `lit_cells` entry cells are filled.
Framebuffer drawFrame(int prompt_column, int lit_cells) {
  Framebuffer pixels;
  Painter painter(pixels);
  GraphicsCells cells(pixels);
  TextOutput text(cells, [] {});
  painter.setColor(13);
  painter.drawRectangle(ShapeControl::Filled, 100, 50, 550, 150);
  painter.setColor(15);
  painter.drawRectangle(ShapeControl::Outline, 100, 50, 550, 150);
  painter.drawRectangle(ShapeControl::Outline, 101, 51, 549, 149);
  painter.setColor(8);
  painter.drawRectangle(ShapeControl::Filled, 195, 100, 235, 140);
  painter.drawEllipse(ShapeControl::Filled, 183, 70, 248, 103);
  painter.setColor(0);
  painter.drawRectangle(ShapeControl::Filled, 205, 100, 225, 125);
  painter.drawEllipse(ShapeControl::Filled, 196, 80, 236, 101);
  painter.setColor(1);
  painter.drawRectangle(ShapeControl::Filled, 100, 159, 500, 169);
  painter.setColor(13);
  painter.drawRectangle(ShapeControl::Outline, 135, 159, 457, 169);
  painter.setViewport(275, 69, 375, 130);
  painter.clearViewport();
  painter.setColor(14);
  painter.drawRectangle(ShapeControl::Outline, 1, 1, 100, 61);
  text.setColor(14);
  text.setPosition(12, 37);
  text.outText("Enter Your");
  text.setPosition(14, 38);
  text.setColor(12);
  text.outText("PASSWORD");
  painter.setColor(6);
  painter.drawRectangle(ShapeControl::Outline, 10, 49, 90, 59);
  for (int x = 20; x <= 80; x += 10) {
    painter.moveTo(x, 49);
    painter.lineTo(x, 59);
  }
  painter.setColor(10);
  for (int n = 1; n <= lit_cells; ++n) painter.floodFill(10 * n + 1, 54, 6);
  if (prompt_column > 0) {
    text.setWindow(21, 18, 21, 57);
    text.setWrap(false);
    text.setPosition(1, prompt_column);
    text.setColor(14);
    text.outText(kPrompt);
  }
  return pixels;
}

TerminalTraits traitsFor(int kind) {
  switch (kind) {
    case 1: return {.colours = ColourDepth::TrueColour};
    case 2: return {.quadrants = false, .linux_console = true};
    case 3: return {.sextants = true};
    default: return {};
  }
}

const char* traitsName(int kind) {
  switch (kind) {
    case 1: return "24-bit colour";
    case 2: return "Linux console";
    case 3: return "sextants";
    default: return "16 colours";
  }
}

// The first present: the terminal cleared and every cell written.
void BM_FirstFullFrame(benchmark::State& state) {
  const Framebuffer frame = drawFrame(1, 0);
  const TerminalTraits traits = traitsFor(static_cast<int>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    CellScreen screen(traits);
    std::string out(kBeginSynchronized);
    screen.update(frame, out);
    out += kEndSynchronized;
    benchmark::DoNotOptimize(out.data());
    bytes = out.size();
  }
  state.counters["bytes_per_present"] = static_cast<double>(bytes);
  state.SetLabel(traitsName(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_FirstFullFrame)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

// Presents of one framebuffer that a change drawn into it turns back and forth between two
// pictures, as the display sees a run: `change(pixels, to_second)` draws the change.
template <typename Change>
void presentChanges(benchmark::State& state, Framebuffer pixels, Change change) {
  CellScreen screen(TerminalTraits{});
  std::string out;
  screen.update(pixels, out);
  std::size_t bytes = 0;
  std::int64_t presents = 0;
  bool to_second = true;
  for (auto _ : state) {
    change(pixels, to_second);
    out.assign(kBeginSynchronized);
    screen.update(pixels, out);
    out += kEndSynchronized;
    benchmark::DoNotOptimize(out.data());
    bytes += out.size();
    ++presents;
    to_second = !to_second;
  }
  state.counters["bytes_per_present"] =
      presents > 0 ? static_cast<double>(bytes) / static_cast<double>(presents) : 0.0;
}

// The prompt written again one column further along its line, or back; its first and last
// characters are blanks, which cover the column it leaves (the drawing is timed too).
void BM_PromptSlideStep(benchmark::State& state) {
  presentChanges(state, drawFrame(5, 0), [](Framebuffer& pixels, bool to_second) {
    GraphicsCells cells(pixels);
    TextOutput text(cells, [] {});
    text.setWindow(21, 18, 21, 57);
    text.setWrap(false);
    text.setPosition(1, to_second ? 6 : 5);
    text.setColor(14);
    text.outText(kPrompt);
  });
}
BENCHMARK(BM_PromptSlideStep)->Unit(benchmark::kMicrosecond);

// The third entry cell lit, or put out again, in the password panel's viewport (the fill is
// timed too).
void BM_LitEntryCell(benchmark::State& state) {
  presentChanges(state, drawFrame(1, 2), [](Framebuffer& pixels, bool to_second) {
    Painter painter(pixels);
    painter.setViewport(275, 69, 375, 130);
    painter.setColor(to_second ? 10 : 0);
    painter.floodFill(31, 54, 6);
  });
}
BENCHMARK(BM_LitEntryCell)->Unit(benchmark::kMicrosecond);

// The present before a pause when nothing was drawn since the last one: the same screen, shown
// already.
void BM_NothingChanged(benchmark::State& state) {
  const Framebuffer frame = drawFrame(1, 0);
  CellScreen screen(TerminalTraits{});
  std::string out;
  screen.update(frame, out);
  std::size_t bytes = 0;
  for (auto _ : state) {
    out.assign(kBeginSynchronized);
    screen.update(frame, out);
    benchmark::DoNotOptimize(out.data());
    bytes = out.size() - kBeginSynchronized.size();
  }
  state.counters["bytes_per_present"] = static_cast<double>(bytes);
}
BENCHMARK(BM_NothingChanged)->Unit(benchmark::kMicrosecond);

// chafa as a program (its start included), on the same frame as a PNG.
void BM_ChafaFullFrame(benchmark::State& state) {
  const char* base = std::getenv("TMPDIR");
  std::string path = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                     "/vesto-bench-XXXXXX.png";
  const int fd = ::mkstemps(path.data(), 4);
  if (fd < 0 || !writePng(path, drawFrame(1, 0))) {
    state.SkipWithError("cannot write the frame as PNG");
    if (fd >= 0) ::close(fd);
    return;
  }
  ::close(fd);
  const std::string command = "chafa --format=symbols --colors=16 --size=80x25 --stretch "
                              "--animate=off '" + path + "' 2>/dev/null";
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::FILE* chafa = ::popen(command.c_str(), "r");
    if (chafa == nullptr) {
      state.SkipWithError("cannot run chafa");
      break;
    }
    bytes = 0;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, chafa)) > 0;) bytes += got;
    if (::pclose(chafa) != 0 || bytes == 0) {
      state.SkipWithError("chafa failed (is it installed? tools/install-deps)");
      break;
    }
  }
  ::unlink(path.c_str());
  state.counters["bytes_per_present"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ChafaFullFrame)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vesto

BENCHMARK_MAIN();
