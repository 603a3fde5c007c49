// What the guard's end-to-end tests share: drive C in a temporary folder, tables written by hand,
// runs of vestogate on the headless display with keys on standard input, its screen files and
// frames read back, and an unprivileged user for the cases that root would not see refused.
#pragma once

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/screen/framebuffer.h"
#include "platform/display/screen_dump.h"
#include "tests/support/png_decoder.h"
#include "tests/support/process_runner.h"
#include "tests/support/screen_reading.h"

namespace vesto::guard_test {

namespace fs = std::filesystem;
using testing::RunAs;
using testing::RunRequest;
using testing::RunResult;

// One record as the manager writes it: the password filled out with spaces to nine bytes.
inline std::string record(const std::string& password) {
  std::string bytes = password.substr(0, 9);
  bytes.resize(9, ' ');
  return bytes;
}

inline std::string bells(int count) { return std::string(static_cast<std::size_t>(count), '\a'); }

// A run that ends in the denial rang once for each refusal and once for each pass.
inline const std::string kDenialBells = bells(6);

inline constexpr const char* kBreakKeyMessage = "YOU MAY NOT ABORT THIS QUERY!";
// Row 4, columns 25-53.
inline constexpr PixelRect kBreakKeyMessageCells{24 * 8, 3 * 8, 53 * 8 - 1, 4 * 8 - 1};

class GuardRun : public ::testing::Test {
 protected:
  GuardRun() {
    fs::create_directories(driveC());
    fs::create_directories(startDirectory());
  }

  fs::path driveC() const { return folder_.path() / "c"; }
  fs::path tableDirectory() const { return driveC() / "memryutl"; }
  fs::path tablePath() const { return tableDirectory() / "vesto.dat"; }
  // Where the guard is started, and so where it searches when it cannot enter "c:\memryutl".
  fs::path startDirectory() const { return folder_.path() / "start"; }
  std::string screenBase() const { return (folder_.path() / "shot").string(); }
  fs::path framesDirectory() const { return folder_.path() / "frames"; }

  void writeFile(const fs::path& path, const std::string& bytes) const {
    fs::create_directories(path.parent_path());
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
  void writeTable(const std::string& bytes) const { writeFile(tablePath(), bytes); }

  RunRequest request(std::string input) const {
    return RunRequest{
        .program = VESTOGATE_PATH,
        .arguments = {},
        .environment = {{"PATH", "/usr/bin:/bin"},
                        {"HOME", folder_.path().string()},
                        {"VESTO_VIDEO", "headless"},
                        {"VESTO_DRIVE_C", driveC().string()},
                        {"VESTO_DELAY_NS", "0"},
                        {"VESTO_SCREEN", screenBase()}},
        .input = std::move(input),
        .working_directory = startDirectory(),
        .time_limit = std::chrono::seconds(60),
    };
  }
  RunResult run(std::string input) const { return runProgram(request(std::move(input))); }
  RunRequest withFrames(RunRequest request) const {
    request.environment["VESTO_FRAMES"] = framesDirectory().string();
    return request;
  }

  // The text screen of the run's end, and `count` of its cells from row, column (1-based).
  std::string screenText() const { return testing::readFile(screenBase() + ".txt"); }
  std::string textAt(int row, int column, int count) const {
    return testing::textAt(screenText(), row, column, count);
  }
  std::string lineAt(int row) const { return textAt(row, 1, 80); }

  Framebuffer screenPixels() const {
    const auto png = testing::decodePngFile(screenBase() + ".png");
    EXPECT_TRUE(png.has_value()) << "no screen written";
    if (!png) return {};
    return testing::screenOf(*png).value_or(Framebuffer{});
  }

  std::vector<Framebuffer> frames() const {
    std::vector<fs::path> names;
    if (fs::exists(framesDirectory())) {
      for (const auto& entry : fs::directory_iterator(framesDirectory())) {
        names.push_back(entry.path());
      }
    }
    std::sort(names.begin(), names.end());
    std::vector<Framebuffer> pictures;
    for (const auto& name : names) {
      const auto png = testing::decodePngFile(name);
      EXPECT_TRUE(png.has_value()) << name;
      if (png) pictures.push_back(testing::screenOf(*png).value_or(Framebuffer{}));
    }
    return pictures;
  }

  testing::Unprivileged unprivileged() const {
    return testing::unprivilegedFor(folder_.path(), VESTOGATE_PATH);
  }

  // A run as the unprivileged user, or why none could be made (the test then skips).
  struct UnprivilegedRun {
    std::optional<RunResult> result;
    std::string skipped_because;
  };
  UnprivilegedRun runUnprivileged(std::string input) const {
    const testing::Unprivileged user = unprivileged();
    if (!user.cannot.empty()) return {std::nullopt, user.cannot};
    RunResult result = runProgram(request(std::move(input)), user.run_as);
    if (result.exit_status == testing::kCannotRunAs &&
        result.errors.rfind("process_runner: ", 0) == 0) {
      return {std::nullopt, result.errors};
    }
    return {std::move(result), ""};
  }

  testing::TemporaryFolder folder_;
};

}  // namespace vesto::guard_test
