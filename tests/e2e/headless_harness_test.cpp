// The headless display's contract, proven on a real binary drawn through the facility: keys from
// standard input, bells on standard output, the screen files, frames, exit statuses and settings.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/screen/framebuffer.h"
#include "tests/support/png_decoder.h"
#include "tests/support/process_runner.h"

namespace vesto {
namespace {

using testing::RunRequest;
using testing::RunResult;
using testing::TemporaryFolder;
using testing::readFile;
namespace fs = std::filesystem;

// Gives each test its own temporary folder with a drive C inside, and reads back the files a run
// leaves there. A test first builds a request, may change it, then runs it; screenLines() and
// textAt() read the disk anew at each call, so they only mean something after runProgram() has
// returned.
class HeadlessHarness : public ::testing::Test {
 protected:
  // Drive C has to exist before a run: the settings cases below expect a drive C that is missing
  // to end the program with 121.
  HeadlessHarness() { fs::create_directories(drive_c()); }

  fs::path drive_c() const { return folder_.path() / "c"; }
  // A base name without an ending: the readers append ".txt" for the text screen and ".png" for
  // the picture.
  fs::path screen() const { return folder_.path() / "shot"; }

  // The scenario is the probe's only argument. The request comes back by value, so a test can add,
  // replace or erase a setting without touching another test's run.
  RunRequest request(const std::string& scenario, std::string input = {}) const {
    return RunRequest{
        .program = FACILITY_PROBE_PATH,
        .arguments = {scenario},
        .environment = {{"PATH", "/usr/bin:/bin"},
                        {"HOME", folder_.path().string()},
                        {"VESTO_VIDEO", "headless"},
                        {"VESTO_DRIVE_C", drive_c().string()},
                        {"VESTO_DELAY_NS", "0"},
                        {"VESTO_SCREEN", screen().string()}},
        .input = std::move(input),
        .working_directory = {},
        .time_limit = std::chrono::seconds(60),
    };
  }

  // The text screen's lines, without their line ends.
  std::vector<std::string> screenLines() const {
    std::vector<std::string> lines;
    std::string text = readFile(screen().string() + ".txt");
    // A line end at the very end of the text adds no empty line, so 25 ended rows give 25 entries.
    for (std::size_t start = 0; start < text.size();) {
      const std::size_t end = text.find('\n', start);
      // Without a further line end, `end` is npos and substr() cuts the oversized length down to
      // the rest of the text.
      lines.push_back(text.substr(start, end - start));
      // Must come before the step below: npos + 1 wraps to 0 and the loop would begin again at the
      // first line.
      if (end == std::string::npos) break;
      start = end + 1;
    }
    return lines;
  }

  // Row `row` (1-based) of the text screen from column `column` on, trailing blanks dropped.
  std::string textAt(int row, int column) const {
    const auto lines = screenLines();
    // A marker instead of an empty string, so that a missing row cannot pass for a blank one.
    if (static_cast<std::size_t>(row) > lines.size()) return "<no row>";
    std::string line = lines[static_cast<std::size_t>(row - 1)];
    // Columns are counted in bytes here, so a character of several bytes earlier in the row would
    // shift what follows it.
    if (static_cast<std::size_t>(column) > line.size()) return {};
    line = line.substr(static_cast<std::size_t>(column - 1));
    // For a row of blanks find_last_not_of() gives npos, and npos + 1 is 0, which leaves the empty
    // string.
    return line.substr(0, line.find_last_not_of(' ') + 1);
  }

  TemporaryFolder folder_;
};

// Counts the bytes that do not have the form 10xxxxxx, that is, the first byte of each UTF-8
// character: the two bytes C3 A9 count as one. Size alone would exceed 80 for a row with such
// characters.
std::size_t characterCount(const std::string& utf8) {
  std::size_t count = 0;
  for (const char byte : utf8) count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
  return count;
}

// Fills a row out to the screen's 80 columns; a longer text would be cut to 80.
std::string padded(std::string text) {
  text.resize(80, ' ');
  return text;
}

TEST_F(HeadlessHarness, DrawnScreenIsWrittenAsPngAndTextWithKeysBellsAndStatus) {
  // The length 4 is needed because the keys contain a zero byte, at which a plain C string would
  // end. The bytes are 65, 0, 72 and "q", and the first three come back as numbers in rows 10 to
  // 12.
  const RunResult run = runProgram(request("draw", std::string("A\0\x48q", 4)));
  ASSERT_EQ(run.exit_status, 3) << run.errors;
  EXPECT_EQ(run.output, "\a") << "standard output carries one byte 0x07 per bell and nothing else";

  const auto lines = screenLines();
  ASSERT_EQ(lines.size(), 25u);
  for (const auto& line : lines) EXPECT_EQ(characterCount(line), 80u) << "'" << line << "'";
  EXPECT_EQ(lines[4], padded("  HELLO world1"));
  EXPECT_EQ(textAt(10, 1), "65");
  EXPECT_EQ(textAt(11, 1), "0") << "a key without a character code gives 0 ...";
  EXPECT_EQ(textAt(12, 1), "72") << "... and then its scan code";

  const auto png = testing::decodePngFile(screen().string() + ".png");
  ASSERT_TRUE(png.has_value());
  ASSERT_EQ(png->width, 640);
  ASSERT_EQ(png->height, 200);
  for (int colour = 0; colour < 16; ++colour) {
    EXPECT_EQ(png->palette[static_cast<std::size_t>(colour)], kEgaPalette[static_cast<std::size_t>(colour)]);
  }
  // The filled rectangle (10,10)-(29,17), exactly.
  EXPECT_EQ(png->at(10, 10), 1);
  // Both corners belong to the rectangle; the three points after this one lie a single pixel
  // outside its left, right and lower edges.
  EXPECT_EQ(png->at(29, 17), 1);
  EXPECT_EQ(png->at(9, 10), 0);
  EXPECT_EQ(png->at(30, 17), 0);
  EXPECT_EQ(png->at(29, 18), 0);
  // "H" of HELLO at row 5, column 3: its top row has the two stems in white on black.
  EXPECT_EQ(png->at(16, 32), 15);
  // The cell begins at x = (3 - 1) * 8 = 16 and y = (5 - 1) * 8 = 32, so x = 18 falls between the
  // stems.
  EXPECT_EQ(png->at(18, 32), 0);
  // " world1" came by console output in light red: the left stem of "w" at column 9.
  EXPECT_EQ(png->at(8 * 8, 32 + 2), 12);
}

TEST_F(HeadlessHarness, ExhaustedInputEndsWith120AfterTheScreenIsWritten) {
  // One key only: its code still reaches row 10, and the wait for the next key finds the input at
  // its end.
  const RunResult run = runProgram(request("draw", "A"));
  EXPECT_EQ(run.exit_status, 120) << run.errors;
  EXPECT_EQ(textAt(10, 1), "65");
  EXPECT_TRUE(fs::exists(screen().string() + ".png"));
}

TEST_F(HeadlessHarness, RestartEndsWith19WithTheStartModeBack) {
  const RunResult run = runProgram(request("restart"));
  EXPECT_EQ(run.exit_status, 19) << run.errors;
  for (const auto& line : screenLines()) EXPECT_EQ(line, padded(""));
}

TEST_F(HeadlessHarness, InterruptWithoutHandlerEndsTheRunBySigintAfterTheScreen) {
  const RunResult run = runProgram(request("interrupt-default", "\x03" "x"));
  // A process ended by a signal has no exit status of its own, so the signal is what gets
  // compared.
  EXPECT_EQ(run.end_signal, SIGINT) << "status " << run.exit_status << " " << run.errors;
  EXPECT_EQ(textAt(2, 2), "WAITING");
}

TEST_F(HeadlessHarness, InterruptHandlerRunsAtTheKeyWaitAndTheWaitGoesOn) {
  // The literal is split before "b" because a hex escape takes every hex digit that follows:
  // "\x03b" would be the single byte 0x3B.
  const RunResult run = runProgram(request("interrupt-handler", "a\x03" "b\x03q"));
  EXPECT_EQ(run.exit_status, 0) << run.errors;
  EXPECT_EQ(run.output, "\a\a");
  EXPECT_EQ(textAt(4, 25), "REFUSED 2") << "the handler reinstalled itself and served both";
  EXPECT_EQ(textAt(10, 1), "97");
  EXPECT_EQ(textAt(11, 1), "98") << "Ctrl-C is never delivered as a key";
  EXPECT_EQ(textAt(12, 1), "");
}

TEST_F(HeadlessHarness, StartModeIsAnEightyByTwentyFiveCharacterScreen) {
  const RunResult run = runProgram(request("start-mode", "x"));
  EXPECT_EQ(run.exit_status, 0) << run.errors;
  EXPECT_EQ(textAt(1, 1), "Hello");
  EXPECT_EQ(textAt(4, 25), "TEXT");
  const auto png = testing::decodePngFile(screen().string() + ".png");
  ASSERT_TRUE(png.has_value());
  // The top bar of "T" at row 4, column 25, drawn with the font in colour 10.
  EXPECT_EQ(png->at(24 * 8 + 1, 3 * 8), 10);
  // Column 25 covers x = 192 to 199; the last of these stays background and separates "T" from its
  // neighbour.
  EXPECT_EQ(png->at(24 * 8 + 7, 3 * 8), 0);
}

TEST_F(HeadlessHarness, FramesAreWrittenWhenTheScreenChangedOnly) {
  RunRequest frames = request("frames");
  frames.environment["VESTO_FRAMES"] = (folder_.path() / "frames").string();
  const RunResult run = runProgram(frames);
  ASSERT_EQ(run.exit_status, 0) << run.errors;
  const fs::path dir = folder_.path() / "frames";
  const auto first = testing::decodePngFile(dir / "000001.png");
  const auto second = testing::decodePngFile(dir / "000002.png");
  const auto third = testing::decodePngFile(dir / "000003.png");
  // Stops the test here, since the checks below dereference all three pictures.
  ASSERT_TRUE(first && second && third);
  EXPECT_FALSE(fs::exists(dir / "000004.png"));
  EXPECT_EQ(first->at(0, 0), 0);
  EXPECT_EQ(second->at(0, 0), 4);
  EXPECT_EQ(second->at(1, 0), 0);
  EXPECT_EQ(third->at(1, 0), 4) << "the end of the run presents the last screen";
}

TEST_F(HeadlessHarness, PauseSleepsForItsLengthWithoutSpinning) {
  RunRequest pause = request("delay");
  pause.environment.erase("VESTO_DELAY_NS");  // the default unit: 100000 counts last 2 s
  const RunResult run = runProgram(pause);
  ASSERT_EQ(run.exit_status, 0) << run.errors;
  // 100000 counts in 2 s make 20000 ns a count.
  EXPECT_GE(run.wall_time, std::chrono::seconds(2));
  // For a pause of 2 s this allows less than 0.2 s of processor time.
  EXPECT_LT(run.cpu_time * 10, run.wall_time) << "a pause must sleep, not spin";
}

TEST_F(HeadlessHarness, NumberInputIsEchoedEditedAndConverted) {
  // The status is the converted number. Had Backspace only moved the cursor, 412 would have been
  // read, which an exit status of eight bits shows as 156.
  const RunResult run = runProgram(request("number", "4\b12\r"));
  EXPECT_EQ(run.exit_status, 12) << run.errors;
  EXPECT_EQ(textAt(19, 38), "12") << "Backspace took the 4 back, on the screen too";
}

TEST_F(HeadlessHarness, PerrorReportsOnStandardErrorAndOnTheScreen) {
  const RunResult run = runProgram(request("perror"));
  EXPECT_EQ(run.exit_status, 99);
  const std::string report = "The 'open' function bombed! : Permission denied";
  EXPECT_EQ(run.errors, report + "\n");
  // Columns 46 to 80 hold 35 of the report's 47 characters; the other 12 open row 15.
  EXPECT_EQ(textAt(14, 46), report.substr(0, 35)) << "from the cursor to the end of the row";
  EXPECT_EQ(textAt(15, 1), report.substr(35)) << "then on in the next row";
}

TEST_F(HeadlessHarness, DriveCPathsAndTheSearchVariableMapOntoTheHost) {
  fs::create_directories(drive_c() / "elsewhere");
  { std::FILE* other = std::fopen((drive_c() / "elsewhere" / "other.dat").c_str(), "w"); std::fclose(other); }
  RunRequest files = request("files");
  // The file lies only in the last directory of the list, so the search has to get past an empty
  // entry and a directory that does not exist.
  files.environment["*.*"] = ";c:\\nothing;c:\\elsewhere";
  const RunResult run = runProgram(files);
  ASSERT_EQ(run.exit_status, 0) << run.errors;
  EXPECT_EQ(run.errors, "cwd=C:\\memryutl\nfound=" + (drive_c() / "elsewhere" / "other.dat").string() + "\n");
  EXPECT_EQ(readFile(drive_c() / "memryutl" / "vesto.dat"), "ABC      ");
  struct stat table {}, directory{};
  ASSERT_EQ(::stat((drive_c() / "memryutl" / "vesto.dat").c_str(), &table), 0);
  ASSERT_EQ(::stat((drive_c() / "memryutl").c_str(), &directory), 0);
  // The mask drops the file type bits that st_mode also carries. The test makes neither the table
  // nor its directory, so these are the modes the run gave them.
  EXPECT_EQ(table.st_mode & 0777, 0600u);
  EXPECT_EQ(directory.st_mode & 0777, 0700u);
}

struct UnusableSetting {
  const char* name;
  std::string value;  // "@" stands for the test's folder
};

// Joins the fixture's folder and request() to one setting per test, so each bad value gets a fresh
// run.
class UnusableSettings : public HeadlessHarness,
                         public ::testing::WithParamInterface<UnusableSetting> {};

TEST_P(UnusableSettings, EndWithOneLineNamingTheSettingAndANonZeroStatus) {
  std::string value = GetParam().value;
  // The parameters are built before any fixture exists, so the folder's path can only be filled in
  // here. "plain" is an ordinary file, which makes "@/plain/shot" a path through something that is
  // no directory.
  if (const auto at = value.find('@'); at != std::string::npos) {
    value.replace(at, 1, folder_.path().string());
  }
  { std::FILE* plain = std::fopen((folder_.path() / "plain").c_str(), "w"); std::fclose(plain); }
  RunRequest bad = request("draw", "q");
  // Replaces or adds this one setting; the others keep the values the passing tests use.
  bad.environment[GetParam().name] = value;
  const RunResult run = runProgram(bad);
  EXPECT_EQ(run.exit_status, 121);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.errors.rfind("facility_probe: ", 0), 0u) << run.errors;
  EXPECT_NE(run.errors.find(GetParam().name), std::string::npos) << run.errors;
  // The first line end is also the last character, so there is exactly one line.
  EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << "one line: " << run.errors;
}

INSTANTIATE_TEST_SUITE_P(
    Settings, UnusableSettings,
    ::testing::Values(UnusableSetting{"VESTO_VIDEO", "hologram"},
                      UnusableSetting{"VESTO_DELAY_NS", "fast"},
                      UnusableSetting{"VESTO_DELAY_NS", "-5"},
                      UnusableSetting{"VESTO_SCREEN", "@/plain/shot"},
                      UnusableSetting{"VESTO_FRAMES", "@/plain/frames"},
                      UnusableSetting{"VESTO_DRIVE_C", "@/missing"},
                      UnusableSetting{"VESTO_DRIVE_C", "@/plain"},
                      UnusableSetting{"VESTO_RESTART", "maybe"}),
    [](const ::testing::TestParamInfo<UnusableSetting>& setting) {
      // The index keeps names apart when a setting occurs twice, as in VESTO_DELAY_NS_1 and
      // VESTO_DELAY_NS_2.
      return std::string(setting.param.name) + "_" + std::to_string(setting.index);
    });

}  // namespace
}  // namespace vesto
