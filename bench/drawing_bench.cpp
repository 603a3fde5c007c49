// Time to draw the programs' screens into the facility's screen, headless and without pauses: the
// guard's opening picture, the manager's title screen with its floods, one pass of the services
// menu; and the fills they are made of, one primitive at a time.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <system_error>

#include "bench/bench_drive_c.h"
#include "common/emblem.h"
#include "common/screen.h"
#include "manager/services_menu.h"
#include "manager/startup.h"

namespace vesto {
namespace {

constexpr int kWholeScreenPixels = kScreenWidth * kScreenHeight;

// The headless display with no screen files, so a present costs nothing and only drawing is timed.
void useHeadlessFacility(const std::filesystem::path& drive_c) {
  ::setenv("VESTO_VIDEO", "headless", 1);
  ::setenv("VESTO_DRIVE_C", drive_c.c_str(), 1);
  ::setenv("VESTO_DELAY_NS", "0", 1);
  for (const char* unused : {"VESTO_SCREEN", "VESTO_FRAMES", "VESTO_RESTART"}) ::unsetenv(unused);
}

std::unique_ptr<char[]> titleBuffer() {
  return std::unique_ptr<char[]>(new (std::nothrow) char[kTitleBufferSize]);
}

// ---- Whole screens ----------------------------------------------------------------------------

// What the guard draws before it waits for the first key.
void BM_GuardOpeningPicture(benchmark::State& state) {
  for (auto _ : state) {
    setVideoMode(kGraphicsMode);
    drawEmblem(EmblemFor::Guard);
    drawPasswordPanel();
  }
}
BENCHMARK(BM_GuardOpeningPicture)->Unit(benchmark::kMicrosecond);

// The manager from the switch to graphics to its title: the opening picture, the blue flood of
// the plate, the saved emblem, the frame with the floods inside and outside it and the title bar.
void BM_ManagerTitleScreen(benchmark::State& state) {
  for (auto _ : state) {
    const SavedImage emblem = drawTitleScreen(titleBuffer());
    benchmark::DoNotOptimize(emblem.bytes.get());
  }
}
BENCHMARK(BM_ManagerTitleScreen)->Unit(benchmark::kMicrosecond);

// One pass of the services menu over the title screen, from a full table of ten passwords:
// the list, the services title and box slid in, the emblem image and the blank prompt line.
void BM_ServicesMenuPass(benchmark::State& state) {
  const std::filesystem::path table_path = std::filesystem::current_path() / "vesto.dat";
  if (std::FILE* table = std::fopen(table_path.c_str(), "wb")) {
    for (int slot = 1; slot <= 10; ++slot) std::fprintf(table, "PASSWD%02d ", slot);
    std::fclose(table);
  }
  std::FILE* table = std::fopen(table_path.c_str(), "rb");
  if (table == nullptr) {
    state.SkipWithError("cannot write the table");
    return;
  }
  const SavedImage emblem = drawTitleScreen(titleBuffer());
  std::array<char, 18> slot_text{};
  for (auto _ : state) {
    std::rewind(table);
    drawServicesPass(table, slot_text, emblem.view());
  }
  std::fclose(table);
  std::filesystem::remove(table_path);
}
BENCHMARK(BM_ServicesMenuPass)->Unit(benchmark::kMicrosecond);

// ---- Primitives -------------------------------------------------------------------------------
// Each runs on the screen it meets in the programs and alternates between two colours, so that
// every iteration does the same work: a boundary fill fills through every colour but its
// boundary, and a shape covers what it covered before.

struct Primitive {
  const char* name;
  int pixels;                          // that one call paints, or kCounted
  std::function<void()> prepare;       // the screen the call meets
  std::function<void(int colour)> draw;
};

void blankScreen() { setVideoMode(kGraphicsMode); }

void openingPicture(EmblemFor program) {
  setVideoMode(kGraphicsMode);
  drawEmblem(program);
  drawPasswordPanel();
  setViewport(0, 0, 640, 200);
}

void guardPanel() {
  setVideoMode(kGraphicsMode);
  drawEmblem(EmblemFor::Guard);
  drawPasswordPanel();  // its viewport stays, as in the guard
}

void titleScreen() { static_cast<void>(drawTitleScreen(titleBuffer())); }

// Shapes and floods without a simple formula have their pixels counted on their own screen.
constexpr int kCounted = 0;

const Primitive kPrimitives[] = {
    {"whole screen: clearScreen", kWholeScreenPixels, blankScreen,
     [](int) { clearScreen(ClearArea::Screen); }},
    {"whole screen: filled rectangle", kWholeScreenPixels, blankScreen,
     [](int colour) {
       setColor(colour);
       drawRectangle(ShapeControl::Filled, 0, 0, 639, 199);
     }},
    {"whole screen: flood fill", kWholeScreenPixels, blankScreen,
     [](int colour) {
       setColor(colour);
       floodFill(320, 100, 15);
     }},
    {"emblem plate: filled rectangle (100,50)-(550,150)", 451 * 101, blankScreen,
     [](int colour) {
       setColor(colour);
       drawRectangle(ShapeControl::Filled, 100, 50, 550, 150);
     }},
    {"emblem body: filled ellipse (183,70)-(248,103)", kCounted, blankScreen,
     [](int colour) {
       setColor(colour);
       drawEllipse(ShapeControl::Filled, 183, 70, 248, 103);
     }},
    {"emblem hole: filled ellipse (196,80)-(236,101)", kCounted, blankScreen,
     [](int colour) {
       setColor(colour);
       drawEllipse(ShapeControl::Filled, 196, 80, 236, 101);
     }},
    {"entry cell: fillEntryCell", 81, guardPanel,
     [](int colour) {
       setColor(colour);
       fillEntryCell(4);
     }},
    {"manager: flood of the opening picture from (105,55)", kCounted,
     [] { openingPicture(EmblemFor::Manager); },
     [](int colour) {
       setColor(colour);
       floodFill(105, 55, 8);
     }},
    {"manager: flood inside the frame from (300,75)", kCounted, titleScreen,
     [](int colour) {
       setColor(colour);
       floodFill(300, 75, 14);
     }},
};

// The pixels one call paints: those that change when it paints in colour 9, which none of the
// screens holds.
int countPainted(const Primitive& primitive) {
  const auto size = static_cast<std::size_t>(imageSize(0, 0, 639, 199));
  const auto whole_screen = [size] {
    std::unique_ptr<std::uint8_t[]> pixels(new std::uint8_t[size]);
    setViewport(0, 0, 640, 200);
    getImage(0, 0, 639, 199, std::span<std::uint8_t>(pixels.get(), size));
    return pixels;
  };
  primitive.prepare();
  const auto before = whole_screen();
  primitive.prepare();
  primitive.draw(9);
  const auto after = whole_screen();
  int changed = 0;
  for (std::size_t at = 0; at < size; ++at) changed += before[at] != after[at] ? 1 : 0;
  return changed;
}

void runPrimitive(benchmark::State& state, const Primitive& primitive, int pixels) {
  primitive.prepare();
  int colour = 2;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    primitive.draw(colour);
    colour = colour == 2 ? 3 : 2;
  }
  const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
  state.counters["pixels"] = pixels;
  state.counters["ns_per_pixel"] =
      spent.count() / (static_cast<double>(pixels) * static_cast<double>(state.iterations()));
}

void registerPrimitives() {
  for (const Primitive& primitive : kPrimitives) {
    const int pixels = primitive.pixels != kCounted ? primitive.pixels : countPainted(primitive);
    benchmark::RegisterBenchmark((std::string("BM_Fill/") + primitive.name).c_str(),
                                 [&primitive, pixels](benchmark::State& state) {
                                   runPrimitive(state, primitive, pixels);
                                 })
        ->Unit(benchmark::kMicrosecond);
  }
}

}  // namespace
}  // namespace vesto

int main(int argc, char** argv) {
  const vesto::BenchDriveC drive_c("drawing");
  if (drive_c.path().empty()) {
    std::perror("drawing_bench: cannot make a folder for drive C");
    return 1;
  }
  vesto::useHeadlessFacility(drive_c.path());
  std::error_code error;
  std::filesystem::current_path(drive_c.path(), error);
  vesto::registerPrimitives();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::current_path("/", error);
  return 0;
}
