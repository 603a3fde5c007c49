// The first frame's rendering and encoding as a fresh process meets it: the guard's opening
// picture drawn by the guard's own code (headless, as the guard has drawn it before its first
// present), then one present of it into a terminal of COLUMNS x ROWS of the kind named, timed
// once, with nothing of the cell renderer or the encoder run before in this process. Prints the
// microseconds, the bytes, the microseconds of the same present made again at once (warm), and
// the pages the first present faulted in. tools/bench starts it over and over, a fresh process each time.
//
// usage: first_frame_cold COLUMNS ROWS [xterm|tmux]
#include <stdlib.h>
#include <sys/resource.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bench/guard_picture.h"
#include "platform/screen/framebuffer.h"
#include "platform/terminal/cell_screen.h"

namespace vesto {
namespace {

long pageFaults() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt + usage.ru_majflt;
}

double nowMicros() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

}  // namespace
}  // namespace vesto

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: first_frame_cold COLUMNS ROWS [xterm|tmux]\n");
    return 2;
  }
  const int columns = std::atoi(argv[1]);
  const int rows = std::atoi(argv[2]);
  vesto::TerminalTraits traits;
  const bool tmux = argc > 3 && std::strcmp(argv[3], "tmux") == 0;
  traits.sequences = vesto::sequencesOf(tmux ? vesto::FrontTerminal::Tmux : vesto::FrontTerminal::Xterm);
  const vesto::Framebuffer picture = vesto::drawGuardPicture("cold-frame");
  const long faults_before = vesto::pageFaults();
  const double started = vesto::nowMicros();
  vesto::CellScreen screen(traits);
  screen.place(vesto::centredOn(columns, rows));
  const bool marks = traits.sequences.synchronized_output;
  std::string out(marks ? "\x1b[?2026h" : "");
  screen.update(picture, out);
  if (marks) out += "\x1b[?2026l";
  const double took = vesto::nowMicros() - started;
  const long faults = vesto::pageFaults() - faults_before;
  // The same present again, in a new screen: what it costs once the code and tables are warm.
  const double again = vesto::nowMicros();
  vesto::CellScreen warm(traits);
  warm.place(vesto::centredOn(columns, rows));
  std::string warm_out(marks ? "\x1b[?2026h" : "");
  warm.update(picture, warm_out);
  const double warm_took = vesto::nowMicros() - again;
  std::printf("%.1f %zu %.1f %ld\n", took, out.size(), warm_took, faults);
  return 0;
}
