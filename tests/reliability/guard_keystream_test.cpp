// The real guard against the reference of its rules: for seeded random tables and key streams
// (letters in both cases, digits, Space, Enter, control codes, codes 128-255, keys without a
// character, Ctrl-C), the guard lets the user in exactly when the reference says so, and otherwise
// ends with the restart or with exhausted input; never a crash, never another status. Cases that
// ever disagreed are kept in guard_regressions.txt and run first. VESTO_RELIABILITY_CASES sets how
// many random cases run (the long form runs a million).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/reliability/guard_model.h"
#include "tests/support/process_runner.h"

namespace vesto {
namespace {

using model::GuardOutcome;
using testing::RunRequest;
using testing::RunResult;
using testing::TemporaryFolder;
namespace fs = std::filesystem;

// The generator always starts from this seed, so repeated runs of one build make the same cases in
// the same order, and a reported disagreement comes back on the next run.
constexpr std::uint64_t kSeed = 0x5EED0F6A7E;
constexpr int kDefaultCases = 2000;

// Both members hold raw bytes and may contain zeros, so they must be handled by size and not as C
// strings.
struct GuardCase {
  std::string table;
  std::string keys;
};

std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (const char byte : bytes) {
    // The cast to unsigned char matters where char is signed: byte 0xE9 would otherwise be
    // negative and index before the array. With it, the byte gives "e9".
    text += digits[static_cast<unsigned char>(byte) >> 4];
    text += digits[static_cast<unsigned char>(byte) & 15];
  }
  return text;
}

std::string unhex(const std::string& text) {
  std::string bytes;
  // Digits are taken in pairs and a last odd one is dropped, so "414" gives just "A". std::stoi
  // throws on a pair that does not start with a hex digit.
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

class CaseMaker {
 public:
  explicit CaseMaker(std::uint64_t seed) : random_(seed) {}

  // All choices draw from one generator, so adding, removing or reordering a pick changes every
  // later case for the same seed.
  GuardCase next() {
    GuardCase made;
    std::vector<std::string> passwords;
    const int records = pick(0, 10);
    for (int r = 0; r < records; ++r) {
      std::string password;
      const int length = pick(1, 8);
      for (int i = 0; i < length; ++i) password += alphanumeric(/*capitals_only=*/pick(0, 9) > 0);
      passwords.push_back(password);
      // Padding to nine bytes makes one record: "AB" becomes "AB" and seven spaces. The list of
      // passwords got its copy before this, so entries type the bare "AB" and leave the padding to
      // Enter.
      password.resize(9, ' ');
      made.table += password;
    }
    if (pick(0, 9) == 0) made.table += randomBytes(pick(1, 30));  // a table outside the format
    // Taking the remainder by size + 1 avoids dividing by zero for an empty table. The index can
    // then equal size(), where storing a zero is allowed and changes nothing. Elsewhere the zero
    // cuts a record's text short, and as a record's first byte it ends the reference's search
    // through the table.
    if (pick(0, 19) == 0) made.table[static_cast<std::size_t>(pick(0, 89)) % (made.table.size() + 1)] = 0;
    const int entries = pick(1, 4);
    for (int e = 0; e < entries; ++e) made.keys += entry(passwords);
    // One stream in four is cut at a random length, possibly to nothing or between the two bytes
    // of a key without a character, which helps to reach the exhausted-input outcome.
    if (pick(0, 3) == 0) made.keys.resize(static_cast<std::size_t>(pick(0, static_cast<int>(made.keys.size()))));
    return made;
  }

 private:
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  char alphanumeric(bool capitals_only) {
    const std::string letters = capitals_only ? "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                                              : "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    return letters[static_cast<std::size_t>(pick(0, static_cast<int>(letters.size()) - 1))];
  }

  std::string randomBytes(int count) {
    std::string bytes;
    for (int i = 0; i < count; ++i) bytes += static_cast<char>(pick(0, 255));
    return bytes;
  }

  // One entry's keys: a stored password (maybe in lower case, maybe cut or extended), or noise.
  std::string entry(const std::vector<std::string>& passwords) {
    std::string keys;
    if (!passwords.empty() && pick(0, 2) == 0) {
      keys = passwords[static_cast<std::size_t>(pick(0, static_cast<int>(passwords.size()) - 1))];
      // The reference compares case exactly, so a password with a capital in it no longer matches
      // once lowered.
      if (pick(0, 5) == 0) for (char& c : keys) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    const int noise = pick(0, 1) == 0 ? 0 : pick(1, 3);
    // The position may equal the size, so noise can also land after the last key.
    for (int i = 0; i < noise; ++i) keys.insert(static_cast<std::size_t>(pick(0, static_cast<int>(keys.size()))), 1, oneKey()[0]);
    std::string with_specials;
    for (char c : keys) {
      if (pick(0, 15) == 0) with_specials += '\x03';
      // The explicit length 1 is needed, because "\0" read as a C string would be empty. These
      // pairs are added after the noise, so no noise key can fall between a zero and its second
      // code.
      if (pick(0, 20) == 0) with_specials += std::string("\0", 1) + static_cast<char>(pick(0, 255));
      with_specials += c;
    }
    // Without Enter, an entry shorter than eight keys runs on into the keys of the next one.
    if (pick(0, 3) > 0) with_specials += '\r';
    return with_specials;
  }

  // Half of the picks are letters or digits. Zero is left out, since it would take the byte after
  // it as its second code.
  std::string oneKey() {
    switch (pick(0, 7)) {
      case 0: return " ";
      case 1: return "\r";
      case 2: return std::string(1, static_cast<char>(pick(1, 31)));
      case 3: return std::string(1, static_cast<char>(pick(128, 255)));
      default: return std::string(1, alphanumeric(false));
    }
  }

  std::mt19937_64 random_;
};

// These statuses must stay in step with the texts of model::describe, which the failure report
// prints beside the real status.
int expectedStatus(GuardOutcome outcome) {
  switch (outcome) {
    case GuardOutcome::LetIn: return 0;
    case GuardOutcome::Restart: return 19;
    case GuardOutcome::InputExhausted: return 120;
  }
  return -1;
}

// Runs the guard on one case in its own drive C below `folder`; "" when it agrees.
std::string disagreement(const GuardCase& guard_case, const fs::path& folder) {
  const fs::path drive_c = folder / "c";
  fs::create_directories(drive_c / "memryutl");
  {
    // The block closes the stream, so the table is fully written before the guard starts.
    // Truncation matters because one folder serves many cases in turn.
    std::ofstream table(drive_c / "memryutl" / "vesto.dat", std::ios::binary | std::ios::trunc);
    table << guard_case.table;
  }
  const RunResult run = runProgram(RunRequest{
      .program = VESTOGATE_PATH,
      .arguments = {},
      .environment = {{"PATH", "/usr/bin:/bin"},
                      {"HOME", folder.string()},
                      {"VESTO_VIDEO", "headless"},
                      {"VESTO_DRIVE_C", drive_c.string()},
                      {"VESTO_DELAY_NS", "0"}},
      .input = guard_case.keys,
      .working_directory = {},
      .time_limit = std::chrono::seconds(30),
  });
  const GuardOutcome predicted = model::predictGuard(guard_case.table, guard_case.keys);
  if (run.exit_status == expectedStatus(predicted) && run.end_signal == 0) return {};
  std::ostringstream report;
  // Both fields are in the hex form that keptRegressions reads, except that an empty one prints as
  // nothing and has to be written as "-" there.
  report << "table " << hex(guard_case.table) << " keys " << hex(guard_case.keys)
         << ": the reference says " << model::describe(predicted) << ", the guard ended with status "
         << run.exit_status << " signal " << run.end_signal << (run.timed_out ? " (timed out)" : "")
         << " " << run.errors;
  return report.str();
}

// A case is one line of two hex fields, table then keys, parted by white space. For example, "-
// 0d" is an empty table and a lone Enter, for which the reference predicts exhausted input, as the
// second attempt finds no key.
std::vector<GuardCase> keptRegressions() {
  std::vector<GuardCase> cases;
  std::ifstream file(GUARD_REGRESSIONS_PATH);
  std::string table_hex, keys_hex;
  for (std::string line; std::getline(file, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    fields >> table_hex >> keys_hex;
    cases.push_back({unhex(table_hex == "-" ? "" : table_hex), unhex(keys_hex == "-" ? "" : keys_hex)});
  }
  return cases;
}

TEST(GuardAgainstReference, KeptRegressionsAgree) {
  TemporaryFolder folder;
  for (const GuardCase& kept : keptRegressions()) {
    EXPECT_EQ(disagreement(kept, folder.path()), "");
  }
}

TEST(GuardAgainstReference, RandomTablesAndKeyStreamsAgree) {
  int cases = kDefaultCases;
  if (const char* asked = std::getenv("VESTO_RELIABILITY_CASES")) cases = std::atoi(asked);
  CaseMaker maker(kSeed);
  // All cases are made here on one thread, before the workers start, so thread timing cannot alter
  // the sequence and the workers only read the list.
  std::vector<GuardCase> all;
  std::map<GuardOutcome, int> predicted;
  for (int i = 0; i < cases; ++i) {
    all.push_back(maker.next());
    ++predicted[model::predictGuard(all.back().table, all.back().keys)];
  }
  if (cases >= 100) {
    // The cases must reach every way a run can end, or agreeing proves little.
    for (const GuardOutcome outcome :
         {GuardOutcome::LetIn, GuardOutcome::Restart, GuardOutcome::InputExhausted}) {
      // With the default 2000 cases, each outcome must be predicted more than 100 times.
      EXPECT_GT(predicted[outcome], cases / 20) << model::describe(outcome);
    }
  }

  std::atomic<std::size_t> next{0};
  std::mutex found_lock;
  std::vector<std::string> found;
  std::vector<std::thread> workers;
  // hardware_concurrency may return 0 when the count is unknown; the bounds turn 0 into 2 and 16
  // into 8.
  const unsigned worker_count = std::max(2u, std::min(8u, std::thread::hardware_concurrency()));
  for (unsigned w = 0; w < worker_count; ++w) {
    workers.emplace_back([&] {
      // Each worker needs its own folder, because every case writes its table to the same path
      // below it.
      TemporaryFolder folder;
      // The atomic increment hands each index to exactly one worker.
      for (std::size_t i = next++; i < all.size(); i = next++) {
        std::string problem = disagreement(all[i], folder.path());
        if (!problem.empty()) {
          std::lock_guard lock(found_lock);
          found.push_back(std::move(problem));
        }
      }
    });
  }
  // After the joins no worker can still add to the list, so it is read without the lock.
  for (auto& worker : workers) worker.join();
  for (const auto& problem : found) ADD_FAILURE() << problem << "\n(keep it in guard_regressions.txt)";
  RecordProperty("cases", cases);
  RecordProperty("let_in", predicted[GuardOutcome::LetIn]);
  RecordProperty("restart", predicted[GuardOutcome::Restart]);
  RecordProperty("input_exhausted", predicted[GuardOutcome::InputExhausted]);
}

}  // namespace
}  // namespace vesto
