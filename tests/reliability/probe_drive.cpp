// Runs of the service probe for the reliability tests: the shim's settings, its log read back,
// and a child started by hand where the test must see it stop before it kills it.
#include "tests/reliability/probe_drive.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace vesto::reliability {
namespace {

// Both kinds of run take their settings from environment(), start in drive C and first remove the
// old call log. run() leaves the probe to runProgram and reads the log once it has ended, while
// runAndKill() forks the child itself, because it needs waitpid to report a stop and not just an
// end. The table file carries the state from writeTable through a run to tableBytes; no run resets
// it, so a second run works on what the first one left.
constexpr const char* kWatchedFiles = "vesto.dat,tempvest.dat";

std::map<std::string, std::string> baseEnvironment(const fs::path& home, const fs::path& drive_c) {
  // These go to the child alone: the loader preloads the shim into the probe, while the test's own
  // file calls stay unwatched.
  std::map<std::string, std::string> environment{{"PATH", "/usr/bin:/bin"},
                                                 {"HOME", home.string()},
                                                 {"VESTO_VIDEO", "headless"},
                                                 {"VESTO_DRIVE_C", drive_c.string()},
                                                 {"VESTO_DELAY_NS", "0"},
                                                 {"LD_PRELOAD", FILE_FAULT_SHIM_PATH}};
  return environment;
}

}  // namespace

ProbeDrive::ProbeDrive() { fs::create_directories(driveC()); }

void ProbeDrive::writeTable(const TableState& bytes) const {
  // Removing first serves both cases: no bytes means no file, and an empty string still makes a
  // file of length 0, which is a different state.
  fs::remove(table());
  if (!bytes) return;
  std::ofstream(table(), std::ios::binary | std::ios::trunc) << *bytes;
  // The mode of a new file depends on the umask; setting it gives each run a table of mode 0600.
  fs::permissions(table(), fs::perms::owner_read | fs::perms::owner_write);
}

TableState ProbeDrive::tableBytes() const {
  if (!fs::exists(table())) return std::nullopt;
  return testing::readFile(table());
}

std::vector<std::string> ProbeDrive::environment(const std::string& fault) const {
  auto settings = baseEnvironment(folder_.path(), driveC());
  settings["VESTO_FAULT_LOG"] = logPath().string();
  settings["VESTO_FAULT_WATCH"] = kWatchedFiles;
  if (!fault.empty()) settings["VESTO_FAULT"] = fault;
  std::vector<std::string> text;
  for (const auto& [name, value] : settings) text.push_back(name + "=" + value);
  // runProgram adds these itself; the child started by hand needs them too.
  for (const std::string& setting : testing::sanitizerSettings(settings)) text.push_back(setting);
  return text;
}

ProbeRun ProbeDrive::run(const std::string& service, const std::string& keys,
                         const std::string& fault) const {
  // Without this, a run that logs nothing would hand back the calls of the run before.
  fs::remove(logPath());
  testing::RunRequest request{
      .program = SERVICE_PROBE_PATH,
      .arguments = {service, "--no-list"},
      .environment = {},
      .input = keys,
      .working_directory = driveC(),
      .time_limit = std::chrono::seconds(60),
  };
  for (const std::string& entry : environment(fault)) {
    // Cut at the first equals sign only, so a value that holds one stays whole: "A=b=c" gives A
    // and "b=c".
    const auto equals = entry.find('=');
    request.environment[entry.substr(0, equals)] = entry.substr(equals + 1);
  }
  ProbeRun outcome{testing::runProgram(request), {}};
  std::ifstream log(logPath());
  for (std::string line; std::getline(log, line);) outcome.calls.push_back(line);
  return outcome;
}

KilledRun ProbeDrive::runAndKill(const std::string& service, const std::string& keys,
                                 const std::string& stop_fault) const {
  fs::remove(logPath());
  const fs::path keys_file = folder_.path() / "keys";
  // The stream is a temporary, closed at the end of this statement, so the keys are in the file
  // before the child opens it. A file also needs no feeding while the parent waits.
  std::ofstream(keys_file, std::ios::binary | std::ios::trunc) << keys;
  std::vector<std::string> environment_text = environment(stop_fault);
  std::vector<char*> environment_pointers;
  // The pointers lead into environment_text, which must not grow or change from here until execve.
  for (auto& entry : environment_text) environment_pointers.push_back(entry.data());
  environment_pointers.push_back(nullptr);
  std::string program = SERVICE_PROBE_PATH;
  std::string service_argument = service;
  std::string unlisted = "--no-list";
  // The strings and arrays are built before the fork, so that the child allocates nothing between
  // fork and execve; a lock held by another thread at the fork would stay locked there.
  char* arguments[] = {program.data(), service_argument.data(), unlisted.data(), nullptr};
  const std::string directory = driveC().string();
  const std::string keys_path = keys_file.string();

  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    const int input = ::open(keys_path.c_str(), O_RDONLY);
    const int nothing = ::open("/dev/null", O_WRONLY);
    // _exit leaves out the exit handlers and stream buffers copied from the test process. A failed
    // preparation shows up as exit status 126, a failed execve as 127, both with stopped false.
    if (input < 0 || nothing < 0 || ::chdir(directory.c_str()) != 0) ::_exit(126);
    ::dup2(input, STDIN_FILENO);
    ::dup2(nothing, STDOUT_FILENO);
    ::dup2(nothing, STDERR_FILENO);
    ::execve(program.c_str(), arguments, environment_pointers.data());
    ::_exit(127);
  }

  KilledRun outcome;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int status = 0;
  for (;;) {
    // WUNTRACED reports a stopped child as well as an ended one; WNOHANG returns 0 while there is
    // neither, which keeps the deadline below in force.
    const pid_t seen = ::waitpid(child, &status, WNOHANG | WUNTRACED);
    if (seen == child) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      outcome.timed_out = true;
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return outcome;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (WIFSTOPPED(status)) {
    // SIGKILL ends a stopped process without letting it continue, so the call it stopped at is not
    // made. The second waitpid replaces the stop status with the final one, from which end_signal
    // is read.
    outcome.stopped = true;
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    outcome.end_signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return outcome;
  }
  if (WIFEXITED(status)) outcome.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.end_signal = WTERMSIG(status);
  return outcome;
}

std::string shown(const TableState& table) {
  if (!table) return "<no table>";
  std::string text = "\"";
  for (const char byte : *table) {
    // A plain char may be signed: byte 0xFF would then be widened to a negative int and print as
    // more than two hex digits. Byte 4 comes out as \x04.
    const auto code = static_cast<unsigned char>(byte);
    if (code >= 0x20 && code < 0x7F) {
      text += byte;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", code);
      text += escaped;
    }
  }
  return text + "\"";
}

}  // namespace vesto::reliability
