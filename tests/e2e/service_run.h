// Runs one of the manager's services through the service probe, headless, on a table file in a
// temporary drive C: keys on standard input, an optional injected fault, and what the run left
// (the table's bytes, the screen as text, every frame shown) for the tests to read.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "platform/display/screen_dump.h"
#include "tests/support/png_decoder.h"
#include "tests/support/process_runner.h"

namespace vesto::testing {

namespace fs = std::filesystem;

// Records of the table format: each text filled out with spaces to nine bytes.
inline std::string records(std::initializer_list<std::string> passwords) {
  std::string bytes;
  for (std::string password : passwords) {
    password.resize(9, ' ');
    bytes += password;
  }
  return bytes;
}

inline const std::string kFreeRecord(9, '\x04');

// Bytes as a test message shows them: printable characters, everything else as \xNN.
inline std::string shown(const std::string& bytes) {
  std::string text;
  for (const char byte : bytes) {
    const auto code = static_cast<unsigned char>(byte);
    if (code >= 0x20 && code < 0x7F) {
      text += byte;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", code);
      text += escaped;
    }
  }
  return "\"" + text + "\"";
}

struct ServiceRequest {
  ServiceRequest(std::string service_name, std::string typed)
      : service(std::move(service_name)), keys(std::move(typed)) {}
  ServiceRequest& withFrames() {
    keep_frames = true;
    return *this;
  }
  ServiceRequest& withFault(std::string chosen_fault) {
    fault = std::move(chosen_fault);
    return *this;
  }
  // A file size limit leaves no room for the screen files either.
  ServiceRequest& withFileSizeLimit(long bytes) {
    file_size_limit = bytes;
    keep_screen = false;
    return *this;
  }

  std::string service;
  std::string keys;
  std::string fault;          // VESTO_FAULT for the fault shim; "" for none
  long file_size_limit = -1;  // bytes, through the size-limit runner; -1 for none
  bool keep_frames = false;
  bool keep_screen = true;
};

class ServiceRun : public ::testing::Test {
 protected:
  ServiceRun() { fs::create_directories(driveC()); }

  fs::path driveC() const { return folder_.path() / "c"; }
  fs::path table() const { return driveC() / "vesto.dat"; }
  fs::path temporary() const { return driveC() / "tempvest.dat"; }
  fs::path screenBase() const { return folder_.path() / "shot"; }
  fs::path framesDir() const { return folder_.path() / "frames"; }

  void writeTable(const std::string& bytes, fs::perms mode = fs::perms::owner_read |
                                                              fs::perms::owner_write) const {
    writeBytes(table(), bytes);
    fs::permissions(table(), mode);
  }
  static void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }
  // A table grown far beyond its ten records (a write at a wrapped offset) is told by its size.
  std::string tableBytes() const {
    if (!fs::exists(table())) return "<no table>";
    const auto size = fs::file_size(table());
    if (size > 4096) return "<" + std::to_string(size) + " bytes>";
    return readFile(table());
  }
  static unsigned modeOf(const fs::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 0777u : 0u;
  }

  RunResult run(const ServiceRequest& request) const {
    RunRequest run_request{
        .program = SERVICE_PROBE_PATH,
        .arguments = {request.service},
        .environment = {{"PATH", "/usr/bin:/bin"},
                        {"HOME", folder_.path().string()},
                        {"VESTO_VIDEO", "headless"},
                        {"VESTO_DRIVE_C", driveC().string()},
                        {"VESTO_DELAY_NS", "0"}},
        .input = request.keys,
        .working_directory = driveC(),
        .time_limit = std::chrono::seconds(60),
    };
    if (request.keep_screen) run_request.environment["VESTO_SCREEN"] = screenBase().string();
    if (request.keep_frames) run_request.environment["VESTO_FRAMES"] = framesDir().string();
    if (!request.fault.empty()) {
      run_request.environment["LD_PRELOAD"] = FILE_FAULT_SHIM_PATH;
      run_request.environment["VESTO_FAULT"] = request.fault;
    }
    if (request.file_size_limit >= 0) {
      run_request.arguments.insert(run_request.arguments.begin(),
                                   {std::to_string(request.file_size_limit), SERVICE_PROBE_PATH});
      run_request.program = FILE_SIZE_LIMIT_PATH;
    }
    return runProgram(run_request);
  }
  RunResult run(const std::string& service, const std::string& keys) const {
    return run(ServiceRequest(service, keys));
  }

  static std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
      const std::size_t end = text.find('\n', start);
      lines.push_back(text.substr(start, end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    return lines;
  }
  // The 80 x 25 text the run ended with.
  std::vector<std::string> screenLines() const {
    return linesOf(readFile(screenBase().string() + ".txt"));
  }
  // The text of every frame shown, in order.
  std::vector<std::vector<std::string>> frameTexts() const {
    std::vector<fs::path> files;
    if (fs::exists(framesDir())) {
      for (const auto& entry : fs::directory_iterator(framesDir())) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    std::vector<std::vector<std::string>> texts;
    for (const auto& file : files) {
      const auto png = decodePngFile(file);
      const auto pixels = png ? screenOf(*png) : std::nullopt;
      texts.push_back(pixels ? linesOf(describeScreen(*pixels)) : std::vector<std::string>{});
    }
    return texts;
  }
  std::optional<Framebuffer> framePixels(int number) const {
    char name[16];
    std::snprintf(name, sizeof name, "%06d.png", number);
    const auto png = decodePngFile(framesDir() / name);
    return png ? screenOf(*png) : std::nullopt;
  }
  std::optional<Framebuffer> screenPixels() const {
    const auto png = decodePngFile(screenBase().string() + ".png");
    return png ? screenOf(*png) : std::nullopt;
  }

  // Row `row` (1-based) of `lines` from `column` on, `count` characters (all when -1), trailing
  // blanks dropped. The text is UTF-8 ("░" is three bytes), so columns count characters.
  static std::string textAt(const std::vector<std::string>& lines, int row, int column,
                            int count = -1) {
    if (row < 1 || static_cast<std::size_t>(row) > lines.size()) return "<no row>";
    const std::string& line = lines[static_cast<std::size_t>(row - 1)];
    std::string result;
    int at = 1;
    for (std::size_t i = 0; i < line.size();) {
      std::size_t width = 1;
      const auto lead = static_cast<unsigned char>(line[i]);
      if (lead >= 0xC0) width = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
      if (at >= column && (count < 0 || at < column + count)) result += line.substr(i, width);
      i += width;
      ++at;
    }
    return result.substr(0, result.find_last_not_of(' ') + 1);
  }
  std::string screenText(int row, int column, int count = -1) const {
    return textAt(screenLines(), row, column, count);
  }

  // The password list rows 10-19 as the run left them, one entry per slot.
  std::vector<std::string> listedSlots() const {
    std::vector<std::string> slots;
    const auto lines = screenLines();
    for (int slot = 1; slot <= 10; ++slot) slots.push_back(textAt(lines, slot + 9, 8, 8));
    return slots;
  }

  // Whether some frame shows `text` at row `row`, column `column`.
  bool someFrameShows(int row, int column, const std::string& text) const {
    for (const auto& lines : frameTexts()) {
      if (!lines.empty() && textAt(lines, row, column, static_cast<int>(text.size())) == text) {
        return true;
      }
    }
    return false;
  }

  TemporaryFolder folder_;
};

inline std::vector<std::string> slotsShowing(std::initializer_list<std::string> passwords) {
  std::vector<std::string> slots(passwords);
  while (slots.size() < 10) slots.push_back("now free");
  return slots;
}

}  // namespace vesto::testing
