// Bytes and time of the terminal display's presents: the guard's first frame (its opening picture),
// one step of the manager's prompt slide, one lit entry cell, a present with nothing changed.
// (chafa is compared with the guard process against process, by tools/bench's start-up probe.)
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "bench/guard_picture.h"
#include "common/emblem.h"
#include "common/screen.h"

#include "platform/screen/framebuffer.h"
#include "platform/screen/painter.h"
#include "platform/terminal/cell_screen.h"
#include "platform/screen/text_output.h"
#include "platform/screen/text_screen.h"

namespace vesto {
namespace {

constexpr std::string_view kBeginSynchronized = "\x1b[?2026h";
constexpr std::string_view kEndSynchronized = "\x1b[?2026l";
constexpr const char* kPrompt = " Key-in FIRST LETTER of desired SERVICE ";

// The guard's opening picture, drawn once.
const Framebuffer& guardPicture() {
  static const Framebuffer picture = drawGuardPicture("present");
  return picture;
}

// The guard's picture with `lit_cells` entry cells filled, and the manager's prompt at
// `prompt_column` of its line below the plate (0: no prompt), drawn the way the programs draw.
Framebuffer drawFrame(int prompt_column, int lit_cells) {
  Framebuffer pixels = guardPicture();
  Painter painter(pixels);
  GraphicsCells cells(pixels);
  TextOutput text(cells, [] {});
  painter.setViewport(275, 69, 375, 130);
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

// The kinds of terminal, as traitsFromEnvironment reads them: xterm in 16 colours and in 24-bit
// colour, the Linux console, kitty (which draws sextants), tmux (which repeats only ASCII
// characters), and a terminal not known, which gets the plainest stream; xterm and a terminal not
// known take the block symbols from the font.
TerminalTraits traitsFor(int kind) {
  const TerminalSequences xterm = sequencesOf(FrontTerminal::Xterm);
  const TerminalSequences tmux = sequencesOf(FrontTerminal::Tmux);
  switch (kind) {
    case 1: return {.colours = ColourDepth::TrueColour, .font_blocks = true, .sequences = xterm};
    case 2:
      return {.quadrants = false, .linux_console = true,
              .sequences = sequencesOf(FrontTerminal::LinuxConsole)};
    case 3: return {.sextants = true, .sequences = sequencesOf(FrontTerminal::Kitty)};
    case 4: return {.sequences = tmux};
    case 5: return {.colours = ColourDepth::TrueColour, .sequences = tmux};
    case 6: return {.font_blocks = true};
    case 7: return {.colours = ColourDepth::TrueColour, .font_blocks = true};
    default: return {.font_blocks = true, .sequences = xterm};
  }
}

const char* traitsName(int kind) {
  switch (kind) {
    case 1: return "xterm, 24-bit colour";
    case 2: return "Linux console";
    case 3: return "kitty, sextants";
    case 4: return "tmux, 16 colours";
    case 5: return "tmux, 24-bit colour";
    case 6: return "not known, 16 colours";
    case 7: return "not known, 24-bit colour";
    default: return "xterm, 16 colours";
  }
}

// The first present: the terminal cleared and every cell written, in synchronized-output marks
// where the terminal has them.
void BM_FirstFullFrame(benchmark::State& state) {
  const Framebuffer frame = drawFrame(0, 0);
  const TerminalTraits traits = traitsFor(static_cast<int>(state.range(0)));
  const bool synchronized = traits.sequences.synchronized_output;
  std::size_t bytes = 0;
  for (auto _ : state) {
    CellScreen screen(traits);
    std::string out(synchronized ? kBeginSynchronized : std::string_view());
    screen.update(frame, out);
    if (synchronized) out += kEndSynchronized;
    benchmark::DoNotOptimize(out.data());
    bytes = out.size();
  }
  state.counters["bytes_per_present"] = static_cast<double>(bytes);
  state.SetLabel(traitsName(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_FirstFullFrame)->DenseRange(0, 7)->Unit(benchmark::kMicrosecond);

// Presents of one framebuffer that a change drawn into it turns back and forth between two
// pictures, as the display sees a run: `change(pixels, to_second)` draws the change.
template <typename Change>
void presentChanges(benchmark::State& state, Framebuffer pixels, Change change) {
  CellScreen screen({.sequences = sequencesOf(FrontTerminal::Xterm)});
  std::string out;
  screen.update(pixels, out);
  std::size_t bytes = 0;
  std::int64_t presents = 0;
  bool to_second = true;
  for (auto _ : state) {
    change(pixels, to_second);
    out.clear();  // xterm has no synchronized output
    screen.update(pixels, out);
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
  presentChanges(state, drawFrame(0, 2), [](Framebuffer& pixels, bool to_second) {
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
  CellScreen screen({.sequences = sequencesOf(FrontTerminal::Xterm)});
  std::string out;
  screen.update(frame, out);
  std::size_t bytes = 0;
  for (auto _ : state) {
    out.clear();
    screen.update(frame, out);
    benchmark::DoNotOptimize(out.data());
    bytes = out.size();
  }
  state.counters["bytes_per_present"] = static_cast<double>(bytes);
}
BENCHMARK(BM_NothingChanged)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vesto

BENCHMARK_MAIN();
