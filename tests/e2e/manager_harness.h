// What the manager's end-to-end tests share: a drive C with the manager's working directory in a
// temporary folder, runs of the real vestoadm with keys on standard input, and readings of the
// screen it ended on and of every frame it showed, as pixels and as 80 x 25 text.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/screen/font.h"
#include "platform/screen/framebuffer.h"
#include "platform/display/screen_dump.h"
#include "tests/support/png_decoder.h"
#include "tests/support/process_runner.h"

namespace vesto::manager_e2e {

namespace fs = std::filesystem;
using testing::RunRequest;
using testing::RunResult;

inline constexpr const char* kTitleText = " V E S T O   I N S T A L L A T I O N ";
inline constexpr int kExitInputExhausted = 120;

// A screen read as 25 rows of 80 characters (UTF-8 per cell, as the screen dump gives them).
class TextScreen {
 public:
  explicit TextScreen(const std::string& dump) {
    std::vector<std::string> row;
    for (std::size_t at = 0; at < dump.size();) {
      if (dump[at] == '\n') {
        rows_.push_back(std::move(row));
        row.clear();
        ++at;
        continue;
      }
      std::size_t length = 1;
      while (at + length < dump.size() &&
             (static_cast<unsigned char>(dump[at + length]) & 0xC0) == 0x80) {
        ++length;
      }
      row.push_back(dump.substr(at, length));
      at += length;
    }
    if (!row.empty()) rows_.push_back(std::move(row));
  }
  explicit TextScreen(const Framebuffer& pixels) : TextScreen(describeScreen(pixels)) {}

  // `count` cells of row `row` from column `column` (1-based), as they read.
  std::string at(int row, int column, int count) const {
    if (row < 1 || static_cast<std::size_t>(row) > rows_.size()) return "<no row>";
    const auto& cells = rows_[static_cast<std::size_t>(row - 1)];
    std::string text;
    for (int c = column; c < column + count; ++c) {
      if (c >= 1 && static_cast<std::size_t>(c) <= cells.size()) {
        text += cells[static_cast<std::size_t>(c - 1)];
      }
    }
    return text;
  }
  // The row from `column` to the end, trailing blanks dropped.
  std::string from(int row, int column) const {
    std::string text = at(row, column, 80 - column + 1);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
  bool blank() const {
    for (const auto& row : rows_) {
      for (const auto& cell : row) {
        if (cell != " ") return false;
      }
    }
    return !rows_.empty();
  }
  // The whole screen, one row a line, to show with a failure.
  std::string dump() const {
    std::string text;
    for (const auto& row : rows_) {
      for (const auto& cell : row) text += cell;
      text += '\n';
    }
    return text;
  }

 private:
  std::vector<std::vector<std::string>> rows_;
};

class ManagerRun : public ::testing::Test {
 protected:
  ManagerRun() { fs::create_directories(workDirectory()); }

  fs::path driveC() const { return folder_.path() / "c"; }
  // The manager works in its current directory; the guard's directory is the one to share.
  fs::path workDirectory() const { return driveC() / "memryutl"; }
  fs::path tablePath() const { return workDirectory() / "vesto.dat"; }
  fs::path screenBase() const { return folder_.path() / "shot"; }
  fs::path framesDirectory() const { return folder_.path() / "frames"; }

  void writeTable(const std::string& bytes) const {
    std::ofstream(tablePath(), std::ios::binary) << bytes;
  }
  std::string table() const { return testing::readFile(tablePath()); }

  // Runs vestoadm with `keys` on standard input, every frame kept. The environment is exactly
  // the settings below and `extra`.
  RunResult run(const std::string& keys, const std::map<std::string, std::string>& extra = {}) {
    fs::remove_all(framesDirectory());
    return testing::runProgram(requestFor(keys, extra), run_as_);
  }

  // The run of vestoadm that run() makes, to be changed before it is made.
  RunRequest requestFor(const std::string& keys,
                        const std::map<std::string, std::string>& extra = {}) const {
    RunRequest request{
        .program = VESTOADM_PATH,
        .arguments = {},
        .environment = {{"PATH", "/usr/bin:/bin"},
                        {"HOME", folder_.path().string()},
                        {"VESTO_VIDEO", "headless"},
                        {"VESTO_DRIVE_C", driveC().string()},
                        {"VESTO_DELAY_NS", "0"},
                        {"VESTO_SCREEN", screenBase().string()},
                        {"VESTO_FRAMES", framesDirectory().string()}},
        .input = keys,
        .working_directory = workDirectory(),
        .time_limit = std::chrono::seconds(60),
    };
    for (const auto& [name, value] : extra) request.environment[name] = value;
    return request;
  }

  // From now on runs are made as an unprivileged user (when the test runs as root), for cases
  // that need a refusal from the system; false with the reason when that cannot be done here.
  bool runUnprivileged(std::string& cannot) {
    const testing::Unprivileged user = testing::unprivilegedFor(folder_.path(), VESTOADM_PATH);
    cannot = user.cannot;
    run_as_ = user.run_as;
    return cannot.empty();
  }

  // The screen the run ended on.
  Framebuffer finalPixels() const {
    const auto png = testing::decodePngFile(screenBase().string() + ".png");
    if (!png) {
      ADD_FAILURE() << "no screen was written";
      return {};
    }
    return *testing::screenOf(*png);
  }
  TextScreen finalText() const { return TextScreen(testing::readFile(screenBase().string() + ".txt")); }

  // Every frame the run showed, in order.
  std::vector<Framebuffer> frames() const {
    std::vector<fs::path> names;
    if (fs::exists(framesDirectory())) {
      for (const auto& entry : fs::directory_iterator(framesDirectory())) {
        if (entry.path().extension() == ".png") names.push_back(entry.path());
      }
    }
    std::sort(names.begin(), names.end());
    std::vector<Framebuffer> pictures;
    for (const auto& name : names) {
      const auto png = testing::decodePngFile(name);
      if (!png) {
        ADD_FAILURE() << "unreadable frame " << name;
        continue;
      }
      pictures.push_back(*testing::screenOf(*png));
    }
    return pictures;
  }

  // The text of one line of the prompt (screen row 21, columns 18-57) in every frame that shows
  // the services menu, consecutive repeats dropped.
  std::vector<std::string> promptLineHistory() const {
    std::vector<std::string> history;
    for (const auto& frame : frames()) {
      const TextScreen text(frame);
      if (text.at(10, 30, 18) != "WARDSMITH SERVICES") continue;
      const std::string line = text.at(21, 18, 40);
      if (history.empty() || history.back() != line) history.push_back(line);
    }
    return history;
  }

  testing::TemporaryFolder folder_;
  std::optional<testing::RunAs> run_as_;
};

// Each pixel of the rectangle (x1,y1)-(x2,y2) as a hex palette digit, one row a line.
inline std::string paletteRows(const Framebuffer& pixels, int x1, int y1, int x2, int y2) {
  std::string rows;
  for (int y = y1; y <= y2; ++y) rows += testing::paletteDigits(pixels, y, x1, x2 - x1 + 1) + "\n";
  return rows;
}

// Pixel row `row` (0-7) of a cell showing `character` in colour `ink` on `paper`, as hex digits.
inline std::string glyphRow(char character, int row, int ink, int paper) {
  const Glyph& glyph = glyphFor(static_cast<std::uint8_t>(character));
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string digits;
  for (int bit = 7; bit >= 0; --bit) {
    digits += kDigits[((glyph[static_cast<std::size_t>(row)] >> bit) & 1) != 0 ? ink : paper];
  }
  return digits;
}

// The same row as the screen shows it at text row `text_row`, column `column` (1-based).
inline std::string cellRow(const Framebuffer& pixels, int text_row, int column, int row) {
  return testing::paletteDigits(pixels, (text_row - 1) * 8 + row, (column - 1) * 8, 8);
}

}  // namespace vesto::manager_e2e
