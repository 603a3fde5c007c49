// Every write path of the manager (the setup, Add, Modify, Delete and the compaction) with each of
// its calls on the table files failing in turn (EIO, ENOSPC, EINTR, short writes, as the call
// allows), and with the manager killed before each of those calls: the table is always one of the
// whole tables the path goes through, a failure ends with its own status and report, and status 0
// always means the change was made. The calls are those a run without faults makes, as the fault
// shim logs them, so a new call on a table file is failed and killed at too.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "tests/reliability/probe_drive.h"

namespace vesto::reliability {
namespace {

std::string records(std::initializer_list<std::string> passwords) {
  std::string bytes;
  for (std::string password : passwords) {
    password.resize(9, ' ');
    bytes += password;
  }
  return bytes;
}

const std::string kFreeRecord(9, '\x04');
const std::string kFive = records({"ALPHA", "BRAVO", "CHARLIE", "DELTA", "ECHO"});
const std::string kThirdFreed = records({"ALPHA", "BRAVO"}) + kFreeRecord + records({"DELTA", "ECHO"});
const std::string kCompacted = records({"ALPHA", "BRAVO", "DELTA", "ECHO"});
const std::string kFragment = records({"ONE", "TWO"}) + "TH";

// What a failure of one call leads to. `call` is "CALL NAME" for every time the call is made, or
// "CALL NAME #N" for its Nth time, which comes first.
struct Failure {
  std::string call;
  int status;
  TableState table;
};

struct WritePath {
  const char* what;
  const char* service;
  std::string keys;
  TableState before;
  TableState after;
  std::vector<TableState> whole;  // every table the path may stand at, before and after included
  std::vector<Failure> failures;
  bool compacts = false;  // the path ends in a compaction, which a later one can finish
};

// gtest names a case by this, not by the object's bytes.
void PrintTo(const WritePath& path, std::ostream* out) { *out << path.what; }

const std::vector<WritePath>& writePaths() {
  static const std::vector<WritePath> paths = [] {
    const std::string abc = records({"ABC"});
    const std::string setup_done = records({"ABC", "DEFGH"});
    const std::string five_new = kFive + records({"NEW"});
    const std::string fragment_new = records({"ONE", "TWO", "TH", "NEW"});
    const std::string second_new = records({"ALPHA", "NEW", "CHARLIE", "DELTA", "ECHO"});
    const std::string third_new = records({"ONE", "TWO", "NEW"});
    const std::vector<Failure> adding = {
        {"open vesto.dat", 99, std::nullopt},  // the table state is filled in below
        {"fstat vesto.dat", 99, std::nullopt},
        {"fprintf vesto.dat", 12, std::nullopt},
        {"fflush vesto.dat", 10, std::nullopt},
        {"fclose vesto.dat", 11, std::nullopt},
    };
    auto withTables = [](std::vector<Failure> failures, const std::string& before,
                         const std::string& after) {
      for (Failure& failure : failures) failure.table = failure.status == 11 ? after : before;
      return failures;
    };
    // Modify measures the table first on a stream of its own; a failure there leaves the slot
    // to be judged again on the stream it writes through.
    auto modifying = [](const std::string& before, const std::string& after) {
      return std::vector<Failure>{
          {"open vesto.dat #1", 0, after},   {"fstat vesto.dat #1", 0, after},
          {"fstat vesto.dat #2", 0, after},  {"fclose vesto.dat #1", 0, after},
          {"open vesto.dat #2", 99, before}, {"fstat vesto.dat #3", 99, before},
          {"fstat vesto.dat #4", 99, before}, {"fseek vesto.dat", 15, before},
          {"fread vesto.dat", 15, before},   {"fprintf vesto.dat", 12, before},
          {"fflush vesto.dat", 10, before},  {"fclose vesto.dat #2", 11, after},
      };
    };
    auto compacting = [](const std::string& freed) {
      return std::vector<Failure>{
          {"open vesto.dat", 99, freed},     {"fstat vesto.dat", 99, freed},
          {"remove tempvest.dat", 99, freed},
          {"open tempvest.dat", 99, freed},  {"fread vesto.dat", 13, freed},
          {"fprintf tempvest.dat", 13, freed}, {"fflush tempvest.dat", 13, freed},
          {"fsync tempvest.dat", 13, freed}, {"fclose tempvest.dat", 13, freed},
          {"fclose vesto.dat", 13, freed},   {"rename tempvest.dat", 13, freed},
      };
    };
    std::vector<Failure> deleting = {
        {"open vesto.dat #1", 99, kFive},   {"fstat vesto.dat #1", 99, kFive},
        {"fstat vesto.dat #2", 99, kFive},
        {"fseek vesto.dat", 15, kFive},     {"fread vesto.dat #1", 15, kFive},
        {"fprintf vesto.dat", 12, kFive},   {"fflush vesto.dat", 10, kFive},
        {"fclose vesto.dat #1", 11, kThirdFreed},
        {"open vesto.dat #2", 99, kThirdFreed}, {"fclose vesto.dat #2", 13, kThirdFreed},
    };
    for (const Failure& failure : compacting(kThirdFreed)) deleting.push_back(failure);

    return std::vector<WritePath>{
        {"setup", "setup", "abc\rdefgh\r\r", std::nullopt, setup_done,
         {std::nullopt, "", abc, setup_done},
         {{"open vesto.dat", 99, std::nullopt},
          {"fstat vesto.dat", 99, ""},  // the open has made the file
          {"fprintf vesto.dat #1", 12, ""},
          {"fflush vesto.dat #1", 12, ""},
          {"fprintf vesto.dat #2", 12, abc},
          {"fflush vesto.dat #2", 12, abc},
          // Every row has been flushed: the close cannot lose one.
          {"fclose vesto.dat", 0, setup_done}}},
        {"add", "add", "new\ry", kFive, five_new, {kFive, five_new}, withTables(adding, kFive, five_new)},
        {"add behind a fragment", "add", "new\ry", kFragment, fragment_new, {kFragment, fragment_new},
         withTables(adding, kFragment, fragment_new)},
        {"modify", "modify", "2\rnew\ry", kFive, second_new, {kFive, second_new},
         modifying(kFive, second_new)},
        {"modify the fragment's slot", "modify", "3\rnew\ry", kFragment, third_new,
         {kFragment, third_new}, modifying(kFragment, third_new)},
        {"delete", "delete", "3\r", kFive, kCompacted, {kFive, kThirdFreed, kCompacted}, deleting,
         true},
        {"compaction", "compact", "", kThirdFreed, kCompacted, {kThirdFreed, kCompacted},
         compacting(kThirdFreed), true},
    };
  }();
  return paths;
}

// The ways a call can fail, as its kind of work allows.
std::vector<std::string> faultKindsFor(const std::string& call) {
  if (call == "fprintf" || call == "fflush") return {"EIO", "ENOSPC", "EINTR", "SHORT"};
  if (call == "open" || call == "fsync" || call == "fclose") return {"EIO", "ENOSPC", "EINTR"};
  if (call == "fread") return {"EIO", "EINTR"};
  if (call == "rename") return {"EIO", "ENOSPC"};
  return {"EIO"};
}

int errorOf(const std::string& kind) {
  if (kind == "ENOSPC" || kind == "SHORT") return ENOSPC;
  if (kind == "EINTR") return EINTR;
  return EIO;
}

// The report a failure with `status` gives, in the perror form.
std::string reportFor(int status, int error) {
  const char* message = status == 99   ? "The 'open' function bombed! "
                        : status == 12 ? "\aThe RECORD was not written! "
                        : status == 13 ? "\aThe TABLE was not compacted! "
                                       : nullptr;
  if (message == nullptr) return "";
  return std::string(message) + ": " + std::strerror(error) + "\n";
}

// One call of a run: its name ("fflush vesto.dat") and which time it is made.
struct Call {
  std::string name;
  int nth = 0;
  std::string function() const { return name.substr(0, name.find(' ')); }
  std::string file() const { return name.substr(name.find(' ') + 1); }
  std::string fault(const std::string& kind) const {
    return function() + ":" + file() + ":" + kind + ":" + std::to_string(nth);
  }
  std::string describe() const { return name + " #" + std::to_string(nth); }
};

std::vector<Call> numbered(const std::vector<std::string>& logged) {
  std::map<std::string, int> seen;
  std::vector<Call> calls;
  for (const std::string& name : logged) calls.push_back({name, ++seen[name]});
  return calls;
}

const Failure* failureFor(const WritePath& path, const Call& call) {
  for (const Failure& failure : path.failures) {
    if (failure.call == call.describe()) return &failure;
  }
  for (const Failure& failure : path.failures) {
    if (failure.call == call.name) return &failure;
  }
  return nullptr;
}

bool isWhole(const WritePath& path, const TableState& table) {
  for (const TableState& state : path.whole) {
    if (state == table) return true;
  }
  return false;
}

class WritePathUnderFaults : public ::testing::TestWithParam<WritePath> {
 protected:
  // The calls a run without faults makes on the table files, after checking that it does what
  // the path says.
  std::vector<Call> callsOfCleanRun() {
    const WritePath& path = GetParam();
    drive_.writeTable(path.before);
    const ProbeRun clean = drive_.run(path.service, path.keys);
    EXPECT_EQ(clean.result.exit_status, 0) << clean.result.errors;
    EXPECT_EQ(shown(drive_.tableBytes()), shown(path.after));
    EXPECT_FALSE(clean.calls.empty()) << "the shim saw no call on the table";
    return numbered(clean.calls);
  }

  ProbeDrive drive_;
};

TEST_P(WritePathUnderFaults, EachCallFailingInTurnLeavesAWholeTableAndItsOwnStatus) {
  const WritePath& path = GetParam();
  int injected = 0;
  for (const Call& call : callsOfCleanRun()) {
    const Failure* failure = failureFor(path, call);
    if (failure == nullptr) {
      ADD_FAILURE() << "no expected outcome for a failure of " << call.describe();
      continue;
    }
    for (const std::string& kind : faultKindsFor(call.function())) {
      const std::string what = call.describe() + " failing with " + kind;
      drive_.writeTable(path.before);
      const ProbeRun run = drive_.run(path.service, path.keys, call.fault(kind));
      ++injected;
      ASSERT_FALSE(run.result.timed_out) << what;
      EXPECT_EQ(run.result.end_signal, 0) << what;
      bool struck = false;
      for (const std::string& logged : run.calls) struck = struck || logged.ends_with(" struck");
      EXPECT_TRUE(struck) << what << ": the fault was never injected";

      const TableState table = drive_.tableBytes();
      EXPECT_TRUE(isWhole(path, table)) << what << ": torn table " << shown(table);
      EXPECT_EQ(run.result.exit_status, failure->status) << what << "\n" << run.result.errors;
      EXPECT_EQ(shown(table), shown(failure->table)) << what;
      if (run.result.exit_status == 0) {
        EXPECT_EQ(shown(table), shown(path.after)) << what << ": 0 for a change not made";
      }
      EXPECT_EQ(shown(run.result.errors), shown(reportFor(failure->status, errorOf(kind)))) << what;
      EXPECT_FALSE(drive_.temporaryExists()) << what << ": the temporary table is left";
    }
  }
  RecordProperty("faults_injected", injected);
}

TEST_P(WritePathUnderFaults, KilledBeforeEachCallLeavesAWholeTable) {
  const WritePath& path = GetParam();
  int kills = 0;
  for (const Call& call : callsOfCleanRun()) {
    const std::string what = "killed before " + call.describe();
    drive_.writeTable(path.before);
    const KilledRun killed = drive_.runAndKill(path.service, path.keys, call.fault("STOP"));
    ++kills;
    ASSERT_FALSE(killed.timed_out) << what;
    ASSERT_TRUE(killed.stopped) << what << ": ended by itself with status " << killed.exit_status
                                << " signal " << killed.end_signal;
    EXPECT_EQ(killed.end_signal, SIGKILL) << what;
    const TableState table = drive_.tableBytes();
    EXPECT_TRUE(isWhole(path, table)) << what << ": torn table " << shown(table);

    if (!path.compacts) {
      EXPECT_FALSE(drive_.temporaryExists()) << what;
      continue;
    }
    // A temporary table left behind is cleared away by the next compaction, which leaves the
    // passwords the killed run left, without free slots.
    const ProbeRun mended = drive_.run("compact", "");
    EXPECT_EQ(mended.result.exit_status, 0) << what << "\n" << mended.result.errors;
    const TableState expected = table == kThirdFreed ? TableState(kCompacted) : table;
    EXPECT_EQ(shown(drive_.tableBytes()), shown(expected)) << what;
    EXPECT_FALSE(drive_.temporaryExists()) << what;
  }
  RecordProperty("kills", kills);
}

std::string caseName(const ::testing::TestParamInfo<WritePath>& info) {
  std::string name;
  bool capital = true;
  for (const char c : std::string(info.param.what)) {
    if (c == ' ' || c == '\'') {
      capital = true;
      continue;
    }
    name += capital ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    capital = false;
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Manager, WritePathUnderFaults, ::testing::ValuesIn(writePaths()),
                         caseName);

}  // namespace
}  // namespace vesto::reliability
