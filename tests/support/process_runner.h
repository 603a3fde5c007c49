// Runs a real binary for an end-to-end test: a clean environment of the test's choosing, bytes on
// standard input, and what it wrote, how it ended and the processor time it took.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vesto::testing {

// A user and group for the child to become before it starts the program.
struct RunAs {
  uid_t uid;
  gid_t gid;
};

// The status a child ends with when it cannot become the requested user; it then writes one line
// starting "process_runner: " on its standard error.
inline constexpr int kCannotRunAs = 125;

struct RunRequest {
  std::filesystem::path program;
  std::vector<std::string> arguments;
  std::map<std::string, std::string> environment;  // the child's whole environment
  std::string input;                               // standard input, then end of input
  std::filesystem::path working_directory;         // empty: the test's own
  std::chrono::seconds time_limit{60};             // the child is killed past it
};

struct RunResult {
  int exit_status = -1;   // when it exited
  int end_signal = 0;     // when a signal ended it
  bool timed_out = false;
  std::string output;     // standard output
  std::string errors;     // standard error
  std::chrono::microseconds cpu_time{0};
  std::chrono::microseconds wall_time{0};
};

// VESTO_RESTART=reboot is never passed on, whatever the request says: a test must not restart the
// machine it runs on. The sanitizers' settings are passed on (see sanitizerSettings). With `run_as` the child becomes that user after fork, before the change of
// directory (supplementary groups cleared): a test run as root in CI can then check what only an
// unprivileged user is refused.
RunResult runProgram(const RunRequest& request, std::optional<RunAs> run_as = std::nullopt);

// The sanitizers' settings of the test's own environment (ASAN_OPTIONS and the like) as
// "NAME=VALUE", for a child whose `environment` does not set them: a sanitizer build of a program
// then reports as the test run asks. runProgram and LiveProcess add them.
std::vector<std::string> sanitizerSettings(const std::map<std::string, std::string>& environment);

// Root may open and enter anything, so a case that needs a refusal from the system runs as
// "nobody" when the test runs as root, with `folder` handed over to that user. No user when the
// test runs unprivileged already; a reason in `cannot` when the drop cannot work here.
struct Unprivileged {
  std::optional<RunAs> run_as;
  std::string cannot;
};
Unprivileged unprivilegedFor(const std::filesystem::path& folder,
                             const std::filesystem::path& program);

// A fresh folder under the system's temporary directory, removed with the object.
class TemporaryFolder {
 public:
  TemporaryFolder();
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::string readFile(const std::filesystem::path& path);

}  // namespace vesto::testing
