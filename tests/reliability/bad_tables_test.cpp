// Table files outside the format at every reader and writer: seeded tables of 0 to 200 bytes,
// random bytes or records with free slots, zero-led records, control codes, codes 128-255 and a
// fragment at the end, given to the guard (with a key stream), to the manager's list, to Delete
// with its compaction, and to Modify and Add. Nothing crashes, every run ends with a status the
// programs define, the list shows what the first ten records hold, nothing is written beyond the
// slot the rules allow, and the compaction loses no record that holds a password.
// VESTO_RELIABILITY_TABLES sets how many tables each reader gets (the long form runs more).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/screen/font.h"
#include "platform/screen/framebuffer.h"
#include "platform/display/screen_dump.h"
#include "tests/e2e/manager_harness.h"
#include "tests/reliability/guard_model.h"
#include "tests/reliability/probe_drive.h"
#include "tests/reliability/table_reference.h"
#include "tests/support/png_decoder.h"
#include "tests/support/process_runner.h"

namespace vesto {
namespace {

namespace fs = std::filesystem;
using manager_e2e::TextScreen;
using reliability::shown;
using testing::RunRequest;
using testing::RunResult;

int tablesPerReader(int bounded) {
  if (const char* asked = std::getenv("VESTO_RELIABILITY_TABLES")) return std::atoi(asked);
  return bounded;
}

// Each case has its own seed, so that one can be run again alone.
std::uint64_t seedFor(std::uint64_t base, int case_number) {
  return base + static_cast<unsigned>(case_number);
}

// Tables of 0 to 200 bytes: a third random bytes, the rest records of the format spoiled here
// and there, so that every reader meets passwords as well as what no writer would leave.
class TableMaker {
 public:
  explicit TableMaker(std::uint64_t seed) : random_(seed) {}

  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  std::string table() {
    const auto length = static_cast<std::size_t>(pick(0, 200));
    std::string bytes;
    if (pick(0, 2) == 0) {
      while (bytes.size() < length) bytes += static_cast<char>(pick(0, 255));
      return bytes;
    }
    while (bytes.size() < length) bytes += record();
    bytes.resize(length);  // the last record may be left a fragment
    return bytes;
  }

  std::string password() {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string text;
    const int length = pick(1, 8);
    for (int i = 0; i < length; ++i) {
      text += alphabet[static_cast<std::size_t>(pick(0, static_cast<int>(alphabet.size()) - 1))];
    }
    return text;
  }

 private:
  std::string record() {
    switch (pick(0, 9)) {
      case 0: return std::string(9, '\x04');
      case 1: return std::string(1, '\0') + password().substr(0, 7) + std::string(8, ' ');
      case 2: {  // bytes no writer stores: control codes (line ends among them), zero, 128-255
        std::string bytes;
        for (int i = 0; i < 9; ++i) {
          static const int kOdd[] = {0, 4, 7, 8, 9, 10, 13, 26, 27, 127, 128, 176, 219, 255};
          bytes += static_cast<char>(pick(0, 1) == 0 ? kOdd[pick(0, 13)] : pick(1, 255));
        }
        return bytes;
      }
      default: {
        std::string text = password();
        text.resize(9, ' ');
        if (pick(0, 9) == 0) text[8] = static_cast<char>(pick(0, 255));  // a ninth byte not blank
        return text;
      }
    }
  }

  std::mt19937_64 random_;
};

// Runs `check` on each case in a few threads, each with a folder of its own; the problems found
// are reported together.
void checkInParallel(int cases,
                     const std::function<std::string(int, const fs::path&)>& check) {
  std::atomic<int> next{0};
  std::mutex found_lock;
  std::vector<std::string> found;
  std::vector<std::thread> workers;
  const unsigned worker_count = std::max(2u, std::min(8u, std::thread::hardware_concurrency()));
  for (unsigned w = 0; w < worker_count; ++w) {
    workers.emplace_back([&] {
      testing::TemporaryFolder folder;
      for (int i = next++; i < cases; i = next++) {
        std::string problem = check(i, folder.path());
        if (problem.empty()) continue;
        std::lock_guard lock(found_lock);
        found.push_back("case " + std::to_string(i) + ": " + problem);
      }
    });
  }
  for (auto& worker : workers) worker.join();
  std::sort(found.begin(), found.end());
  for (std::size_t i = 0; i < found.size() && i < 20; ++i) ADD_FAILURE() << found[i];
  EXPECT_EQ(found.size(), 0u) << "cases that went wrong";
}

std::map<std::string, std::string> environmentFor(const fs::path& folder) {
  return {{"PATH", "/usr/bin:/bin"},
          {"HOME", folder.string()},
          {"VESTO_VIDEO", "headless"},
          {"VESTO_DRIVE_C", (folder / "c").string()},
          {"VESTO_DELAY_NS", "0"}};
}

// The table in "c:\memryutl", where the guard looks and the manager is run.
fs::path placeTable(const fs::path& folder, const std::string& table) {
  const fs::path directory = folder / "c" / "memryutl";
  fs::remove_all(folder / "c");
  fs::create_directories(directory);
  std::ofstream(directory / "vesto.dat", std::ios::binary | std::ios::trunc) << table;
  return directory;
}

std::string tableIn(const fs::path& directory) {
  const fs::path path = directory / "vesto.dat";
  return fs::exists(path) ? testing::readFile(path) : "<no table>";
}

std::string endOf(const RunResult& run) {
  return "status " + std::to_string(run.exit_status) + " signal " +
         std::to_string(run.end_signal) + (run.timed_out ? " (timed out)" : "") + " " + run.errors;
}

// ---- The guard ----------------------------------------------------------------------------------

// Keys for three entries: the text of some record typed as it is stored (also records past the
// tenth, which the guard must not know), sometimes in small letters, or keys of every sort.
std::string guardKeys(TableMaker& maker, const std::string& table, bool& typed_past_tenth) {
  std::string keys;
  for (int entry = 0; entry < 3; ++entry) {
    const int records = static_cast<int>(table.size() / 9);
    if (records > 0 && maker.pick(0, 1) == 0) {
      const int record = maker.pick(0, records - 1);
      std::string text = table.substr(static_cast<std::size_t>(record) * 9, 8);
      text = text.substr(0, text.find('\0'));
      if (record >= 10) typed_past_tenth = true;
      if (maker.pick(0, 7) == 0) {
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      }
      keys += text;
      if (text.find_first_not_of(' ') == std::string::npos || maker.pick(0, 3) > 0) keys += '\r';
    } else {
      const int count = maker.pick(0, 9);
      for (int i = 0; i < count; ++i) {
        keys += maker.pick(0, 3) == 0 ? static_cast<char>(maker.pick(1, 255))
                                      : maker.password()[0];
      }
      keys += '\r';
    }
  }
  if (maker.pick(0, 5) == 0) keys.resize(static_cast<std::size_t>(maker.pick(0, static_cast<int>(keys.size()))));
  return keys;
}

TEST(BadTables, TheGuardReadsOnlyTheFirstTenRecordsAndNeverWritesOrCrashes) {
  const int cases = tablesPerReader(400);
  std::atomic<int> let_in{0}, past_tenth{0};
  checkInParallel(cases, [&](int i, const fs::path& folder) -> std::string {
    TableMaker maker(seedFor(0x6A7E0000, i));
    const std::string table = maker.table();
    bool typed_past_tenth = false;
    const std::string keys = guardKeys(maker, table, typed_past_tenth);
    const fs::path directory = placeTable(folder, table);
    const RunResult run = testing::runProgram(RunRequest{
        .program = VESTOGATE_PATH,
        .arguments = {},
        .environment = environmentFor(folder),
        .input = keys,
        .working_directory = folder,
        .time_limit = std::chrono::seconds(30),
    });
    const model::GuardOutcome predicted = model::predictGuard(table, keys);
    const int expected = predicted == model::GuardOutcome::LetIn     ? 0
                         : predicted == model::GuardOutcome::Restart ? 19
                                                                     : 120;
    if (expected == 0) ++let_in;
    if (typed_past_tenth) ++past_tenth;
    std::string problem;
    if (run.exit_status != expected || run.end_signal != 0) {
      problem += "the rules say " + std::string(model::describe(predicted)) + ", the guard ended " +
                 endOf(run) + "; ";
    }
    if (tableIn(directory) != table) problem += "the table changed; ";
    if (problem.empty()) return "";
    return problem + "table " + shown(table) + " keys " + shown(keys);
  });
  if (cases >= 100) {
    // The cases must reach what they are meant to prove, or agreeing proves little.
    EXPECT_GT(let_in.load(), cases / 20) << "too few cases let the user in";
    EXPECT_GT(past_tenth.load(), cases / 50) << "too few cases typed a record past the tenth";
  }
  RecordProperty("tables", cases);
  RecordProperty("let_in", let_in.load());
  RecordProperty("typed_past_tenth", past_tenth.load());
}

// ---- The list -----------------------------------------------------------------------------------

// What the text screen reads for each code written in the list's brown on black: the glyph's
// character, a blank for a blank or solid glyph, or what else the cell is taken for.
const std::array<std::string, 256>& cellReadings() {
  static const std::array<std::string, 256> readings = [] {
    Framebuffer pixels;
    for (int code = 0; code < 256; ++code) {
      const Glyph& glyph = glyphFor(static_cast<std::uint8_t>(code));
      const int left = (code % 80) * 8, top = (code / 80) * 8;
      for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
          const bool ink = ((glyph[static_cast<std::size_t>(y)] >> (7 - x)) & 1) != 0;
          pixels.set(left + x, top + y, ink ? 6 : 0);
        }
      }
    }
    const TextScreen text(pixels);
    std::array<std::string, 256> result;
    for (int code = 0; code < 256; ++code) result[static_cast<std::size_t>(code)] = text.at(code / 80 + 1, code % 80 + 1, 1);
    return result;
  }();
  return readings;
}

// Rows 10-20, columns 1-15 of the screen: what a cell reads, "" where the list writes nothing
// (shown as "¤", which no code of the font reads as).
using CellRows = std::vector<std::vector<std::string>>;

// The cells the list's labels and slot texts leave, as the screen reads them: outText's line feed
// and carriage return move within the whole-screen window. None when a text would scroll it.
std::optional<CellRows> expectedListCells(const std::vector<std::string>& slots) {
  std::array<std::array<int, 81>, 26> cells{};
  for (auto& row : cells) row.fill(-1);
  auto write = [&](int row, int column, const std::string& text) {
    for (const char c : text) {
      if (c == '\n' || c == '\r') {
        column = 1;
        if (c == '\n' && ++row > 25) return false;
        continue;
      }
      if (column > 80) {
        column = 1;
        if (++row > 25) return false;
      }
      cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(column++)] =
          static_cast<unsigned char>(c);
    }
    return true;
  };
  for (int slot = 1; slot <= 9; ++slot) write(slot + 9, 6, std::to_string(slot) + ")");
  write(19, 5, "10)");
  for (int slot = 1; slot <= 10; ++slot) {
    if (!write(slot + 9, 8, slots[static_cast<std::size_t>(slot - 1)])) return std::nullopt;
  }
  CellRows rows;
  for (int row = 10; row <= 20; ++row) {
    std::vector<std::string> line;
    for (int column = 1; column <= 15; ++column) {
      const int code = cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
      line.push_back(code < 0 ? "" : cellReadings()[static_cast<std::size_t>(code)]);
    }
    rows.push_back(line);
  }
  return rows;
}

// The screen's cells where the list writes, "" elsewhere.
CellRows shownListCells(const TextScreen& screen, const CellRows& expected) {
  CellRows rows = expected;
  for (std::size_t row = 0; row < rows.size(); ++row) {
    for (std::size_t column = 0; column < rows[row].size(); ++column) {
      if (rows[row][column].empty()) continue;
      rows[row][column] = screen.at(static_cast<int>(row) + 10, static_cast<int>(column) + 1, 1);
    }
  }
  return rows;
}

std::string joined(const CellRows& rows) {
  std::string text;
  for (const auto& row : rows) {
    text += "  |";
    for (const auto& cell : row) text += cell.empty() ? "\u00a4" : cell;  // no code shows it
    text += "|\n";
  }
  return text;
}

// The first frame that shows the services menu: the list of the first pass stands complete.
std::optional<TextScreen> menuFrame(const fs::path& frames) {
  std::vector<fs::path> names;
  if (fs::exists(frames)) {
    for (const auto& entry : fs::directory_iterator(frames)) names.push_back(entry.path());
  }
  std::sort(names.begin(), names.end());
  for (const auto& name : names) {
    const auto png = testing::decodePngFile(name);
    const auto pixels = png ? testing::screenOf(*png) : std::nullopt;
    if (!pixels) continue;
    TextScreen screen(*pixels);
    if (screen.at(10, 30, 18) == "WARDSMITH SERVICES") return screen;
  }
  return std::nullopt;
}

TEST(BadTables, TheListShowsWhatTheFirstTenRecordsHoldAndAddIsOfferedByLength) {
  const int cases = tablesPerReader(100);
  std::atomic<int> unpredictable{0};
  checkInParallel(cases, [&](int i, const fs::path& folder) -> std::string {
    TableMaker maker(seedFor(0x11570000, i));
    const std::string table = maker.table();
    const fs::path directory = placeTable(folder, table);
    const fs::path frames = folder / "frames";
    fs::remove_all(frames);
    auto environment = environmentFor(folder);
    environment["VESTO_FRAMES"] = frames.string();
    // A: the Add service when the table has room (Enter first: nothing is written), else the
    // refusal; Enter at the menu is an illegal choice; E ends.
    const RunResult run = testing::runProgram(RunRequest{
        .program = VESTOADM_PATH,
        .arguments = {},
        .environment = environment,
        .input = "A\rE",
        .working_directory = directory,
        .time_limit = std::chrono::seconds(30),
    });
    std::string problem;
    if (run.exit_status != 0 || run.end_signal != 0) problem += "ended " + endOf(run) + "; ";
    if (tableIn(directory) != table) problem += "the table changed; ";
    const auto bells = std::count(run.output.begin(), run.output.end(), '\a');
    const long expected_bells = table.size() > 88 ? 2 : 0;  // unavailable, then illegal
    if (bells != expected_bells) {
      problem += std::to_string(bells) + " bells for a table of " + std::to_string(table.size()) +
                 " bytes; ";
    }
    const auto expected = expectedListCells(reference::listedSlots(table));
    if (!expected) {
      ++unpredictable;
    } else if (const auto screen = menuFrame(frames); !screen) {
      problem += "no frame shows the menu; ";
    } else if (const CellRows shown_cells = shownListCells(*screen, *expected);
               shown_cells != *expected) {
      problem += "the list shows\n" + joined(shown_cells) + "where the records say\n" + joined(*expected);
    }
    if (problem.empty()) return "";
    return problem + "table " + shown(table);
  });
  EXPECT_LT(unpredictable.load(), cases / 50 + 1) << "tables whose list scrolls the screen";
  RecordProperty("tables", cases);
}

// ---- Delete and the compaction, Modify, Add -------------------------------------------------

std::optional<int> slotFor(TableMaker& maker, const std::string& table, std::string& typed) {
  const int choice = maker.pick(0, 9);
  if (choice == 0) {
    typed = "x";
    return std::nullopt;
  }
  const int slot = choice == 1 ? maker.pick(-1, 0)
                   : choice == 2 ? maker.pick(11, 12)
                                 : maker.pick(1, reference::highestServedSlot(table) + 1);
  typed = std::to_string(slot);
  return slot;
}

TEST(BadTables, DeleteWritesOnlyItsSlotAndTheCompactionLosesNoPassword) {
  const int cases = tablesPerReader(250);
  std::atomic<int> compacted{0};
  checkInParallel(cases, [&](int i, const fs::path& folder) -> std::string {
    TableMaker maker(seedFor(0xDE1E0000, i));
    const std::string table = maker.table();
    std::string typed;
    const std::optional<int> slot = slotFor(maker, table, typed);
    const fs::path directory = placeTable(folder, table);
    const RunResult run = testing::runProgram(RunRequest{
        .program = VESTOADM_PATH,
        .arguments = {},
        .environment = environmentFor(folder),
        .input = "D" + typed + "\rE",
        .working_directory = directory,
        .time_limit = std::chrono::seconds(30),
    });
    const reference::Outcome expected = reference::afterDelete(table, slot);
    const std::string after = tableIn(directory);
    std::string problem;
    if (run.exit_status != expected.status || run.end_signal != 0) {
      problem += "expected status " + std::to_string(expected.status) + ", ended " + endOf(run) + "; ";
    }
    if (after != expected.table) problem += "left " + shown(after) + " for " + shown(expected.table) + "; ";
    if (expected.written) {
      ++compacted;
      // The passwords the table held once the slot was freed are all there, in order.
      const std::string freed = reference::afterOverwrite(table, slot, std::string(9, '\x04')).table;
      if (reference::passwordsIn(after) != reference::passwordsIn(freed)) problem += "a password was lost; ";
    }
    if (fs::exists(directory / "tempvest.dat")) problem += "the temporary table is left; ";
    if (problem.empty()) return "";
    return problem + "table " + shown(table) + " slot " + typed;
  });
  if (cases >= 100) {
    EXPECT_GT(compacted.load(), cases / 3) << "too few cases reached the compaction";
  }
  RecordProperty("tables", cases);
  RecordProperty("compacted", compacted.load());
}

std::string record(const std::string& password) {
  std::string bytes = password;
  bytes.resize(9, ' ');
  return bytes;
}

// Modify and Add through the service probe: exactly the record's nine bytes change, at the slot
// the rules allow, and bytes past the ten records stay as they were.
TEST(BadTables, ModifyAndAddWriteOneRecordWithinTheTenSlots) {
  const int cases = tablesPerReader(150);
  checkInParallel(cases, [&](int i, const fs::path&) -> std::string {
    TableMaker maker(seedFor(0x3D1F0000, i));
    const std::string table = maker.table();
    const std::string password = maker.password();
    const bool adding = i % 3 == 0;
    std::string typed;
    const std::optional<int> slot = adding ? std::nullopt : slotFor(maker, table, typed);
    const reference::Outcome expected = adding ? reference::afterAdd(table, record(password))
                                               : reference::afterOverwrite(table, slot, record(password));
    reliability::ProbeDrive drive;
    drive.writeTable(table);
    const auto run = adding ? drive.run("add", password + "\ry")
                            : drive.run("modify", typed + "\r" + password + "\ry");
    const auto after = drive.tableBytes();
    std::string problem;
    if (run.result.exit_status != expected.status || run.result.end_signal != 0) {
      problem += "expected status " + std::to_string(expected.status) + ", ended " + endOf(run.result) + "; ";
    }
    if (after != expected.table) problem += "left " + shown(after) + " for " + shown(expected.table) + "; ";
    if (table.size() > 90 && (!after || after->size() < 90 || after->substr(90) != table.substr(90))) {
      problem += "bytes past the ten records changed; ";
    }
    if (problem.empty()) return "";
    return problem + (adding ? "add " : "modify slot " + typed + " ") + password + " to " + shown(table);
  });
  RecordProperty("tables", cases);
}

}  // namespace
}  // namespace vesto
