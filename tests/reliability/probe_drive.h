// A drive C in a temporary folder for the reliability tests of the manager's writers: the table
// as bytes (or none), runs of the service probe with the fault shim preloaded and its log of the
// calls on the table files, and runs stopped at a chosen call for the test to kill them there.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/process_runner.h"

namespace vesto::reliability {

namespace fs = std::filesystem;

// The table's bytes, or none when there is no table file.
using TableState = std::optional<std::string>;

struct ProbeRun {
  testing::RunResult result;
  // Each call on the table or the temporary table, in order: "CALL NAME", with " struck" behind
  // the one the fault was injected at.
  std::vector<std::string> calls;
};

struct KilledRun {
  bool stopped = false;  // it stopped at the chosen call and was killed there
  int exit_status = -1;  // when it ended by itself instead
  int end_signal = 0;
  bool timed_out = false;
};

class ProbeDrive {
 public:
  ProbeDrive();

  fs::path driveC() const { return folder_.path() / "c"; }
  fs::path table() const { return driveC() / "vesto.dat"; }
  fs::path temporary() const { return driveC() / "tempvest.dat"; }

  void writeTable(const TableState& bytes) const;
  TableState tableBytes() const;
  bool temporaryExists() const { return fs::exists(temporary()); }

  // Runs the probe's `service` on the unlisted table with `keys` on standard input; `fault` is the
  // shim's VESTO_FAULT, "" for none.
  ProbeRun run(const std::string& service, const std::string& keys,
               const std::string& fault = "") const;
  // The same with a STOP fault: once the probe has stopped itself at that call, it is killed
  // with SIGKILL.
  KilledRun runAndKill(const std::string& service, const std::string& keys,
                       const std::string& stop_fault) const;

 private:
  std::vector<std::string> environment(const std::string& fault) const;
  fs::path logPath() const { return folder_.path() / "calls.log"; }

  testing::TemporaryFolder folder_;
};

// Bytes as a test message shows them: printable characters, every other byte as \xNN; a missing
// table as <no table>.
std::string shown(const TableState& table);

}  // namespace vesto::reliability
