// A small program drawn through the screen facility, one scenario per run, for the end-to-end
// tests of the displays: what it draws, types and ends with is known exactly.
#include <array>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "common/screen.h"

namespace {

using namespace vesto;

int g_refusals = 0;

void refuse(int /*signal_number*/) {
  vesto::signal(SIGINT, refuse);
  ++g_refusals;
  consolePrintf("\a");
  setTextPosition(4, 25);
  setTextColor(10);
  outText(("REFUSED " + std::to_string(g_refusals)).c_str());
}

// Writes each key code on its own row from row 10 until 'q'.
void listKeysUntilQuit() {
  for (int row = 10;; ++row) {
    const int code = getKey();
    if (code == 'q') return;
    setTextColor(15);
    setTextPosition(row, 1);
    outText(std::to_string(code).c_str());
  }
}

constexpr std::size_t kMaxEntry = 8;
using Entry = std::array<char, kMaxEntry + 1>;  // up to eight characters and a terminating zero

// Reads an entry as the guard does: keys until Enter, up to eight kept, none echoed; a key
// without a character code is skipped whole.
void readHiddenEntry(Entry& entry, const std::function<void(std::size_t)>& on_kept) {
  entry.fill('\0');
  std::size_t kept = 0;
  for (int code = getKey(); code != '\r'; code = getKey()) {
    if (code == 0) {
      getKey();
      continue;
    }
    if (kept == kMaxEntry) continue;
    entry[kept++] = static_cast<char>(code);
    on_kept(kept);
  }
}

// A password entry like the guard's: a panel, one lit cell per key kept, three attempts with the
// interrupt refused, and a restart after the third wrong entry.
[[noreturn]] void passwordEntry() {
  setVideoMode(kGraphicsMode);
  vesto::signal(SIGINT, refuse);
  setColor(1);
  drawRectangle(ShapeControl::Filled, 200, 60, 439, 139);
  setColor(15);
  drawRectangle(ShapeControl::Outline, 200, 60, 439, 139);
  setTextColor(14);
  setTextPosition(10, 31);
  outText("PASSWORD:");
  for (int attempt = 1; attempt <= 3; ++attempt) {
    setColor(0);
    drawRectangle(ShapeControl::Filled, 256, 96, 383, 103);
    Entry entry;
    readHiddenEntry(entry, [](std::size_t kept) {
      setColor(10);
      const int left = 256 + static_cast<int>(kept - 1) * 16;
      drawRectangle(ShapeControl::Filled, left + 2, 97, left + 13, 102);
    });
    const bool matched = std::strcmp(entry.data(), "SESAME") == 0;
    explicit_bzero(entry.data(), entry.size());
    if (matched) std::exit(0);
    setTextColor(12);
    setTextPosition(16, 30);
    outText(("WRONG, " + std::to_string(3 - attempt) + " LEFT").c_str());
    consolePrintf("\a");
  }
  disableInterrupts();
  restartMachine();
}

// Like the guard: the refusal rings and shows its line, and the wait goes on.
void refuseAbort(int /*signal_number*/) {
  vesto::signal(SIGINT, refuseAbort);
  consolePrintf("\a");
  setTextPosition(4, 25);
  setTextColor(10);
  outText("YOU MAY NOT ABORT THIS QUERY!");
}

void fillEntryCell(int n) { floodFill(10 * n + 1, 54, 6); }

// A plate with an emblem and the password panel, drawn as the guard draws its opening picture;
// the panel viewport stays in force for the entry cells.
void drawPanelPicture() {
  setColor(13);
  drawRectangle(ShapeControl::Filled, 100, 50, 550, 150);
  setColor(15);
  drawRectangle(ShapeControl::Outline, 100, 50, 550, 150);
  drawRectangle(ShapeControl::Outline, 101, 51, 549, 149);
  setColor(8);
  drawRectangle(ShapeControl::Filled, 195, 100, 235, 140);
  drawEllipse(ShapeControl::Filled, 183, 70, 248, 103);
  setColor(0);
  drawRectangle(ShapeControl::Filled, 205, 100, 225, 125);
  drawEllipse(ShapeControl::Filled, 196, 80, 236, 101);
  setViewport(275, 69, 375, 130);
  clearScreen(ClearArea::Viewport);
  setColor(14);
  drawRectangle(ShapeControl::Outline, 1, 1, 100, 61);
  setTextColor(14);
  setTextPosition(12, 37);
  outText("Enter Your");
  setTextPosition(14, 38);
  setTextColor(12);
  outText("PASSWORD");
  setColor(6);
  drawRectangle(ShapeControl::Outline, 10, 49, 90, 59);
  for (int x = 20; x <= 80; x += 10) {
    moveTo(x, 49);
    lineTo(x, 59);
  }
}

// Letters and digits light entry cells; Enter shows the warning with the attempts left and
// empties the cells; 'q' ends with 0, '!' ends in the start mode with 0.
int runPanel() {
  setVideoMode(kGraphicsMode);
  if (vesto::signal(SIGINT, refuseAbort) == SIG_ERR) return 2;
  drawPanelPicture();
  int lit = 0;
  int attempts_left = 2;
  for (;;) {
    const int code = getKey();
    if (code == 'q') return 0;
    if (code == '!') {
      setVideoMode(kStartMode);
      return 0;
    }
    if (code == 13) {
      consolePrintf("\a");
      setTextPosition(23, 18);
      setTextColor(12);
      outText("WARNING: INVALID PASSWORD ");
      setTextColor(2);
      consolePrintf("{ %d attempt(s) left }", attempts_left);
      attempts_left = attempts_left > 0 ? attempts_left - 1 : 0;
      setColor(0);
      for (int n = 1; n <= 8; ++n) fillEntryCell(n);
      lit = 0;
    } else if (std::isalnum(code) != 0 && lit < 8) {
      setColor(10);
      fillEntryCell(++lit);
    }
  }
}

void drawPicture() {
  setVideoMode(kGraphicsMode);
  setColor(1);
  drawRectangle(ShapeControl::Filled, 10, 10, 29, 17);
  setColor(14);
  drawEllipse(ShapeControl::Outline, 40, 8, 71, 23);
  setTextColor(15);
  setTextPosition(5, 3);
  outText("HELLO");
  setTextColor(12);
  consolePrintf(" world%d\a", 1);
}

int runScenario(const std::string& scenario) {
  if (scenario == "draw") {
    drawPicture();
    listKeysUntilQuit();
    return 3;
  }
  if (scenario == "panel") return runPanel();
  if (scenario == "notice") {
    // Like the guard's missing-table notice: the start mode, a report, a key wait that refuses
    // Ctrl-C and ends on a key with a character code.
    setVideoMode(kGraphicsMode);
    if (vesto::signal(SIGINT, refuseAbort) == SIG_ERR) return 2;
    setVideoMode(kStartMode);
    errno = ENOENT;
    vesto::perror("\n\n\nThe table is missing!\n\n");
    consolePrintf("\n\n\nYou must set it up first!");
    consolePrintf("\n\n\n\nHIT ANY KEY.");
    while (getKey() == 0) {
    }
    return 0;
  }
  if (scenario == "keys") {
    // Every code getKey gives, as console output, until 'q'; then all of them again in the start
    // mode, whose text stays on the terminal.
    setVideoMode(kGraphicsMode);
    setTextColor(15);
    std::string codes;
    for (;;) {
      const int code = getKey();
      if (code == 'q') break;
      consolePrintf("%d ", code);
      codes += std::to_string(code) + " ";
    }
    setVideoMode(kStartMode);
    consolePrintf("%s", codes.c_str());
    return 0;
  }
  if (scenario == "interrupt-default") {
    setVideoMode(kGraphicsMode);
    setTextPosition(2, 2);
    outText("WAITING");
    getKey();
    return 0;
  }
  if (scenario == "interrupt-handler") {
    setVideoMode(kGraphicsMode);
    if (vesto::signal(SIGINT, refuse) == SIG_ERR) return 2;
    listKeysUntilQuit();
    return 0;
  }
  if (scenario == "restart") {
    drawPicture();
    restartMachine();
  }
  if (scenario == "start-mode") {
    consolePrintf("Hello\n");
    setTextPosition(4, 25);
    setTextColor(10);
    outText("TEXT");
    getKey();
    return 0;
  }
  if (scenario == "key-codes") {
    // Every whole key as character/scan, flowing on from the top left, until 'q'.
    setVideoMode(kGraphicsMode);
    setTextColor(15);
    for (;;) {
      const unsigned key = readKeyboard();
      if ((key & 0xFF) == 'q') return 0;
      outText((std::to_string(key & 0xFF) + "/" + std::to_string(key >> 8) + " ").c_str());
    }
  }
  if (scenario == "password") passwordEntry();
  if (scenario == "entry-file") {
    // Like a first password typed into a new table: echoed as stars, then written to a file.
    setVideoMode(kGraphicsMode);
    setTextPosition(5, 5);
    setTextColor(11);
    outText("NEW PASSWORD: ");
    Entry entry;
    readHiddenEntry(entry, [](std::size_t) { echoChar('*'); });
    std::FILE* table = openFile("entry.dat", "wb");
    if (table != nullptr) std::fprintf(table, "%-*.*s", 9, 9, entry.data());
    explicit_bzero(entry.data(), entry.size());
    if (table == nullptr) return 11;
    return std::fclose(table) == 0 ? 0 : 10;
  }
  if (scenario == "pause-keys") {
    // Keys typed during a pause wait for the key reads after it.
    setVideoMode(kGraphicsMode);
    setTextPosition(1, 1);
    setTextColor(15);
    outText("PAUSING");
    busyWaitDelay(1000);
    outText(" DONE");
    listKeysUntilQuit();
    return 0;
  }
  if (scenario == "delay") {
    busyWaitDelay(100000);
    return 0;
  }
  if (scenario == "frames") {
    setVideoMode(kGraphicsMode);
    busyWaitDelay(1);  // frame 1: the cleared screen
    setColor(4);
    setPixel(0, 0);
    busyWaitDelay(1);  // frame 2
    busyWaitDelay(1);  // unchanged: no frame
    setPixel(1, 0);
    return 0;  // the end of the run presents frame 3
  }
  if (scenario == "number") {
    setVideoMode(kGraphicsMode);
    setTextWindow(19, 38, 19, 41);
    const auto number = consoleReadNumber();
    return number ? static_cast<int>(*number) : 255;
  }
  if (scenario == "perror") {
    setVideoMode(kGraphicsMode);
    setTextPosition(14, 46);
    errno = EACCES;
    vesto::perror("The 'open' function bombed! ");
    return 99;
  }
  if (scenario == "files") {
    if (changeDirectory("c:\\memryutl") != 0) {
      makeDirectory("c:\\memryutl");
      if (changeDirectory("c:\\memryutl") != 0) return 10;
    }
    std::FILE* table = openFile("vesto.dat", "wb");
    if (table == nullptr) return 11;
    std::fprintf(table, "%-*.*s", 9, 9, "ABC");
    std::fclose(table);
    const std::string found = searchPath("other.dat", "*.*");
    std::fprintf(stderr, "cwd=%s\nfound=%s\n", getCurrentDirectory().c_str(), found.c_str());
    return found.empty() ? 12 : 0;
  }
  std::fprintf(stderr, "facility_probe: unknown scenario '%s'\n", scenario.c_str());
  return 64;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: facility_probe SCENARIO\n");
    return 64;
  }
  return runScenario(argv[1]);
}
